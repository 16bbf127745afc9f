// Plain archives, read from a file as the game's are: the tables and every entry.
#include "fuzz_support.hpp"
#include "game/biff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  std::string path = fuzz::to_temp_file(fuzz::bytes_of(data, size), ".bif");
  fuzz::run_reader([&] {
    biff::biff_archive a = biff::load_biff(path);
    for (std::size_t i = 0; i < a.files.size() && i < 256; ++i)
      fuzz::run_reader([&] { biff::extract_file(a, static_cast<int>(i)); });
    for (std::size_t j = 0; j < a.tilesets.size() && j < 256; ++j)
      fuzz::run_reader([&] { biff::extract_tileset(a, static_cast<int>(j)); });
    fuzz::run_reader([&] { biff::extract_file(a, static_cast<int>(a.files.size())); });
    fuzz::run_reader([&] { biff::extract_file(a, -1); });
  });
  util::run_exit_actions();
  platform::remove_file(path);
  return 0;
}
