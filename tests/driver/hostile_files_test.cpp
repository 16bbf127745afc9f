// The built program on game directories holding hand-made hostile files: a FIFO named like
// a file the program reads, an INI file whose CD lines would multiply. Each run ends, with
// the file refused or read once.
#include <gtest/gtest.h>

#include <string>

#include "driver/support.hpp"
#include "sample_game/sample_game.hpp"
#include "support/system.hpp"

namespace orvan::driver_test {
namespace {

// The program under `timeout` where there is one, so that a run that hangs fails the test
// instead of the suite.
run_result run_bounded(const temp_dir& dir, std::vector<std::string> args) {
  run_options o;
  if (!platform::windows) {
    o.program = "timeout";
    o.args = {"60", ORVAN_BINARY};
  }
  o.args.insert(o.args.end(), args.begin(), args.end());
  return run_program(dir, o);
}

TEST(HostileFiles, FifosNamedLikeGameFilesAreRefused) {
  temp_dir dir;
  sample::game_desc g;
  g.dialog = {sample::text("zero")};
  sample::write_game(g, dir / "game");
  ORVAN_SKIP_ON_WINDOWS("a FIFO: Windows has no named pipes in the file system");
  // Nobody ever writes into them: opening one to read it would wait for ever.
  ASSERT_TRUE(test_system::make_fifo(dir / "game/BALDUR.INI"));
  ASSERT_TRUE(test_system::make_fifo(dir / "game/override/PIPE.ITM"));
  run_result r = run_bounded(dir, {"--game", "game", "--string", "0", "--out", "out", "--biff-get",
                                   "./game/override/PIPE.ITM"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("String #0 is ~zero~\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: error loading [game/BALDUR.INI]\n"), std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find("[./game/override/PIPE.ITM] ./GAME/OVERRIDE/PIPE.ITM is a not a regular file\n"),
      std::string::npos)
      << r.out;
}

TEST(HostileFiles, AnIniOfManyCdStartsIsReadOnce) {
  temp_dir dir;
  sample::game_desc g;
  g.dialog = {sample::text("zero")};
  sample::write_game(g, dir / "game");
  // 130 kB of "CD1" before one "=": every start would take the 1 kB that follows.
  std::string line;
  for (int i = 0; i < 43000; ++i) line += "CD1";
  line += "=" + std::string(1000, 'x') + ";" + dir / "cd" + "\r\n";
  sample::write_file(dir / "game/baldur.ini", line);
  run_result r = run_bounded(dir, {"--game", "game", "--log", "run.log", "--string", "0"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("String #0 is ~zero~\n"), std::string::npos) << r.out;
  std::string log = read_text_output(dir / "run.log");
  EXPECT_EQ(count(log, "Possible CD Path: ["), 2u);
}

}  // namespace
}  // namespace orvan::driver_test
