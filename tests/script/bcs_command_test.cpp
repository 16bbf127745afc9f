// BCS and BS arguments on the command line: the program, run as a user runs it on the
// bundled sample game, writes readable BAF files into the output directory.
#include <gtest/gtest.h>

#include "driver/support.hpp"
#include "sample_game/scripts.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

using driver_test::run_program;
using driver_test::run_result;

// Each test runs the program inside a temporary directory with a game and an output directory;
// scripts_ holds the encoded scripts by name, so a test writes just the inputs it needs.
class BcsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids");
    sample::write_game(game_, dir_ / "game");
    sample::make_directories(dir_ / "out");
    for (const auto& [name, blocks] : sample::bundled_scripts())
      scripts_[name] = sample::encode_bcs(blocks, false);
  }
  sample::temp_dir dir_;
  sample::game_desc game_;
  std::map<std::string, std::string> scripts_;
};

TEST_F(BcsCommand, WritesReadableBafWithNamesAndComments) {
  sample::write_file(dir_ / "in/BALDUR.BCS", scripts_["BALDUR"]);
  sample::write_file(dir_ / "in/ogre01.bs", scripts_["OGRE01"]);
  run_result r = run_program(
      dir_, {{"--game", "game", "--out", "out", "in/BALDUR.BCS", "in/ogre01.bs"}, "", "xterm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("[in/BALDUR.BCS] parsed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[in/ogre01.bs] parsed\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_EQ(driver_test::read_text_output(dir_ / "out/BALDUR.baf"),
            bundled_baf("BALDUR", game_.dialog));
  EXPECT_EQ(driver_test::read_text_output(dir_ / "out/ogre01.baf"),
            bundled_baf("OGRE01", game_.dialog));
}

TEST_F(BcsCommand, DamagedScriptStopsTheRun) {
  sample::write_file(dir_ / "in/bad.bcs", "SC\nCR\nCO\nTR\n1 2 OB\n1 2 3 \"\"OB\nTR\n");
  sample::write_file(dir_ / "in/good.bcs", scripts_["AR0100"]);
  run_result r = run_program(
      dir_, {{"--game", "game", "--out", "out", "in/bad.bcs", "in/good.bcs"}, "", "xterm"});
  EXPECT_EQ(r.exit_code, 1);
  // The report once, and one line naming the file that stopped the run.
  EXPECT_NE(r.out.find("[in/bad.bcs] PARSE ERROR at line 6 column 7-8\nNear Text: \"\"\n"
                       "\tOB list has 3 entries\nERROR: parsing [in/bad.bcs]: syntax error\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(driver_test::count(r.out, "ERROR"), 2u) << r.out;
  EXPECT_FALSE(platform::exists(dir_ / "out/bad.baf"));
  EXPECT_FALSE(platform::exists(dir_ / "out/good.baf"));
}

}  // namespace
}  // namespace orvan::script_test
