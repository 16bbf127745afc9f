/*
 * Parses command lines into a settings object and checks what the options and file arguments left
 * there, then tests the start, the step order and the end of a run by direct calls. Parsing does
 * more than record: arguments join queues whose order differs from one to the next, and --log and
 * --textout open their files at once. Tests that load string tables build a small game in a
 * temporary directory and pass its paths as arguments. What a run prints or executes is observed
 * through a scripted console and shell set on settings.run, or through a real log and shell where
 * none is set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/arch.hpp"
#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "driver/driver.hpp"
#include "driver/support.hpp"
#include "platform/seams.hpp"

namespace orvan::driver {
namespace {

using driver_test::read_text;
using driver_test::temp_dir;
using strings = std::vector<std::string>;

// parse_command_line expects the program's name as the first element, so it is put in front here.
// The arguments are taken by value, which leaves the rows of the tables below unchanged.
void parse(settings& s, strings args) {
  args.insert(args.begin(), "orvan");
  parse_command_line(s, args);
}

// A game with its string tables, and another string table beside it.
struct small_game {
  // Must stay the first member: the two paths below are initialized from it, and members are
  // initialized in the order of their declaration.
  temp_dir dir;
  std::string game_dir = dir / "game";
  std::string alt = dir / "alt.tlk";
  small_game() {
    sample::game_desc g;
    g.dialog = {sample::text("zero"), sample::text("one"), sample::text("two")};
    g.dialogf = g.dialog;
    sample::write_game(g, game_dir);
    // This table has one string where the game's own tables have three, so both the size and the
    // text "other" tell which table was loaded.
    sample::write_file(alt, sample::encode_tlk({sample::text("other")}));
  }
};

// Which queue or setting a file argument went to, and with what value.
std::string where(const settings& s) {
  // The result lists the queues in a fixed order, each entry as "queue:value" and a space, so
  // "a.baf" gives "baf:a.baf " with the space at the end. It is empty when nothing was queued,
  // which holds for a TLK argument too, as that goes to the game settings instead.
  std::string w;
  auto add = [&](const char* q, const strings& v) {
    for (const auto& x : v) w += std::string(q) + ":" + x + " ";
  };
  add("baf", s.baf_queue);
  add("bcs", s.bcs_queue);
  add("d", s.d_queue);
  // DLG arguments are kept as a name and an extension apart, so they are joined again here instead
  // of going through add.
  for (const auto& d : s.dlg_queue) w += "dlg:" + d.name + "." + d.ext + " ";
  add("eff", s.effect_queue);
  add("tp2", s.tp2_queue);
  add("tra", s.tra_queue);
  return w;
}

// The extension is matched without regard to case, but the argument is queued as it was typed. DLG
// arguments are the exception: "dir/mydlg.dlg" is queued as DIR/MYDLG and DLG, the directory
// upper-cased along with the name.
TEST(FileArguments, ClassifiedByUpperCasedExtension) {
  struct row {
    const char* argument;
    const char* queued;
    bool known = true;
  };
  const std::vector<row> rows = {
      {"a.baf", "baf:a.baf "},
      {"A.Baf", "baf:A.Baf "},
      {"s.bcs", "bcs:s.bcs "},
      {"s.bs", "bcs:s.bs "},
      {"x.d", "d:x.d "},
      {"dir/mydlg.dlg", "dlg:DIR/MYDLG.DLG "},
      {"e.eff", "eff:e.eff "},
      {"i.ITM", "eff:i.ITM "},
      {"s.spl", "eff:s.spl "},
      {"my/dialog.tlk", ""},  // the DIALOG.TLK input (TlkArgumentIsTheDialogInput)
      {"file.Tp2", "tp2:file.Tp2 "},
      {"FILE.tp", "tp2:FILE.tp "},
      {"x.tra", "tra:x.tra "},
      // The last "." of the whole argument decides, also inside a directory part.
      {"dir.d/file", "", false},
      {"a.d.bak", "", false},
      {"noext", "", false},
      {"file.", "", false},
      {"file.xyz", "", false},
  };
  for (const row& c : rows) {
    settings s;
    // An argument with an unknown extension is reported by the return value false and must leave
    // the queues empty. The settings are new for each row, so what is found there comes from this
    // one argument.
    bool known = queue_file_argument(s, c.argument);
    EXPECT_EQ(known, c.known) << c.argument;
    EXPECT_EQ(where(s), c.queued) << c.argument;
  }
}

TEST(FileArguments, TlkArgumentIsTheDialogInput) {
  small_game game;
  settings s;
  parse(s, {"--game", game.game_dir, game.alt});
  // Parsing merely notes the path; loading shows that the argument wins over the dialog.tlk of the
  // game named by --game.
  load::game g = load::load_game(s.run, s.game_settings);
  EXPECT_EQ(g.dialog_path, game.alt);
  ASSERT_EQ(g.dialog.size(), 1u);
  EXPECT_EQ(g.dialog[0].text, "other");
}

// The queues do not agree on their order, and the order decides what the program handles first.
// BAF, BCS, TP2 and TRA arguments stay as given, while D, DLG and --string arguments are put in
// front, so the last one comes first.
TEST(FileArguments, QueueOrders) {
  settings s;
  parse(s, {"one.baf",    "two.baf", "one.d",   "--string", "1",          "two.d",   "--string",
            "0x2",        "one.dlg", "two.dlg", "a.tp2",    "b.tp",       "a.tra",   "--transin",
            "b.tra",      "s1.bcs",  "s2.bs",   "a.itm",    "--list-eff", "x.eff",   "b.spl",
            "--list-eff", "y",       "--dout",  "first.d",  "--dout",     "second.d"});
  EXPECT_EQ(s.baf_queue, strings({"one.baf", "two.baf"}));
  EXPECT_EQ(s.bcs_queue, strings({"s1.bcs", "s2.bs"}));
  EXPECT_EQ(s.d_queue, strings({"two.d", "one.d"}));
  // The arguments were 1 and then 0x2: the later one leads, and the hexadecimal form is read as a
  // number.
  EXPECT_EQ(s.strings, std::vector<std::int64_t>({2, 1}));
  EXPECT_EQ(s.dlg_queue, std::vector<dlg_argument>({{"TWO", "DLG"}, {"ONE", "DLG"}}));
  EXPECT_EQ(s.tp2_queue, strings({"a.tp2", "b.tp"}));
  // A TRA file argument and --transin feed the same queue, both at its end.
  EXPECT_EQ(s.tra_queue, strings({"a.tra", "b.tra"}));
  // File arguments go to the end and --list-eff names to the front of one queue. Step by step:
  // a.itm; then x.eff, a.itm; then x.eff, a.itm, b.spl; and finally y, x.eff, a.itm, b.spl.
  EXPECT_EQ(s.effect_queue, strings({"y", "x.eff", "a.itm", "b.spl"}));
  EXPECT_EQ(s.dout_names, strings({"first.d", "second.d"}));
  // The first --dout name receives the D text of the second DLG argument.
  EXPECT_EQ(s.dlg_queue[0].name, "TWO");
  // The number passed is the position in dlg_queue, and it picks the --dout name at the same
  // position. As DLG arguments are reversed and --dout names are not, "one.dlg two.dlg" with
  // "first.d second.d" pairs TWO with first.d. The "./" comes from the default output directory.
  EXPECT_EQ(driver::d_file_name(s.dlg_queue[0].name, 0, s.dout_names, s.out_dir), "./first.d");
  EXPECT_EQ(driver::d_file_name(s.dlg_queue[1].name, 1, s.dout_names, s.out_dir), "./second.d");
}

// Each row is parsed on its own and its check looks at the setting the option should have changed.
// Options given twice show whether the last value wins, as with --out and --language, or the
// values gather, and in which order. At the end the option table itself is walked, so an option
// added without a row here fails the test.
TEST(Options, EveryOptionIsAcceptedAndRecorded) {
  orvan::run rs;
  small_game game;
  const temp_dir& dir = game.dir;
  const std::string& game_dir = game.game_dir;
  const std::string& alt = game.alt;
  struct row {
    strings args;
    std::function<void(settings&)> check;
  };
  using opt = std::optional<std::string>;
  const std::vector<row> rows = {
      {{"--game", "g1", "--game", "g2"},
       [](settings& s) {
         // --game puts its directory in front of the default paths, so the last one given is
         // searched first and "." follows them. Only the first three entries are compared, because
         // the defaults may hold more.
         const strings& paths = s.game_settings.game_paths;
         // Without three entries the range built below would run past the end of the vector. The
         // ASSERT leaves this lambda, not the whole test.
         ASSERT_GE(paths.size(), 3u);
         EXPECT_EQ(strings(paths.begin(), paths.begin() + 3), strings({"g2", "g1", "."}));
       }},
      {{"--nogame"}, [](settings& s) { EXPECT_TRUE(s.no_game); }},
      {{"--search", "a", "--search", "b"},
       [](settings& s) {
         EXPECT_EQ(s.game_settings.search_path, strings({"a", "b"}));
       }},
      {{"--game", game_dir, "--tlkin", "t1", "--tlkin", alt},
       [&](settings& s) { EXPECT_EQ(load::load_game(s.run, s.game_settings).dialog_path, alt); }},
      {{"--game", game_dir, "--ftlkin", alt},
       [&](settings& s) { EXPECT_EQ(load::load_game(s.run, s.game_settings).dialogf_path, alt); }},
      {{"--tlkmerge", "m1", "--tlkmerge", "m2"},
       [](settings& s) {
         EXPECT_EQ(s.tlk_merge, strings({"m1", "m2"}));
       }},
      {{"--yes"}, [](settings& s) { EXPECT_TRUE(s.installer.yes); }},
      {{"--language", "1", "--language", "0x2"},
       [](settings& s) { EXPECT_EQ(s.installer.language, 2); }},
      {{"--uninstall"}, [](settings& s) { EXPECT_TRUE(s.installer.uninstall); }},
      {{"--out", "o1", "--out", "o2"}, [](settings& s) { EXPECT_EQ(s.out_dir, "o2"); }},
      {{"--backup", "bk"}, [](settings& s) { EXPECT_EQ(s.run.backups.dir, opt("bk")); }},
      {{"--tlkout", "o.tlk"}, [](settings& s) { EXPECT_EQ(s.tlk_out, opt("o.tlk")); }},
      {{"--ftlkout", "of.tlk"}, [](settings& s) { EXPECT_EQ(s.ftlk_out, opt("of.tlk")); }},
      {{"--transin", "a.tra", "--transin", "b"},
       [](settings& s) {
         EXPECT_EQ(s.tra_queue, strings({"a.tra", "b"}));
       }},
      {{"--testtrans"}, [](settings& s) { EXPECT_TRUE(s.test_trans); }},
      {{"--noheader"}, [](settings& s) { EXPECT_FALSE(s.header); }},
      {{"--nofrom"}, [](settings& s) { EXPECT_FALSE(s.emission.options.from_comments); }},
      {{"--nocom"}, [](settings& s) { EXPECT_FALSE(s.emission.options.comments); }},
      {{"--text"}, [](settings& s) { EXPECT_TRUE(s.emission.options.text); }},
      {{"--dout", "a.d", "--dout", "b.d"},
       [](settings& s) {
         EXPECT_EQ(s.dout_names, strings({"a.d", "b.d"}));
       }},
      {{"--traify", "t.d"}, [](settings& s) { EXPECT_EQ(s.traify, opt("t.d")); }},
      {{"--traify#", "0x10"}, [](settings& s) { EXPECT_EQ(s.traify_start, 16); }},
      {{"--forceify", "f.d"}, [](settings& s) { EXPECT_EQ(s.forceify, opt("f.d")); }},
      {{"--transref"}, [](settings& s) { EXPECT_TRUE(s.emission.options.tra_references); }},
      {{"--trans"}, [](settings& s) { EXPECT_TRUE(s.trans_pair); }},
      {{"--string", "-1"},
       [](settings& s) { EXPECT_EQ(s.strings, std::vector<std::int64_t>{-1}); }},
      {{"--strfind", "a", "--strfind", "b.*"},
       [](settings& s) {
         EXPECT_EQ(s.strfind, strings({"b.*", "a"}));
       }},
      {{"--strapp", "x", "--strapp", "y"},
       [](settings& s) {
         EXPECT_EQ(s.strapp, strings({"y", "x"}));
       }},
      {{"--textout", dir / "text.out"},
       [&](settings& s) {
         platform::write(s.text_out, "to text\n");
         // Closing comes before reading, so that text still held in a buffer has reached the file.
         platform::close(s.text_out);
         EXPECT_EQ(driver_test::read_text_output(dir / "text.out"), "to text\n");
       }},
      {{"--textapp", dir / "text.app"},
       [&](settings& s) {
         platform::write(s.text_out, "more\n");
         platform::close(s.text_out);
         // Appending keeps what the file already holds (written before the parse below).
         EXPECT_EQ(driver_test::read_text_output(dir / "text.app"), "before\nmore\n");
       }},
      {{"--list-biffs"}, [](settings& s) { EXPECT_TRUE(s.list_biffs); }},
      {{"--list-files"}, [](settings& s) { EXPECT_TRUE(s.list_files); }},
      {{"--biff", "data\\Items.bif", "--biff", "b"},
       [](settings& s) {
         // Archive names are upper-cased as they are stored, with the backslash kept, and the
         // later one comes first.
         EXPECT_EQ(s.biffs, strings({"B", "DATA\\ITEMS.BIF"}));
       }},
      {{"--biff-type", "itm", "--biff-type", "spl"},
       [](settings& s) {
         EXPECT_EQ(s.biff_types, strings({"spl", "itm"}));
       }},
      {{"--biff-str", "a", "--biff-str", "b"},
       [](settings& s) {
         EXPECT_EQ(s.biff_strs, strings({"b", "a"}));
       }},
      {{"--biff-name", "0x8"},
       [](settings& s) {
         EXPECT_EQ(s.game_settings.biff_name_offset, std::optional<std::int64_t>(8));
       }},
      {{"--biff-get", "a.*", "--biff-get-rest", "x.itm", "--nogame", "y"},
       [](settings& s) {
         // --biff-get-rest takes everything after it as resource names, even what looks like an
         // option. "--nogame" therefore lands in this list, newest first like the others, and the
         // setting of that name stays false.
         EXPECT_EQ(s.biff_gets, strings({"y", "--nogame", "x.itm", "a.*"}));
         EXPECT_FALSE(s.no_game);
       }},
      {{"--automate", "d1", "--automate", "d2"},
       [](settings& s) {
         EXPECT_EQ(s.automate_dirs, strings({"d2", "d1"}));
       }},
      {{"--automate-min", "100"}, [](settings& s) { EXPECT_EQ(s.automate_min, 100); }},
      {{"--list-eff", "a", "--list-eff", "b"},
       [](settings& s) {
         EXPECT_EQ(s.effect_queue, strings({"b", "a"}));
       }},
      {{"--cmp-from", "a", "--cmp-to", "b"},
       [](settings& s) { EXPECT_EQ(s.cmp_from.value_or("") + s.cmp_to.value_or(""), "ab"); }},
      {{"--dcmp-from", "a", "--dcmp-to", "b"},
       [](settings& s) { EXPECT_EQ(s.dcmp_from.value_or("") + s.dcmp_to.value_or(""), "ab"); }},
      {{"--tcmp-from", "a", "--tcmp-to", "b"},
       [](settings& s) { EXPECT_EQ(s.tcmp_from.value_or("") + s.tcmp_to.value_or(""), "ab"); }},
      {{"--tlkcmp-from", "a", "--tlkcmp-to", "b"},
       [](settings& s) { EXPECT_EQ(s.tlkcmp_from.value_or("") + s.tlkcmp_to.value_or(""), "ab"); }},
      {{"--log", dir / "run.log"},
       [&](settings& s) {
         // The log is already open after parsing, before a step of the run has been taken, so
         // messages from later on can reach it.
         EXPECT_TRUE(util::log_is_open(s.run));
         EXPECT_EQ(s.run.out.log_name, dir / "run.log");
         util::close_log(s.run);
       }},
  };
  sample::write_file(dir / "text.app", platform::text_mode("before\n"));
  // --autolog writes OSETUP.DEBUG into the working directory: the program tests cover it.
  std::set<std::string> covered = {"--autolog"};
  for (const row& c : rows) {
    settings s;
    // The remainder keeps the index in range for rows with a single argument: 1 % 1 is 0, so
    // {"--yes"} is traced as "--yes --yes", while {"--out", "o1", ...} gives "--out o1". A row
    // needs at least one argument for this.
    SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
    // The defaults have to be there before parsing, since the --game row expects its directories
    // ahead of them.
    s.game_settings.game_paths = load::default_game_paths();
    parse(s, c.args);
    c.check(s);
    // Arguments that start with "--" are gathered for the completeness check after the loop; rfind
    // with position 0 tests the start of the string and nothing else.
    for (const auto& a : c.args)
      if (a.rfind("--", 0) == 0) covered.insert(a);
  }
  settings s;
  for (const arg::option& o : option_table(s))
    if (!o.key.empty()) {
      // Table entries with an empty key are passed over, as there is no option name a row could
      // give for them.
      EXPECT_TRUE(covered.count(o.key)) << o.key << " is not tested";
    }
}

TEST(Options, ListingIsTheTableInOrder) {
  settings s;
  std::string listing;
  // The usage writer hands out its text in pieces. They are joined and compared as a whole, so a
  // changed description or a moved option shows up as much as a missing one.
  arg::write_usage(
      option_table(s), usage_text(), [&](std::string_view t) { listing += t; }, 0, nullptr);
  EXPECT_EQ(listing, driver_test::expected_listing());
}

TEST(StartUp, BaseNameAndSetupMode) {
  struct row {
    const char* program;
    const char* base;
    bool setup;
  };
  // The directory ends at a slash, a backslash or a drive's colon, and only the last extension is
  // dropped: "a.b.c" becomes "A.B". The word SETUP counts at the start or the end of the base
  // name, but not in a directory, so "./setup.dir/orvan" is no setup copy. An empty name stays
  // empty.
  for (const row& c : std::vector<row>{{"C:\\Games\\BG2\\Setup-MyMod.exe", "SETUP-MYMOD", true},
                                       {"/usr/bin/orvan", "ORVAN", false},
                                       {"MySetup.exe", "MYSETUP", true},
                                       {"D:setup.exe", "SETUP", true},
                                       {"./setup.dir/orvan", "ORVAN", false},
                                       {"a.b.c", "A.B", false},
                                       {"sEtUp", "SETUP", true},
                                       {"", "", false}}) {
    EXPECT_EQ(base_name(c.program), c.base) << c.program;
    EXPECT_EQ(is_setup_name(base_name(c.program)), c.setup) << c.program;
  }
}

// A path that does not exist yet is accepted, and so is an empty file, so the check does not ask
// for a valid string table. Of these rows the directory alone is refused, because it exists
// without being a regular file.
TEST(RunOrder, TlkOutputCheck) {
  temp_dir dir;
  sample::write_file(dir / "dialog.tlk", "TLK V1  ");
  sample::write_file(dir / "empty.tlk", "");
  struct row {
    std::string out;
    bool fails;
  };
  for (const row& c : std::vector<row>{{dir / "dialog.tlk", false},
                                       {dir / "empty.tlk", false},
                                       {dir / "missing.tlk", false},
                                       {dir.path, true}}) {
    settings s;
    s.tlk_out = c.out;
    if (c.fails) {
      try {
        step_check_tlk_output(s);
        // Reached only if the step returned normally; a failure thrown by it goes straight to the
        // handler below.
        ADD_FAILURE() << "no failure for " << c.out;
      } catch (const failure& f) {
        EXPECT_EQ(std::string(f.what()), c.out + " is a not a regular file");
      }
    } else {
      EXPECT_NO_THROW(step_check_tlk_output(s)) << c.out;
    }
    // A refused output also turns on the pause, so that the end of the run waits for a line, while
    // an accepted one leaves it off.
    EXPECT_EQ(s.pause, c.fails) << c.out;
  }
}

TEST(RunOrder, AFailingStepStopsTheLaterOnes) {
  temp_dir dir;
  struct row {
    std::optional<std::string> tlk_out;
    bool fails;
  };
  for (const row& c : std::vector<row>{{std::nullopt, false}, {dir.path, true}}) {
    settings s;
    // With no game and empty queues the steps have next to nothing to do, so the outcome depends
    // on the output check alone.
    s.no_game = true;
    s.tlk_out = c.tlk_out;
    // The directory serves as a marker that a later step erases, which makes it visible afterwards
    // how far the run came.
    util::set_plain_backup_dir(s.run.backups, dir / "backup");
    if (c.fails) {
      EXPECT_THROW(run_order(s), failure);
    } else {
      EXPECT_NO_THROW(run_order(s));
    }
    // Closing the backup set forgets the backup directory: it runs only when the check of
    // the DIALOG.TLK output passes.
    EXPECT_EQ(s.run.backups.dir.has_value(), c.fails);
  }
}

TEST(EndOfRun, TimingsExitCommandsThenTheLogCloses) {
  temp_dir dir;
  settings s;
  orvan::run& rs = s.run;
  util::init_log(rs, dir / "end.log");
  // The path is quoted because it becomes part of a command line. No shell is set on this run, so
  // the commands really are executed and leave their mark in the file.
  std::string out = platform::quote_for_shell(dir / "order.txt");
  // Both commands append to one file, so the order of its lines is the order in which they ran.
  arch::add_exit_command(s.run.exit_commands, "echo first>>" + out);
  arch::add_exit_command(s.run.exit_commands, "echo second>>" + out);
  finish_run(s);
  EXPECT_FALSE(util::log_is_open(rs));
  // Exit commands run newest first, each announced in the log.
  EXPECT_EQ(driver_test::read_text_output(dir / "order.txt"), "second\nfirst\n");
  std::string log = driver_test::read_text_output(dir / "end.log");
  auto timings = log.find("\n\t\tOrvan Timings\nTOTAL ");
  // The announcement shows the command with the slashes of its path turned into backslashes, so
  // the expected text is converted in the same way.
  auto second = log.find("Executing: [echo second>>" + arch::slash_to_backslash(out) + "]\n");
  auto first = log.find("Executing: [echo first>>" + arch::slash_to_backslash(out) + "]\n");
  // These must stop the test: a text that is missing gives npos, the largest value, and "second"
  // compared with a missing "first" would then pass as smaller.
  ASSERT_NE(timings, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(timings, second);
  EXPECT_LT(second, first);
}

// The end of a run through its seams alone: the pause prompts on the console and waits for
// a line, exit commands go to the shell newest first, and without a log their
// announcements are on the console.
TEST(EndOfRun, PauseAndExitCommandsGoThroughTheRunsConsoleAndShell) {
  settings s;
  // One empty line of input stands for somebody pressing ENTER at the prompt.
  platform::scripted_console script{.input = {""}};
  platform::console console = platform::scripted(script);
  std::vector<std::string> ran;
  platform::shell shell{[&](const std::string& command) {
    ran.push_back(command);
    return 3;  // an exit status the end of the run ignores
  }};
  // The run keeps plain pointers to the console and the shell, so both must live until finish_run
  // has returned.
  s.run.console = &console;
  s.run.shell = &shell;
  s.pause = true;
  arch::add_exit_command(s.run.exit_commands, "first");
  arch::add_exit_command(s.run.exit_commands, "second");
  finish_run(s);
  // The prompt comes ahead of the announcements: the pause is over before the first exit command
  // starts.
  EXPECT_EQ(script.out, "\nPress ENTER to exit.\nExecuting: [second]\nExecuting: [first]\n");
  EXPECT_EQ(script.next, 1u);  // the one line was read
  EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
  // At the end of input the pause goes on silently.
  settings again;
  // No input lines at all, as when standard input is closed. The prompt is still printed, but
  // finish_run must return instead of waiting or failing.
  platform::scripted_console empty;
  platform::console quiet = platform::scripted(empty);
  again.run.console = &quiet;
  again.pause = true;
  finish_run(again);
  EXPECT_EQ(empty.out, "\nPress ENTER to exit.\n");
}

// Option errors and the usage listing go to the run's error stream; a paged listing waits
// for a line between its pages.
TEST(Options, ErrorsAndTheListingGoToTheRunsConsole) {
  settings s;
  // The empty lines answer the waits between pages, should the listing be paged.
  platform::scripted_console script{.input = {"", "", "", "", "", ""}};
  platform::console console = platform::scripted(script);
  s.run.console = &console;
  // The error arrives as arg::stop and does not end the process, which lets the test look at the
  // streams afterwards. The program's name is given here because the parse helper is not used.
  EXPECT_THROW(parse_command_line(s, {"orvan", "--no-such-option"}), arg::stop);
  EXPECT_EQ(script.out, "");
  EXPECT_NE(script.err.find("--no-such-option"), std::string::npos) << script.err;
  // The usage text follows the message that names the unknown option, and standard output stays
  // empty, so a script reading that stream gets none of it.
  EXPECT_NE(script.err.find(usage_text()), std::string::npos);
}

}  // namespace
}  // namespace orvan::driver
