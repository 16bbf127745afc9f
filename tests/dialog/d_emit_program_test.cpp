// The program as a user runs it on the bundled sample game: DLG arguments become D files
// (and TRA files with --trans) in the current or the --dout directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/support.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan {
namespace {

using driver_test::read_text;
using driver_test::temp_dir;

// Runs the program with the given arguments. The other two fields of the request are the same for
// each call, so the runs in these tests differ in their arguments and in what the directory
// already holds.
driver_test::run_result run(const temp_dir& dir, const std::vector<std::string>& args) {
  return driver_test::run_program(dir, {args, "", "xterm"});
}

// Writes the sample game to disk once for the whole suite. The tests share that directory, which
// is why their output files have to be cleared between them.
class DlgArgumentsTest : public ::testing::Test {
 protected:
  // The order matters: the directory must exist and the game description must be built before
  // write_game can put the files under "game", the name the tests pass to --game.
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    game_ = new sample::game_desc(sample::bundled_game());
    sample::write_game(*game_, *dir_ / "game");
  }
  static void TearDownTestSuite() {
    delete game_;
    delete dir_;
  }
  // Runs before each test and removes what an earlier one may have left. Two tests write
  // SAMGUARD.D, so without this a run that wrote nothing could still pass on the older file. A
  // test that writes under a new name needs that name added here.
  void SetUp() override {
    for (const char* f : {"SAMGUARD.D", "a.d", "b.d", "a.TRA", "b.TRA"})
      platform::remove_file(*dir_ / f);
  }

  // The strref of a text of the bundled string table.
  static std::string ref(const std::string& text) {
    // The position in the table is the strref. The search stops at the first match, so a text
    // stored twice yields its lowest number.
    for (std::size_t i = 0; i < game_->dialog.size(); ++i)
      if (game_->dialog[i].text == text) return std::to_string(i);
    // ASSERT macros return without a value and cannot be used in a function returning a string.
    // The failure is recorded instead, and the "?" makes the comparison that uses it fail as well.
    ADD_FAILURE() << "no string " << text;
    return "?";
  }

  // Static because googletest builds a new fixture object for each test, while the directory and
  // the game must outlive them all.
  static temp_dir* dir_;
  static sample::game_desc* game_;
};
temp_dir* DlgArgumentsTest::dir_ = nullptr;
sample::game_desc* DlgArgumentsTest::game_ = nullptr;

TEST_F(DlgArgumentsTest, ADlgArgumentBecomesDSourceWithItsHeader) {
  // The argument has a lower-case extension, yet the messages and the header show SAMGUARD.DLG.
  auto r = run(*dir_, {"--game", "game", "SAMGUARD.dlg"});
  EXPECT_EQ(r.exit_code, 0);
  // Both messages are searched as one string, so they must follow each other directly.
  EXPECT_NE(r.out.find("[SAMGUARD.DLG] loaded\n[./SAMGUARD.D] created from [SAMGUARD.DLG]\n"),
            std::string::npos)
      << r.out;
  // Compares the whole file. State 0 has weight 2 and is therefore tried after states 1 and 2,
  // which its comment lists. "from: 1.0" on state 2 means transition 0 of state 1. State 1 shows
  // no origin although SAMMERCH leads to it, because that dialogue is not an argument here.
  EXPECT_EQ(driver_test::read_text_output(*dir_ / "SAMGUARD.D"),
            "// creator  : " ORVAN_BINARY
            " (version 104)\n"
            "// argument : SAMGUARD.DLG\n"
            "// game     : game\n"
            "// source   : game/data/Default.bif\n"
            "// dialog   : game/dialog.tlk\n"
            "// dialogF  : (none)\n"
            "\n"
            "BEGIN ~SAMGUARD~\n"
            "//////////////////////////////////////////////////\n"
            "// WARNING: this file contains non-trivial WEIGHTs\n"
            "//////////////////////////////////////////////////\n"
            "\n"
            "IF WEIGHT #2 /* Triggers after states #: 1 2 even though they appear after this "
            "state */\n"
            "~Global(\"sam_alarm\",\"GLOBAL\",1)~ THEN BEGIN 0 // from:\n"
            "  SAY #" +
                ref("Halt! The alarm has been raised. Nobody passes.") +
                " /* ~Halt! The alarm has been raised. Nobody passes.~ [SAMP020] */\n"
                "  IF ~~ THEN EXIT\n"
                "END\n"
                "\n"
                "IF WEIGHT #0 ~True()~ THEN BEGIN 1 // from:\n"
                "  SAY #" +
                ref("Move along, citizen.") +
                " /* ~Move along, citizen.~ [SAMP021] */\n"
                "  IF ~~ THEN REPLY #" +
                ref("Why is the road closed?") +
                " /* ~Why is the road closed?~ */ GOTO 2\n"
                "  IF ~!Global(\"sam_road\",\"GLOBAL\",1)~ THEN REPLY #" +
                ref("Farewell.") +
                " /* ~Farewell.~ */ EXIT\n"
                "END\n"
                "\n"
                "IF WEIGHT #1 ~Global(\"sam_road\",\"GLOBAL\",1)~ THEN BEGIN 2 // from: 1.0\n"
                "  SAY #" +
                ref("Orders. Now move along before I change my mind.") +
                " /* ~Orders. Now move along before I change my mind.~ */\n"
                "  IF ~~ THEN EXTERN ~SAMMERCH~ 2\n"
                "END\n");
}

TEST_F(DlgArgumentsTest, DoutNamesTranslationFilesAndSwitches) {
  // SAMFRND goes to a.d and SAMMERCH to b.d, the reverse of the order in which the dialogues are
  // given. The lower-case samfrnd.dlg also checks that the name is upper-cased in the output.
  auto r = run(*dir_, {"--game", "game", "--nofrom", "--trans", "SAMMERCH.dlg", "samfrnd.dlg",
                       "--dout", "a.d", "--dout", "b.d"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("[./a.TRA] created as translation file\n"), std::string::npos) << r.out;
  // The first --dout name receives the last DLG argument.
  std::string a = driver_test::read_text_output(*dir_ / "a.d");
  // With --trans the D text refers to @ numbers, and the original strref moves to the end of the
  // comment. ref looks it up so that the test does not depend on the order of the bundled table.
  std::string hello = ref("Hello, friend. Shall we be off?");
  EXPECT_NE(a.find("// argument : SAMFRND.DLG\n"), std::string::npos) << a;
  // Matching the line break right after "BEGIN 0" also proves that --nofrom left no origin comment
  // there.
  EXPECT_NE(a.find("\n\nBEGIN ~SAMFRND~ 1 // non-zero flags may indicate non-pausing dialogue\n"
                   "\nIF ~~ THEN BEGIN 0\n  SAY @1 /* ~Hello, friend. Shall we be off?~ #" +
                   hello + " */\n"),
            std::string::npos)
      << a;
  // Two actions of one transition are printed inside one pair of tildes, each on its own line.
  EXPECT_NE(a.find("DO ~SetGlobal(\"sam_wait\",\"GLOBAL\",1)\nMoveToPoint([100.200])~ EXIT\n"),
            std::string::npos)
      << a;
  // SAMFRND is numbered first and takes @1 to @3, so the numbers of SAMMERCH start at @4 in b.TRA.
  EXPECT_EQ(driver_test::read_text_output(*dir_ / "a.TRA"),
            "// SAMFRND translation file\n@1   = ~Hello, friend. Shall we be off?~\n"
            "@2   = ~Yes, let us go.~\n@3   = ~Wait here for me.~\n");
  std::string b = driver_test::read_text_output(*dir_ / "b.d");
  EXPECT_NE(b.find("// argument : SAMMERCH.DLG\n"), std::string::npos) << b;
  // Covers a full transition: reply, action, journal and target in that order. The blank line
  // within the journal text must survive inside the comment.
  EXPECT_NE(
      b.find("  IF ~~ THEN REPLY @9 /* ~I will ask the guard.~ #" + ref("I will ask the guard.") +
             " */ DO ~SetGlobal(\"sam_road\",\"GLOBAL\",1)~"
             " UNSOLVED_JOURNAL @10 /* ~The Closed Road\n\nThe merchant says the road north is "
             "closed.~ #" +
             ref("The Closed Road\n\nThe merchant says the road north is closed.") +
             " */ EXTERN ~SAMGUARD~ 1\n"),
      std::string::npos)
      << b;
  EXPECT_EQ(b.find("// from:"), std::string::npos);
  std::string b_tra = driver_test::read_text_output(*dir_ / "b.TRA");
  // The sound name follows the text in the translation file too.
  EXPECT_NE(
      b_tra.find("@4   = ~Welcome, welcome! Finest goods this side of the river.~ [SAMP010]\n"),
      std::string::npos)
      << b_tra;
  EXPECT_EQ(b_tra.find("Wait here for me."), std::string::npos);  // numbered in a.TRA
}

TEST_F(DlgArgumentsTest, TextModeWithoutCommentsAndAMissingDialogue) {
  // With --nocom the file has to open with BEGIN, so the header, the weight banner and the origin
  // comments are all gone. WEIGHT stays because it is part of the source, and --text puts the
  // string itself where the strref stood.
  auto r = run(*dir_, {"--game", "game", "--nocom", "--text", "SAMGUARD.dlg"});
  EXPECT_EQ(r.exit_code, 0);
  std::string d = driver_test::read_text_output(*dir_ / "SAMGUARD.D");
  EXPECT_TRUE(
      d.starts_with("BEGIN ~SAMGUARD~\n\nIF WEIGHT #2 ~Global(\"sam_alarm\",\"GLOBAL\",1)~"
                    " THEN BEGIN 0\n  SAY ~Halt! The alarm has been raised. Nobody "
                    "passes.~ [SAMP020]\n  IF ~~ THEN EXIT\nEND\n"))
      << d;

  // A dialogue that cannot be found makes the exit code 1, even though SAMGUARD beside it exists.
  r = run(*dir_, {"--game", "game", "SAMGUARD.dlg", "NOPE.dlg"});
  EXPECT_EQ(r.exit_code, 1);
  // The last line names what stopped the run, and nothing repeats it.
  const std::string last = "ERROR: problem handling [NOPE]: resource NOPE.DLG not found\n";
  // Fatal on purpose: with shorter output the unsigned subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(r.out.size(), last.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
}

}  // namespace
}  // namespace orvan
