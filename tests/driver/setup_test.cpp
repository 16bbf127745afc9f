// Setup mode as a mod's user meets it: a copy of the program named after the mod, run in the
// game directory with no arguments (or a few options), chooses the mod's TP2 file, logs to a
// file named after itself, brings older setup programs up to its version and uses the
// string tables of the directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/arch.hpp"
#include "driver/setup.hpp"
#include "driver/support.hpp"
#include "game/sample_support.hpp"
#include "game/tlk.hpp"
#include "support/system.hpp"

namespace orvan::driver_test {
namespace {

using strings = std::vector<std::string>;

const std::string not_found_tail =
    "] not found.\nMake sure that you have unpacked the archive correctly and\nthat you are "
    "not trying to run this file from inside an archive.";

class SetupMode : public testing_support::InTempDir {};

TEST_F(SetupMode, TheTp2FileComesFromTheProgramsName) {
  EXPECT_EQ(driver::tp2_candidates("SETUP-MYMOD"), (strings{"SETUP-MYMOD.TP2", "MYMOD.TP2"}));
  EXPECT_EQ(driver::tp2_candidates("SETUP-MY-MOD"), (strings{"SETUP-MY-MOD.TP2", "MY.TP2"}));
  EXPECT_EQ(driver::tp2_candidates("-SETUP-X"), (strings{"-SETUP-X.TP2", "X.TP2"}));
  EXPECT_EQ(driver::tp2_candidates("SETUP"), (strings{"SETUP.TP2"}));
  EXPECT_EQ(driver::tp2_candidates("MYSETUP"), (strings{"MYSETUP.TP2"}));

  struct row {
    std::vector<std::pair<std::string, std::string>> files;  // name on disk, contents
    std::optional<std::string> chosen;
  };
  const std::vector<row> rows = {
      {{{"setup-mymod.tp2", "BACKUP ~b~"}, {"mymod.tp2", "BACKUP ~b~"}}, "SETUP-MYMOD.TP2"},
      {{{"mymod.tp2", "BACKUP ~b~"}}, "MYMOD.TP2"},
      // An empty file is passed over.
      {{{"SETUP-MYMOD.TP2", ""}, {"MyMod.Tp2", "BACKUP ~b~"}}, "MYMOD.TP2"},
      {{{"SETUP-MYMOD.TP2", ""}}, std::nullopt},
      {{{"other.tp2", "BACKUP ~b~"}}, std::nullopt},
  };
  for (const row& c : rows) {
    for (const auto& [name, text] : c.files) sample::write_file(name, text);
    EXPECT_EQ(driver::choose_tp2(platform::disk(), "SETUP-MYMOD"), c.chosen)
        << c.files.front().first;
    for (const auto& [name, text] : c.files) platform::remove_file(name);
  }
}

// A game directory with a copy of the program under a setup name.
class SetupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::game_desc g;
    g.dialog = {sample::text("zero"), sample::text("one")};
    g.dialogf = tlk::tlk_table{sample::text("null"), sample::text("eins")};
    g.dialog_name = "dialog.tlk";
    g.dialogf_name = "dialogf.tlk";
    sample::write_game(g, dir_.path);
  }
  // A copy of the built program, executable, with the time of its copying; on Windows the
  // name gets the programs' extension.
  std::string copy_program(const std::string& name) {
    std::string path = dir_ / program_name(name);
    copy_program_file(ORVAN_BINARY, path);
    return path;
  }
  // Sets a file's modification time, in seconds since the epoch with a fraction.
  void set_time_at(const std::string& name, const std::string& when) {
    ASSERT_FALSE(platform::set_modification_time(dir_ / name, std::stod(when)));
  }
  // Sets a file's modification time to that of `reference` plus `seconds`.
  void set_time(const std::string& name, const std::string& reference, int seconds) {
    auto st = platform::status(dir_ / reference);
    ASSERT_TRUE(st);
    ASSERT_FALSE(platform::set_modification_time(dir_ / name, st->mtime + seconds));
  }
  run_result run(const std::string& program, strings args = {}, std::string input = "") {
    return run_program(dir_,
                       {std::move(args), std::move(input), "xterm", dir_ / program_name(program)});
  }
  std::vector<std::string> listing() const {
    return platform::list_directory(dir_.path).value_or(std::vector<std::string>{});
  }
  temp_dir dir_;
};

TEST_F(SetupProgram, WithoutItsTp2ItSaysSoLogsAndPauses) {
  for (const std::string name : {"setup-mymod", "Setup"}) {
    SCOPED_TRACE(name);
    std::string program = copy_program(name);
    run_result r = run(name);
    std::string base = name == "Setup" ? "SETUP" : "SETUP-MYMOD";
    // Nothing could be installed: the run fails.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.find("Enter arguments"), std::string::npos) << r.out;
    std::string message = "\n\n** ERROR ** [" + base + ".TP2" + not_found_tail;
    auto at = r.out.find(message);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("[" + program + "] Orvan version 104\n", 0), 0u) << r.out;
    // The run goes on, and pauses at its end.
    EXPECT_EQ(r.out.substr(r.out.size() - 22), "\nPress ENTER to exit.\n");

    std::string log = read_text_output(dir_ / (base + ".DEBUG"));
    // The program's own file is the executable's path as the system reports it.
    std::string own = arch::slash_to_backslash(platform::resolve(program));
    EXPECT_EQ(log.rfind("Orvan v 104 Log\n\n " + program + "\n[" + own + "] this file time = ", 0),
              0u)
        << log;
    // The game of the directory is loaded after the message.
    auto logged = log.find(message);
    EXPECT_NE(logged, std::string::npos) << log;
    EXPECT_NE(log.find("[dialog.tlk] 2 string entries", logged), std::string::npos) << log;
    EXPECT_NE(log.find("\n\t\tOrvan Timings\n"), std::string::npos) << log;
    platform::remove_file(program);
  }
}

TEST_F(SetupProgram, OptionsAfterTheNameWorkAndTheTablesOfTheDirectoryAreRewritten) {
  copy_program("setup-mymod");
  sample::write_file(dir_ / "mymod.tp2", "BACKUP ~mymod/backup~ AUTHOR ~me~\n");
  run_result r = run("setup-mymod", {"--yes", "--strapp", "brand new", "--string", "1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("** ERROR **"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("String #1 is ~one~ (MALE)\nString #1 is ~eins~ (FEMALE)\n"),
            std::string::npos)
      << r.out;
  orvan::run rs;
  tlk::tlk_table male = tlk::load_tlk(rs, "dialog.tlk", read_text(dir_ / "dialog.tlk"));
  tlk::tlk_table female = tlk::load_tlk(rs, "dialogf.tlk", read_text(dir_ / "dialogf.tlk"));
  ASSERT_EQ(male.size(), 3u);
  EXPECT_EQ(male[2].text, "brand new");
  ASSERT_EQ(female.size(), 3u);
  EXPECT_EQ(female[2].text, "brand new");
  // Told to answer every question, the run ends without waiting for a line.
  EXPECT_EQ(r.out.find("Press ENTER"), std::string::npos) << r.out;
}

TEST_F(SetupProgram, StartedThroughThePathItStillFindsItsOwnFile) {
  // The program lies elsewhere; the game directory is the current one, and holds an older
  // setup program of the same name (another file) and one of another name.
  platform::make_directory(dir_ / "bin");
  std::string program = copy_program("bin/setup-mymod");
  const std::string own_bytes = read_text(program);
  // (On Windows the command interpreter looks in the current directory before the PATH: the
  // directory there holds only the one of another name.)
  std::vector<std::string> older = {"setup-other"};
  if (!platform::windows) older.insert(older.begin(), "setup-mymod");
  for (const std::string& name : older) {
    sample::write_file(copy_program(name), own_bytes + "an older build named " + name);
    set_time(program_name(name), program_name("bin/setup-mymod"), -3600);
  }
  sample::write_file(dir_ / "mymod.tp2", "BACKUP ~mymod/backup~ AUTHOR ~me~\n");
  std::string command = platform::windows
                            ? "cd /d " + platform::quote_for_shell(dir_.path) +
                                  " && set \"PATH=" + platform::native(dir_ / "bin") +
                                  ";%PATH%\" && setup-mymod <NUL >.stdout 2>.stderr"
                            : "cd " + platform::quote_for_shell(dir_.path) +
                                  " && PATH=" + platform::quote_for_shell(dir_ / "bin") +
                                  ":\"$PATH\" setup-mymod </dev/null >.stdout 2>.stderr";
  ASSERT_EQ(platform::run_shell(command), 0);
  std::string out = read_text_output(dir_ / ".stdout");
  EXPECT_EQ(out.rfind("[setup-mymod] Orvan version 104\n", 0), 0u) << out;
  EXPECT_EQ(out.find("Enter arguments"), std::string::npos) << out;
  EXPECT_EQ(out.find("** ERROR **"), std::string::npos) << out;
  std::string log = read_text_output(dir_ / "SETUP-MYMOD.DEBUG");
  // The executable's path as the system reports it (with backslashes on Windows).
  std::string reported = arch::slash_to_backslash(platform::resolve(program));
  EXPECT_NE(log.find("[" + reported + "] this file time = "), std::string::npos) << log;
  // Its own bytes are those of the executable that runs, not of the file in the directory
  // that has its name.
  // (Compared as booleans: a failure would otherwise print two programs.)
  for (const std::string& name : older)
    EXPECT_TRUE(read_text(dir_ / program_name(name)) == own_bytes) << name;
}

// Times are compared with their fractions; a link named like a setup program is left alone
// (and so is the file it points to).
TEST_F(SetupProgram, SelfUpdateComparesExactTimesAndLeavesLinksAlone) {
  ORVAN_SKIP_ON_WINDOWS("symbolic links and execute bits (ln -s, chmod)");
  std::string own = copy_program("setup-a");
  const std::string own_bytes = read_text(own);
  const std::string older = own_bytes + "an older build";
  platform::make_directory(dir_ / "elsewhere");
  sample::write_file(dir_ / "elsewhere/setup-target", older);
  ASSERT_EQ(platform::run_shell("cd " + platform::quote_for_shell(dir_.path) +
                                " && chmod 755 elsewhere/setup-target && ln -s "
                                "elsewhere/setup-target setup-link"),
            0);
  struct timed {
    const char* name;
    const char* time;  // the running program's is 1600000000.9
    bool updated;
  };
  const std::vector<timed> files = {
      {"setup-b", "1599999940.5", true},    // 60.4 s older (60 s in whole seconds)
      {"setup-c", "1599999939.95", true},   // 60.95 s older
      {"setup-e", "1599999940.95", false},  // 59.95 s older
  };
  set_time_at("setup-a", "1600000000.9");
  for (const timed& f : files) {
    copy_program(f.name);
    sample::write_file(dir_ / f.name, older);
    set_time_at(f.name, f.time);
  }
  set_time_at("elsewhere/setup-target", "1500000000");
  run_result r = run("setup-a", {}, "\n");
  for (const timed& f : files)
    EXPECT_TRUE(read_text(dir_ / f.name) == (f.updated ? own_bytes : older)) << f.name << r.out;
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "setup-link"));
  EXPECT_TRUE(read_text(dir_ / "elsewhere/setup-target") == older);
}

TEST_F(SetupProgram, OnlyOlderSetupProgramsOfItsOwnKindAreUpdated) {
  ORVAN_SKIP_ON_WINDOWS(
      "the POSIX rule (execute bits, the executable format, permissions kept); "
      "WindowsSetupProgram.OlderSetupExeFilesAreUpdated covers the Windows one");
  std::string own = copy_program("setup-a");
  const std::string own_bytes = read_text(own);
  // Older copies of the program (their bytes differ), one of them read-only for others.
  for (const std::string name : {"setup-b", "SETUP-UPPER", "setup-c", "setup-new", "mysetup"}) {
    copy_program(name);
    sample::write_file(dir_ / name, own_bytes + "an older build");
  }
  ASSERT_EQ(platform::run_shell("chmod 750 " + platform::quote_for_shell(dir_ / "setup-b")), 0);
  // Not programs of this kind: a Windows program, the mod's own files, a script.
  sample::write_file(dir_ / "setup-other.exe", "MZ\x90\x00 a Windows program");
  sample::write_file(dir_ / "setup-mymod.tp2", "BACKUP ~b~");
  sample::write_file(dir_ / "setup-run.sh", "#!/bin/sh\necho hi\n");
  ASSERT_EQ(platform::run_shell("cd " + platform::quote_for_shell(dir_.path) +
                                " && chmod 755 setup-other.exe setup-run.sh"),
            0);
  for (const std::string name :
       {"setup-b", "SETUP-UPPER", "mysetup", "setup-other.exe", "setup-mymod.tp2", "setup-run.sh"})
    set_time(name, "setup-a", -3600);
  set_time("setup-c", "setup-a", -30);  // within the margin
  set_time("setup-new", "setup-a", 3600);
  std::map<std::string, std::string> before;
  for (const auto& e : listing())
    if (!util::is_directory(platform::disk(), dir_ / e)) before[e] = read_text(dir_ / e);

  run_result r = run("setup-a", {}, "\n");
  EXPECT_NE(r.out.find("(Updated 2 other Setup files to this version of Orvan)\n"),
            std::string::npos)
      << r.out;
  std::string log = read_text_output(dir_ / "SETUP-A.DEBUG");
  EXPECT_NE(log.find("\tUpdated [setup-b]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tUpdated [SETUP-UPPER]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[setup-c] file time = "), std::string::npos) << log;
  EXPECT_EQ(log.find("[setup-other.exe] file time"), std::string::npos) << log;

  for (const auto& [name, bytes] : before) {
    bool updated = name == "setup-b" || name == "SETUP-UPPER";
    EXPECT_TRUE(read_text(dir_ / name) == (updated ? own_bytes : bytes)) << name;
  }
  // The permissions are kept, and nothing else is left in the directory.
  auto st = std::filesystem::status(dir_ / "setup-b");
  EXPECT_EQ(st.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all |
                                                                std::filesystem::perms::group_read |
                                                                std::filesystem::perms::group_exec);
  for (const auto& e : listing())
    EXPECT_TRUE(util::is_directory(platform::disk(), dir_ / e) || before.count(e) ||
                e == "SETUP-A.DEBUG" || e.rfind(".std", 0) == 0)
        << e;
  for (const auto& e : listing()) EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;
}

// The Windows rule: every entry whose name matches setup-.*exe from its first character, in
// any letter case, and is more than a minute older than the running program, gets its bytes.
TEST_F(SetupProgram, OlderSetupExeFilesAreUpdatedByTheWindowsRule) {
  if (!platform::windows) GTEST_SKIP() << "on POSIX systems the POSIX rule applies";
  std::string own = copy_program("setup-a");
  const std::string own_bytes = read_text(own);
  struct entry {
    const char* name;
    int age;  // seconds older than the running program
    bool updated;
  } entries[] = {
      {"setup-b.exe", 3600, true},     {"SETUP-UPPER.EXE", 3600, true},
      {"setup-c.exe.bak", 3600, true}, {"setup-near.exe", 30, false},
      {"setup-new.exe", -3600, false}, {"setup-mymod.tp2", 3600, false},
      {"mysetup-x.exe", 3600, false},
  };
  for (const entry& e : entries) {
    sample::write_file(dir_ / e.name, std::string("an older file named ") + e.name);
    set_time(e.name, program_name("setup-a"), -e.age);
  }
  run_result r = run("setup-a", {}, "\n");
  EXPECT_NE(r.out.find("(Updated 3 other Setup files to this version of Orvan)\n"),
            std::string::npos)
      << r.out;
  std::string log = testing_support::read_text_file(dir_ / "SETUP-A.DEBUG");
  for (const entry& e : entries) {
    EXPECT_EQ(read_text(dir_ / e.name),
              e.updated ? own_bytes : std::string("an older file named ") + e.name)
        << e.name;
    EXPECT_EQ(log.find("\tUpdated [" + std::string(e.name) + "]\n") != std::string::npos, e.updated)
        << e.name << "\n"
        << log;
  }
}

}  // namespace
}  // namespace orvan::driver_test
