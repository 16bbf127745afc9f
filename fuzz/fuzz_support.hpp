// Shared pieces of the fuzz targets: the input as bytes, and running a reader so that only
// the program's own failures count as handled; anything else escapes and is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "game/biff.hpp"
#include "game/load.hpp"
#include "platform/platform.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

template <typename F>
void run_reader(F&& f) {
  try {
    f();
  } catch (const failure&) {
  } catch (const not_found&) {
  }
}

// The run every target reads and writes under: its messages go nowhere.
inline orvan::run& quiet_run() {
  static orvan::run r;
  r.console = &platform::silent_console();
  return r;
}

// A sink for listings.
inline platform::out_file& null_channel() {
  static platform::out_file f = platform::open_write("/dev/null", true);
  return f;
}

// Writes the input to a fresh temporary file and returns its path.
inline std::string to_temp_file(std::string_view bytes, const char* suffix) {
  auto t = platform::create_temp_file(platform::temp_directory(), "orvan_fuzz_", 12, suffix, 100);
  platform::write(t.file, bytes);
  platform::close(t.file);
  return t.path;
}

// Opens the archive file and extracts its entries (the first 256 of each table, one past
// the end and one before the start), then removes the file and any inflated copy of it.
inline void read_archive_file(const std::string& path) {
  biff::temp_copies copies;
  run_reader([&] {
    biff::biff_archive a = biff::load_biff(quiet_run(), path, copies);
    for (std::size_t i = 0; i < a.files.size() && i < 256; ++i)
      run_reader([&] { biff::extract_file(quiet_run(), a, static_cast<int>(i)); });
    for (std::size_t j = 0; j < a.tilesets.size() && j < 256; ++j)
      run_reader([&] { biff::extract_tileset(quiet_run(), a, static_cast<int>(j)); });
    run_reader([&] { biff::extract_file(quiet_run(), a, static_cast<int>(a.files.size())); });
    run_reader([&] { biff::extract_file(quiet_run(), a, -1); });
  });
  biff::remove_temp_copies(quiet_run(), copies);
  platform::remove_file(path);
}

// A game without a KEY whose search path is one fresh directory (then, when asked for, the
// bundled BG2-like IDS tables): readers that take their input as a game resource find it
// there. The directory goes away when the target exits.
struct scratch_game {
  sample::temp_dir dir;
  load::game game;
  explicit scratch_game(bool with_bg2_ids) {
    game.run = &quiet_run();
    load::add_search_path(game.settings, dir.path);
    if (with_bg2_ids)
      load::add_search_path(game.settings, std::string(ORVAN_FIXTURES_DIR) + "/bg2-ids");
    game.game_dir = dir.path;
  }
  // Writes (or overwrites) the resource NAME.EXT.
  void put(const std::string& file_name, std::string_view bytes) {
    // A fresh file rather than a truncated one, which some file systems flush on close.
    platform::remove_file(dir / file_name);
    platform::out_file f = platform::open_write(dir / file_name, true);
    platform::write(f, bytes);
    platform::close(f);
  }
};

}  // namespace orvan::fuzz
