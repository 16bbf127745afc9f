// DLG arguments of the command line turned into D and TRA files, against a game written
// by the sample-game builder: file names (the --dout pairing with the newest-first queue),
// the header lines, the messages, and a resource that cannot be found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/dlg.hpp"
#include "driver/conversions.hpp"
#include "driver/support.hpp"
#include "game/load.hpp"
#include "game/sample_support.hpp"
#include "platform/platform.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan {
namespace {

using sample::dialogue_desc;
using sample::line_desc;
using sample::state_desc;

// Prepares a game with two linked dialogues and runs the DLG-to-D step in-process against it.
// `game` and `em` are passed to each call of the step, so a test can change `em.options` between
// calls and keep the rest.
class DlgQueueTest : public ::testing::Test {
 protected:
  // The qualified name is needed because the fixture has a member function called run, which hides
  // the type inside the class.
  orvan::run rs;
  sample::temp_dir dir;
  load::game game;
  dlg::origin_index origins;
  d_emit::emission em;

  void SetUp() override {
    // `em` keeps a pointer to `origins`, so the two must live equally long; as members of one
    // fixture they do. The index supplies the "from:" comments that name the transitions leading
    // to a state.
    em.origins = &origins;
    sample::game_desc g;
    g.archives = {sample::archive{"data\\Dlg.bif"}};
    // The second table below differs from this one at string 0 alone. In the TRA file string 0
    // therefore gets two texts, ~Hello~ ~Hallo~, and string 1 gets one.
    g.dialog = {sample::text("Hello"), sample::text("Bye", "BYE01"), sample::text("Again")};
    g.dialogf =
        tlk::tlk_table{sample::text("Hallo"), sample::text("Bye", "BYE01"), sample::text("Again")};
    // FIRST gives its line no target, which comes out as EXIT. SECOND leads to FIRST:0, which
    // comes out as EXTERN ~FIRST~ 0 and makes SECOND:0.0 the origin of FIRST's state.
    dialogue_desc first{"FIRST", 0, {state_desc{.say = 0, .lines = {line_desc{.reply = 1}}}}};
    dialogue_desc second{
        "SECOND", 0, {state_desc{.say = 2, .lines = {line_desc{.next = "FIRST:0"}}}}};
    // One dialogue is stored in an archive and the other in the override directory, so the
    // "source" header line is tested with both kinds of path.
    g.resources.push_back(
        {"FIRST", "DLG", sample::dlg_bytes(first), sample::in_archive{"data\\Dlg.bif"}, {}});
    g.resources.push_back({"SECOND", "DLG", sample::dlg_bytes(second), sample::in_override{}, {}});
    sample::write_game(g, dir.path);
    ::testing::internal::CaptureStdout();
    // What these loads print is captured and dropped. Without that, and without opening the
    // archive here, its message would turn up in the text that the tests compare exactly.
    game = load::load_game(rs, load::game_settings{.game_paths = {dir.path}});
    load::load_resource(game, true, "FIRST", "DLG");  // opens the archive, which reports
    ::testing::internal::GetCapturedStdout();
  }

  // Builds the comment block expected above BEGIN, including the blank line that ends it. The
  // creator name must match the one `run` passes to the step.
  std::string header(const std::string& name, const std::string& source) const {
    return "// creator  : orvan-test (version 104)\n// argument : " + name +
           ".DLG\n// game     : " + dir.path + "\n// source   : " + source +
           "\n// dialog   : " + dir.path + "/dialog.tlk\n// dialogF  : " + dir.path +
           "/dialogf.tlk\n\n";
  }

  // Runs the step, returning what it printed; `error` receives the failure's text.
  std::string run(const std::vector<driver::dlg_argument>& queue,
                  const std::vector<std::string>& dout, bool trans, bool header_lines,
                  std::string* error = nullptr) {
    ::testing::internal::CaptureStdout();
    // Catching the failure here lets the capture be closed in either case. A caller that passes no
    // `error` is not told of a failure and sees it only through missing output or files.
    try {
      // The directory `out` is not created here: a test makes it first, or leaves it out to
      // provoke a failure.
      driver::dlg_queue_to_d(game, queue, dout, dir / "out", "orvan-test", trans, header_lines, em);
    } catch (const failure& f) {
      if (error) *error = f.what();
    }
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(DlgQueueTest, DoutNamesGoToTheQueueInOrderAndTraFilesStandBeside) {
  sample::make_directories(dir / "out");
  // Command line: first.dlg second.dlg --dout one.d --dout DIR/two.d; the queue is newest
  // first, so one.d receives SECOND.
  std::vector<driver::dlg_argument> queue = {{"SECOND", "DLG"}, {"FIRST", "DLG"}};
  // This name carries a directory and is used as it stands, while the bare one.d is placed in the
  // output directory.
  std::string two = dir / "two.d";
  std::string printed = run(queue, {"one.d", two}, true, true);
  std::string one = dir / "out/one.d";
  // Both dialogues are loaded before the first file is created, and each TRA file is reported
  // ahead of its D file. The TRA name is the D name with its extension replaced.
  EXPECT_EQ(printed, "[SECOND.DLG] loaded\n[FIRST.DLG] loaded\n[" + dir.path +
                         "/out/one.TRA] created as translation file\n[" + one +
                         "] created from [SECOND.DLG]\n[" + dir.path +
                         "/two.TRA] created as translation file\n[" + two +
                         "] created from [FIRST.DLG]\n");
  EXPECT_EQ(testing_support::read_text_file(one),
            header("SECOND", dir.path + "/override/SECOND.DLG") +
                "BEGIN ~SECOND~\n\nIF ~~ THEN BEGIN 0 // from:\n  SAY @1 /* ~Again~ #2 */\n"
                "  IF ~~ THEN EXTERN ~FIRST~ 0\nEND\n");
  // Translation numbers start at 1 and run on through the queue: SECOND uses @1, so FIRST
  // continues with @2 and @3 in its own file. The strref, such as #2, appears only in the D file's
  // comment.
  EXPECT_EQ(testing_support::read_text_file(dir / "out/one.TRA"),
            "// SECOND translation file\n@1   = ~Again~\n");
  EXPECT_EQ(testing_support::read_text_file(two),
            header("FIRST", dir.path + "/data/Dlg.bif") +
                "BEGIN ~FIRST~\n\nIF ~~ THEN BEGIN 0 // from: SECOND:0.0\n"
                "  SAY @2 /* ~Hello~ #0 */\n  IF ~~ THEN REPLY @3 /* ~Bye~ [BYE01] #1 */ EXIT\n"
                "END\n");
  EXPECT_EQ(testing_support::read_text_file(dir / "two.TRA"),
            "// FIRST translation file\n@2   = ~Hello~ ~Hallo~\n@3   = ~Bye~ [BYE01]\n");
}

TEST_F(DlgQueueTest, WithoutDoutNamesFilesGoToTheOutputDirectory) {
  sample::make_directories(dir / "out");
  // Turning comments off also removes the "from:" note and the texts beside the strrefs, which
  // leaves plain SAY #0 and REPLY #1.
  em.options.comments = false;
  std::string printed = run({{"FIRST", "DLG"}}, {}, false, true);
  EXPECT_EQ(printed,
            "[FIRST.DLG] loaded\n[" + dir.path + "/out/FIRST.D] created from [FIRST.DLG]\n");
  // No comments: no header lines either.
  EXPECT_EQ(testing_support::read_text_file(dir / "out/FIRST.D"),
            "BEGIN ~FIRST~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\n  IF ~~ THEN REPLY #1 EXIT\nEND\n");
  EXPECT_FALSE(platform::exists(dir / "out/FIRST.TRA"));

  // The reverse case: comments are on but header lines are not asked for, and the file again
  // starts at BEGIN. The header needs both settings.
  em.options.comments = true;
  run({{"FIRST", "DLG"}}, {}, false, false);
  EXPECT_TRUE(testing_support::read_text_file(dir / "out/FIRST.D").starts_with("BEGIN ~FIRST~\n"));
}

TEST_F(DlgQueueTest, AMissingResourceStopsBeforeAnyFileIsWritten) {
  sample::make_directories(dir / "out");
  std::string error;
  // The missing name stands second on purpose. FIRST is found before the failure, so the absence
  // of FIRST.D shows that writing waits until the whole queue has been loaded.
  std::string printed = run({{"FIRST", "DLG"}, {"NOPE", "DLG"}}, {}, false, true, &error);
  EXPECT_EQ(error, "resource NOPE.DLG not found");
  EXPECT_NE(printed.find("ERROR: problem handling [NOPE]: resource NOPE.DLG not found\n"),
            std::string::npos)
      << printed;
  EXPECT_FALSE(platform::exists(dir / "out/FIRST.D"));
}

TEST_F(DlgQueueTest, AnOutputThatCannotBeOpenedIsReportedWithItsNames) {
  // The output directory does not exist.
  std::string error;
  std::string printed = run({{"FIRST", "DLG"}}, {}, false, true, &error);
  EXPECT_FALSE(error.empty());
  // The expected text stops at the colon because the reason that follows is not fixed by this
  // test.
  std::string expected = "ERROR: problem creating [" + dir.path + "/out/FIRST.D] from [FIRST]: ";
  EXPECT_NE(printed.find(expected), std::string::npos) << printed;
}

}  // namespace
}  // namespace orvan

namespace orvan::driver_test {
namespace {

// Conversions whose outputs are one file, or write over a file another conversion reads,
// are refused before anything is written.
TEST(ConversionOutputs, OutputsThatCoincideAreRefusedBeforeAnythingIsWritten) {
  // `args` are added after the common --game and --out options. `message` is the start of the
  // error after "ERROR: ", naming the shared path and the two roles it would have.
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  // Paths count as equal despite case, a leading "./" or a detour through "..": out/A.D and
  // out/../out/a.d collide. With two DLG arguments the queue is newest first, so SAMGUARD takes
  // the first --dout name and SAMMERCH the second. Scripts take their output name from the base
  // name, so x.baf and dir/x.baf both lead to out/x.bcs.
  const std::vector<row> rows = {
      {{"SAMGUARD.DLG", "--trans", "--dout", "x.TRA"},
       "[out/x.TRA] would be both the D file of [SAMGUARD] and the translation file of "
       "[SAMGUARD]"},
      {{"SAMGUARD.DLG", "--trans", "--dout", "./x.tra"},
       "[./x.TRA] would be both the D file of [SAMGUARD] and the translation file of [SAMGUARD]"},
      {{"SAMGUARD.DLG", "samguard.dlg"},
       "[out/SAMGUARD.D] would be written twice, as the D file "
       "of [SAMGUARD]"},
      {{"SAMMERCH.DLG", "SAMGUARD.DLG", "--dout", "out/A.D", "--dout", "out/../out/a.d"},
       "[out/../out/a.d] would be both the D file of [SAMGUARD] and the D file of [SAMMERCH]"},
      {{"--traify", "x.d", "--dout", "X.D"},
       "[X.D] would be both the file --traify reads and the output of --traify"},
      {{"--traify", "x.d", "--dout", "x.TRA"},
       "[x.TRA] would be both the output of --traify and the translation file of --traify"},
      {{"--forceify", "x.d", "--dout", "x.d"},
       "[x.d] would be both the file --forceify reads and the output of --forceify"},
      {{"x.baf", "out/x.bcs"},
       "[out/x.bcs] would be both the compiled script of [x.baf] and the script [out/x.bcs] "
       "that is decompiled"},
      {{"x.baf", "dir/x.baf"},
       "[out/x.bcs] would be both the compiled script of [x.baf] and the compiled script of "
       "[dir/x.baf]"},
      {{"x.baf", "x.baf"}, "[out/x.bcs] would be written twice, as the compiled script of [x.baf]"},
  };
  // One directory and one game serve all the rows, which works because a refused run changes
  // nothing in them.
  temp_dir dir;
  sample::write_game(sample::bundled_game(), dir / "game");
  for (const row& c : rows) {
    SCOPED_TRACE(c.message);
    // Each file holds its own name after "old ", so the later comparison notices a file that was
    // overwritten or swapped. They are written anew for each row, so one row's failure does not
    // carry over to the next.
    for (const char* f : {"x.TRA", "x.d", "x.baf", "dir/x.baf", "out/x.bcs"})
      sample::write_file(dir / f, std::string("old ") + f);
    std::vector<std::string> args = {"--game", "game", "--out", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = run_program(dir, {args, "", "dumb"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("\nERROR: " + c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": nothing is written\n"), std::string::npos) << r.out;
    // Nothing was written: the files are as they were and the output directory holds only
    // what was put there.
    for (const char* f : {"x.TRA", "x.d", "x.baf", "dir/x.baf", "out/x.bcs"})
      EXPECT_EQ(read_text(dir / f), std::string("old ") + f) << f;
    // x.bcs is the one file the test puts into `out`, so a stray output would raise this count
    // even if its name is not among those compared above.
    EXPECT_EQ(util::directory_entries(platform::disk(), dir / "out").size(), 3u);
  }
  // Apart, the same conversions go ahead.
  run_result r = run_program(
      dir,
      {{"--game", "game", "--out", "out", "SAMGUARD.DLG", "--trans", "--dout", "g.d"}, "", ""});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // g.d and the g.TRA derived from it are different files, so the --trans conversion that was
  // refused for x.TRA succeeds here and writes both.
  EXPECT_TRUE(platform::exists(dir / "out/g.d"));
  EXPECT_TRUE(platform::exists(dir / "out/g.TRA"));
}

}  // namespace
}  // namespace orvan::driver_test
