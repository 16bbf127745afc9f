// A damaged archive in a game: its first resource reports the archive's failure, every other
// resource of it fails the same way without the archive being read (or inflated) again, and
// the game's other archives stay usable.
#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "game/load.hpp"
#include "game/sample_support.hpp"

namespace orvan::load {
namespace {

using testing_support::failure_of;

TEST(DamagedArchive, IsReadOnceAndFailsEveryResourceAlike) {
  orvan::run rs;
  sample::game_desc d;
  d.archives = {{"data\\Packed.bif", true, 64}, {"data\\Plain.bif"}};
  d.resources = {{"FIRST", "ITM", std::string(500, 'a'), sample::in_archive{"data\\Packed.bif"}},
                 {"SECOND", "ITM", std::string(500, 'b'), sample::in_archive{"data\\Packed.bif"}},
                 {"OTHER", "ITM", "other", sample::in_archive{"data\\Plain.bif"}}};
  d.dialog = {sample::text("x")};
  // The last compressed block loses a byte of its data.
  d.edit = [](const std::string& path, std::string& bytes) {
    if (path == "data/Packed.bif") bytes[bytes.size() - 3] ^= 0x5a;
  };
  sample::temp_dir dir;
  sample::write_game(d, dir / "game");
  game g;
  testing_support::console_of(
      [&] { g = load_game(rs, game_settings{.game_paths = {dir / "game"}}); });

  const std::string report =
      "ERROR: BIFF [" + dir / "game" + "/data/Packed.bif] cannot be loaded: uncompress\n";
  auto first = failure_of([&] { load_resource(g, false, "FIRST", "ITM"); });
  EXPECT_EQ(first.message, "uncompress");
  EXPECT_NE(first.console.find("] creating temp file\n"), std::string::npos) << first.console;
  EXPECT_TRUE(first.console.ends_with(report)) << first.console;
  for (const char* name : {"SECOND", "FIRST"}) {
    auto again = failure_of([&] { load_resource(g, false, name, "ITM"); });
    EXPECT_EQ(again.message, "uncompress") << name;
    EXPECT_EQ(again.console, report) << name;
  }
  std::string other;
  testing_support::console_of([&] { other = load_resource(g, false, "OTHER", "ITM").bytes; });
  EXPECT_EQ(other, "other");
  testing_support::console_of([&] { biff::remove_temp_copies(rs, g.inflated); });
}

}  // namespace
}  // namespace orvan::load
