// The exit status as scripts and Makefiles see it, with what the run says last: the built
// program on the bundled sample game, standard input given (or none), one row per outcome.
//   0  the run did what it was asked;
//   1  the run stopped on a failure (or the argument prompt got nothing, or a file argument
//      has an extension the program does not handle);
//   2  an option error;
//   3  the run finished, but a TP2 component failed to install or to be removed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/support.hpp"
#include "sample_game/sample_game.hpp"
#include "support/system.hpp"

namespace orvan::driver_test {
namespace {

const char* const good_baf = "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n";

const char* const mod_tp2 =
    "BACKUP ~mod/backup~ AUTHOR ~me~\n"
    "BEGIN ~Works~ COPY ~mod/a.txt~ ~override/a.txt~\n"
    "BEGIN ~Fails~ COPY ~mod/b.txt~ ~override/b.txt~ REQUIRE_FILE ~mod/none~ ~Not here.~\n";

// The bundled game with a small mod, TP2 files, BAF and D files beside it.
void write_game_with_mod(const temp_dir& dir) {
  sample::write_game(sample::bundled_game(), dir.path);
  sample::make_directories(dir / "mod/backup");
  sample::write_file(dir / "mod/a.txt", "a");
  sample::write_file(dir / "mod/b.txt", "b");
  sample::write_file(dir / "mod.tp2", mod_tp2);
  sample::write_file(dir / "two.tp2",
                     "BACKUP ~mod/backup~ AUTHOR ~me~\nLANGUAGE ~One~ ~one~\n"
                     "LANGUAGE ~Two~ ~two~\nBEGIN ~Works~ COPY ~mod/a.txt~ ~override/c.txt~\n");
  // Fails the first time it is installed, and installs when asked again: the directory it
  // makes stays.
  sample::write_file(dir / "once.tp2",
                     "BACKUP ~mod/backup~ AUTHOR ~me~\nBEGIN ~Once~\n"
                     "ACTION_IF FILE_EXISTS ~mod/made~ THEN BEGIN COPY ~mod/a.txt~ ~override~ END\n"
                     "ELSE BEGIN MKDIR ~mod/made~ FAIL ~the first time~ END\n");
  sample::write_file(dir / "good.baf", good_baf);
  sample::write_file(dir / "bad.baf", "IF\n  True()\nTHEN\n  RESPONSE #100\n    Nope()\nEND\n");
  sample::write_file(dir / "bad.d",
                     "BEGIN ~NEW~\nIF ~~ THEN BEGIN a\n  SAY ~Hi~\n  IF ~~ THEN GOTO\nEND\n");
}

class ExitStatus : public ::testing::Test {
 protected:
  void SetUp() override { write_game_with_mod(dir_); }
  temp_dir dir_;
};

TEST_F(ExitStatus, EachOutcomeHasItsCodeAndItsLastLine) {
  const std::string bin = ORVAN_BINARY;
  struct row {
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string last;    // the end of the standard output
    std::string err;     // the start of the standard error stream
    std::size_t errors;  // how many times the standard output says ERROR
  };
  const std::string no_dir = "No such file or directory\n";
  const std::string pause = "\nPress ENTER to exit.\n";
  const std::vector<row> rows = {
      {{"--string", "0"}, "", 0, "String #0 is ~<NO TEXT>~\n", "", 0},
      {{"--version"}, "", 0, "Orvan version 104\n", "", 0},
      {{"--help"}, "", 0, "  --version\tdisplay the version of the program\n", "", 0},
      {{"good.baf", "--out", "."}, "", 0, "[./good.bcs] created from [good.baf]\n", "", 0},
      {{"mod.tp2"},
       "y\nn\n",
       0,
       "\nSUCCESSFULLY INSTALLED [Works]\n\nSKIPPED [Fails]\n" + pause,
       "",
       0},
      // The run finished, one component failed.
      {{"mod.tp2", "--yes"},
       "",
       3,
       "\nSUCCESSFULLY INSTALLED [Works]\n\nFAILED TO INSTALL [Fails]\n",
       "",
       2},
      // Option errors.
      {{"--bogus"}, "", 2, "] Orvan version 104\n", bin + ": unknown option `--bogus'.\n", 0},
      {{"--gmae", "x"}, "", 2, "] Orvan version 104\n", bin + ": unknown option `--gmae'.\n", 0},
      {{"--out"}, "", 2, "] Orvan version 104\n", bin + ": option `--out' needs an argument.\n", 0},
      {{"--string", "x"},
       "",
       2,
       "] Orvan version 104\n",
       bin + ": wrong argument `x'; option `--string' expects an integer.\n",
       0},
      // The run stopped on a failure: its last line says what stopped.
      {{"x.xyz"}, "", 1, "Unknown argument: [x.xyz]\n\n", "\t\tOrvan (version 104", 0},
      {{}, "", 1, "\nEnter arguments: ", "\t\tOrvan (version 104", 0},
      {{"missing.d"}, "", 1, "\nERROR: cannot examine [missing.d]: " + no_dir, "", 2},
      {{"--game", "nowhere", "--string", "0"},
       "",
       1,
       "\nERROR: Unable to find CHITIN.KEY: run me in your main BGII directory\n",
       "",
       2},
      {{"bad.d"},
       "",
       1,
       "\texpected the state label of GOTO\nERROR: parsing [bad.d]: syntax error\n",
       "",
       2},
      {{"bad.baf"},
       "",
       1,
       "\t[Nope] not found in ACTION.IDS\nERROR: parsing [bad.baf]: syntax error\n",
       "",
       2},
      {{"good.baf", "--out", "no/dir"},
       "",
       1,
       "ERROR: problem writing [no/dir/good.bcs]: cannot write [no/dir/good.bcs]: cannot create "
       "a temporary file in [no/dir]: " +
           no_dir,
       "",
       1},
      {{"SAMGUARD.DLG", "--out", "no/dir"},
       "",
       1,
       "ERROR: problem creating [no/dir/SAMGUARD.D] from [SAMGUARD]: cannot write "
       "[no/dir/SAMGUARD.D]: cannot create a temporary file in [no/dir]: " +
           no_dir,
       "",
       1},
      {{"two.tp2"},
       "",
       1,
       "\nERROR: standard input ended before a language was chosen (use --language N)\n"
       "\nPress ENTER to exit.\n",
       "",
       1},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args.front());
    // Each in a game of its own; --game points elsewhere from a directory that is none.
    temp_dir run_dir;
    bool in_game = c.args.empty() || c.args.front() != "--game";
    if (in_game) write_game_with_mod(run_dir);
    run_result r = run_program(run_dir, {c.args, c.input, "dumb"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    ASSERT_GE(r.out.size(), c.last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.last.size()), c.last) << r.out;
    EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << r.err;
    EXPECT_EQ(count(r.out, "ERROR"), c.errors) << r.out;
  }
}

// The status follows what became of each component last: one that failed and then
// installed when asked again is no failure; one that failed and was then skipped is.
TEST_F(ExitStatus, AComponentCountsByWhatBecameOfItLast) {
  ORVAN_SKIP_ON_WINDOWS("FILE_EXISTS sees the directory by its size, which Windows gives as 0");
  const struct {
    const char* answers;
    int exit_code;
    std::string last;
  } runs[] = {
      {"y\ny\n", 0, "\nSUCCESSFULLY INSTALLED [Once]\n\nPress ENTER to exit.\n"},
      {"y\nn\n", 3, "\nFAILED TO INSTALL [Once]\n\nPress ENTER to exit.\n"},
  };
  for (const auto& c : runs) {
    SCOPED_TRACE(c.answers);
    temp_dir run_dir;
    write_game_with_mod(run_dir);
    run_result r = run_program(run_dir, {{"once.tp2"}, c.answers, "dumb"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(count(r.out, "ERROR: the first time\n"), 1u) << r.out;
    ASSERT_GE(r.out.size(), c.last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.last.size()), c.last) << r.out;
  }
}

// A component whose files cannot be put back is a component that failed to be removed.
TEST_F(ExitStatus, AComponentThatCannotBeRemovedGivesThree) {
  sample::write_file(dir_ / "override/a.txt", "the game's own");
  run_result r = run_program(dir_, {{"mod.tp2"}, "y\nn\n", "dumb"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // A directory (not empty) has taken the file's place: nothing can be written there.
  ASSERT_EQ(platform::remove_file(dir_ / "override/a.txt"), std::nullopt);
  sample::write_file(dir_ / "override/a.txt/inside", "x");
  r = run_program(dir_, {{"mod.tp2", "--uninstall"}, "", "dumb"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("ERROR: uninstallation error\n"), std::string::npos) << r.out;
}

// An unattended run ends without waiting, also when whoever started it keeps its standard
// input open and never writes a line (a mod manager's pipe).
TEST_F(ExitStatus, UnattendedRunsEndWithAnOpenInputThatNeverSendsALine) {
  ORVAN_SKIP_ON_WINDOWS("a FIFO: Windows has no named pipes in the file system");
  ASSERT_TRUE(test_system::make_fifo(dir_ / "input"));
  int writer = test_system::open_nonblocking(dir_ / "input");
  ASSERT_NE(writer, -1);
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string last;
  } runs[] = {
      {{"mod.tp2", "--yes"}, 3, "\nFAILED TO INSTALL [Fails]\n"},
      {{"mod.tp2", "--uninstall"}, 0, "\n\nREMOVED [Works]\n\nSKIPPED [Fails]\n"},
  };
  for (const auto& c : runs) {
    SCOPED_TRACE(c.args.back());
    platform::process_request p;
    p.program = "timeout";  // a run that waits fails the test instead of the suite
    p.args = {"60", ORVAN_BINARY};
    p.args.insert(p.args.end(), c.args.begin(), c.args.end());
    p.directory = dir_.path;
    p.input = dir_ / "input";
    p.output = dir_ / ".stdout";
    p.errors = dir_ / ".stderr";
    int code = platform::run_process(p);
    std::string out = read_text(dir_ / ".stdout");
    EXPECT_EQ(code, c.exit_code) << out;
    ASSERT_GE(out.size(), c.last.size()) << out;
    EXPECT_EQ(out.substr(out.size() - c.last.size()), c.last) << out;
    EXPECT_EQ(out.find("Press ENTER"), std::string::npos) << out;
  }
  test_system::close_descriptor(writer);
}

}  // namespace
}  // namespace orvan::driver_test
