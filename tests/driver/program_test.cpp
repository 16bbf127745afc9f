// The built program run as a user runs it: arguments, standard input, TERM, a working
// directory; its output streams and exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "driver/driver.hpp"
#include "driver/support.hpp"
#include "game/sample_support.hpp"
#include "game/tlk.hpp"
#include "support/system.hpp"

namespace orvan::driver_test {
namespace {

using strings = std::vector<std::string>;

std::string greeting(const std::string& program) {
  return "[" + program + "] Orvan version 104\n";
}

// Option errors print their message and the listing on the standard error stream, after the
// greeting; a request for help or for the version is answered alone on standard output.
TEST(Program, OptionErrorsHelpAndVersion) {
  temp_dir dir;
  const std::string bin = ORVAN_BINARY;
  struct row {
    strings args;
    int exit_code;
    std::string out;
    std::string err;
  };
  const std::string listing = expected_listing();
  const std::vector<row> rows = {
      {{"--bogus"}, 2, greeting(bin), bin + ": unknown option `--bogus'.\n" + listing},
      {{"--gmae", "x"}, 2, greeting(bin), bin + ": unknown option `--gmae'.\n" + listing},
      {{"--nogame", "--out"},
       2,
       greeting(bin),
       bin + ": option `--out' needs an argument.\n" + listing},
      {{"--string", "12x"},
       2,
       greeting(bin),
       bin + ": wrong argument `12x'; option `--string' expects an integer.\n" + listing},
      {{"--automate-min", "0x"},
       2,
       greeting(bin),
       bin + ": wrong argument `0x'; option `--automate-min' expects an integer.\n" + listing},
      {{"--help"}, 0, listing, ""},
      {{"-help"}, 0, listing, ""},
      {{"--nogame", "-help", "--bogus"}, 0, listing, ""},
      {{"--version"}, 0, "Orvan version 104\n", ""},
      {{"--nogame", "x.d", "--version", "--help"}, 0, "Orvan version 104\n", ""},
      // What comes first is answered: the error, or the unknown file argument.
      {{"--bogus", "--version"}, 2, greeting(bin), bin + ": unknown option `--bogus'.\n" + listing},
      {{"x.xyz", "--help"}, 1, greeting(bin) + "Unknown argument: [x.xyz]\n\n", listing},
  };
  for (const row& c : rows) {
    // TERM no longer matters: without a terminal nothing pages.
    for (std::optional<std::string> term :
         {std::optional<std::string>("xterm"), std::optional<std::string>("dumb"),
          std::optional<std::string>()}) {
      run_result r = run_program(dir, {c.args, "", term});
      SCOPED_TRACE(c.args.back() + " TERM=" + term.value_or("(unset)"));
      EXPECT_EQ(r.exit_code, c.exit_code);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out, c.out);
    }
  }
}

TEST(Program, UnknownExtensionEndsWithOne) {
  temp_dir dir;
  for (const char* a : {"file.xyz", "noext", "dir.d/file"}) {
    run_result r = run_program(dir, {{"--nogame", "a.baf", a, "b.tp2"}, "", "xterm"});
    EXPECT_EQ(r.exit_code, 1) << a;
    EXPECT_EQ(r.out, greeting(ORVAN_BINARY) + "Unknown argument: [" + a + "]\n\n") << a;
    EXPECT_EQ(r.err, expected_listing()) << a;
  }
}

// Standard output on a full disk: what the run printed is lost, but not without a word on the
// error stream, once.
TEST(Program, StandardOutputThatCannotBeWrittenIsReported) {
  if (!platform::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  temp_dir dir;
  std::string command = "cd " + platform::quote_for_shell(dir.path) + " && " +
                        platform::quote_for_shell(ORVAN_BINARY) + " --nogame >/dev/full 2>err";
  EXPECT_EQ(platform::run_shell(command), 1);
  EXPECT_EQ(read_text(dir / "err"), "ERROR: cannot write to [(stdout)]: No space left on device\n");
}

TEST(Program, PromptWithoutArguments) {
  temp_dir dir;
  const std::string bin = ORVAN_BINARY;
  struct row {
    std::string input;
    std::optional<std::string> term;
    int exit_code;
    std::size_t greetings;  // 2 when the program ran again with the typed arguments
  };
  const std::vector<row> rows = {
      {"\n", "xterm", 1, 1},
      {"", "xterm", 1, 1},
      {"--nogame --bogus\n", "xterm", 2, 2},
      {"--nogame a.tp2\n", "xterm", 0, 2},
      // Without a terminal the listing does not page: the first line holds the arguments.
      {"--bogus\n", "dumb", 2, 2},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.input);
    run_result r = run_program(dir, {{}, c.input, c.term});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out.rfind(greeting(bin) + "\nEnter arguments: ", 0), 0u) << r.out;
    // The second run is started through the executable's path as the system reports it.
    EXPECT_EQ(count(r.out, "] Orvan version 104\n"), c.greetings) << r.out;
    EXPECT_EQ(r.err.rfind(expected_listing().substr(0, 40), 0), 0u);
  }
  // The typed options reach the second run.
  run_result r = run_program(dir, {{}, "--nogame --bogus\n", "xterm"});
  EXPECT_NE(r.err.find(": unknown option `--bogus'.\n"), std::string::npos) << r.err;
}

TEST(Program, SetupNamesSkipThePrompt) {
  temp_dir dir;
  struct row {
    const char* name;
    bool setup;
  };
  for (const row& c :
       std::vector<row>{{"MySetup", true}, {"setup-foo.exe", true}, {"orvan-copy", false}}) {
    std::string name = c.name;
    std::string program = dir / (name.ends_with(".exe") ? name : program_name(name));
    copy_program_file(ORVAN_BINARY, program);
    run_result r = run_program(dir, {{}, "", "xterm", program});
    // A setup program without its TP2 file fails; the prompt without arguments ends with 1.
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_EQ(r.out.find("Enter arguments"),
              c.setup ? std::string::npos : greeting(program).size() + 1)
        << c.name;
  }
}

TEST(Program, FailureStillRunsTheEndOfTheRun) {
  temp_dir dir;
  platform::make_directory(dir / "tlkdir");
  std::string not_writable = util::format(driver::tlk_not_writable_message, "tlkdir");
  struct row {
    strings args;
    std::string printed;  // the failure report, in order
    bool pauses;
  };
  const std::vector<row> rows = {
      // The TLK output check fails and sets the pause flag; the TP2 step is never reached.
      {{"--log", "run.log", "--nogame", "--tlkout", "tlkdir"},
       not_writable + "\nERROR: tlkdir is a not a regular file\n",
       true},
      // Without a game directory loading the game fails.
      {{"--log", "run.log", "--string", "1"},
       "\nERROR: Unable to find CHITIN.KEY: run me in your main BGII directory\n",
       false},
      // A --textout file that cannot be created ends option parsing: b.tp2 is not queued.
      {{"--log", "run.log", "--textout", "nodir/x.txt", "b.tp2"}, "\nERROR: ", false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.args[3]);
    run_result r = run_program(dir, {c.args, "", "xterm"});
    EXPECT_EQ(r.exit_code, 1);
    auto report = r.out.find(c.printed);
    ASSERT_NE(report, std::string::npos) << r.out;
    auto pause = r.out.find("\nPress ENTER to exit.\n");
    EXPECT_EQ(pause != std::string::npos, c.pauses) << r.out;
    if (c.pauses) {
      EXPECT_LT(report, pause);
    }
    std::string log = testing_support::read_text_file(dir / "run.log");
    auto logged = log.find(c.printed);
    auto timings = log.find("\n\t\tOrvan Timings\nTOTAL ");
    EXPECT_NE(logged, std::string::npos) << log;
    EXPECT_NE(timings, std::string::npos) << log;
    EXPECT_LT(logged, timings);
  }
}

TEST(Program, TP2ArgumentsPauseAtTheEnd) {
  temp_dir dir;
  run_result r = run_program(dir, {{"--nogame", "mod.tp2"}, "", "xterm"});
  EXPECT_EQ(r.exit_code, 0);
  // The install log is read before the first TP2 file, even one that is skipped.
  EXPECT_EQ(r.out, greeting(ORVAN_BINARY) +
                       "WARNING: parsing log [Orvan.log]: no such file\n\nPress ENTER to exit.\n");
  EXPECT_EQ(r.err, "");
  // A BAF argument does not pause, not even when it fails.
  r = run_program(dir, {{"--nogame", "x.baf"}, "", "xterm"});
  EXPECT_EQ(r.out.rfind(greeting(ORVAN_BINARY), 0), 0u) << r.out;
  EXPECT_NE(r.out.find("ERROR: problem loading [x.baf]: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Press ENTER"), std::string::npos) << r.out;
}

TEST(Program, AutologWritesOsetupDebug) {
  temp_dir dir;
  run_result r = run_program(dir, {{"--nogame", "--autolog"}, "", "xterm"});
  EXPECT_EQ(r.exit_code, 0);
  std::string log = testing_support::read_text_file(dir / "OSETUP.DEBUG");
  EXPECT_EQ(
      log.rfind(std::string("Orvan v 104 Log\n\n ") + ORVAN_BINARY + " --nogame --autolog\n", 0),
      0u)
      << log;
  EXPECT_NE(log.find("\n\t\tOrvan Timings\nTOTAL "), std::string::npos) << log;
}

}  // namespace
}  // namespace orvan::driver_test

namespace orvan::driver_test {
namespace {

TEST(Program, ShellQuotingKeepsWordsIntact) {
  ORVAN_SKIP_ON_WINDOWS(
      "the command interpreter has no command that prints a word unquoted; "
      "Program.PromptRunsAgainFromAPathWithBlanks covers its quoting");
  temp_dir dir;
  for (const std::string text : {"plain", "two words", "it's", "$HOME `x` \"q\"", "a;b|c&d", ""}) {
    std::string out = dir / "word.txt";
    platform::run_shell("printf %s " + platform::quote_for_shell(text) + " > " +
                        platform::quote_for_shell(out));
    EXPECT_EQ(read_text(out), text);
  }
}

TEST(Program, PromptRunsAgainFromAPathWithBlanks) {
  temp_dir dir;
  platform::make_directory(dir / "with blank");
  std::string copy = dir / program_name("with blank/orvan");
  copy_program_file(ORVAN_BINARY, copy);
  run_result r = run_program(dir, {{}, "--nogame --bogus\n", "xterm", copy});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(count(r.out, "] Orvan version 104\n"), 2u) << r.out;
}

}  // namespace
}  // namespace orvan::driver_test

namespace orvan::driver_test {
namespace {

TEST(Program, StepsRunInTheirOrderOnAGame) {
  orvan::run rs;
  temp_dir dir;
  sample::game_desc g;
  g.dialog = {sample::text("zero"), sample::text("one"), sample::text("two")};
  sample::write_game(g, dir / "game");
  sample::write_file(dir / "game/override/merge.tlk", sample::encode_tlk({sample::text("new")}));

  // Two --string options: the second number is shown first.
  run_result r =
      run_program(dir, {{"--game", "game", "--string", "1", "--string", "2"}, "", "xterm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("String #2 is ~two~\nString #1 is ~one~\n"), std::string::npos) << r.out;

  // The merge changes DIALOG.TLK, which the last steps write.
  r = run_program(
      dir, {{"--game", "game", "--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"}, "", "xterm"});
  EXPECT_EQ(r.exit_code, 0);
  std::string out = read_text(dir / "out.tlk");
  tlk::tlk_table written = tlk::load_tlk(rs, "out.tlk", out);
  ASSERT_EQ(written.size(), 3u) << r.out;
  EXPECT_EQ(written[0].text, "new");
  EXPECT_EQ(written[2].text, "two");

  // A failing merge stops the run before the table is written.
  r = run_program(
      dir, {{"--game", "game", "--tlkmerge", "missing.tlk", "--tlkout", "not.tlk"}, "", "xterm"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\nERROR: "), std::string::npos) << r.out;
  EXPECT_FALSE(platform::exists(dir / "not.tlk"));
}

}  // namespace
}  // namespace orvan::driver_test
