// Every file the installer overwrites comes back, as a user meets it with the built program
// on a generated game: the lock of the game directory, mods under several spellings of
// their names and mods sharing a backup directory, a re-installation whose removal fails,
// targets outside the game, game files named like a backup set's own records or differing
// only in letter case, a backup directory that cannot be used, a log that cannot be read,
// leftover temporary files, a mod of many components, the string tables written by a plain
// run, and the summary at the end of a run. Killed runs and signals: integrity_process_test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "game/tlk.hpp"
#include "installer/integrity_support.hpp"
#include "support/system.hpp"

namespace orvan::installer_test {
namespace {

// ---- the lock ----

// While another run holds the lock, a run waits a few seconds and then stops, having read
// and written nothing; once the lock is released the next run goes ahead at once.
TEST(Integrity, TheLockOfTheGameDirectory) {
  game_dir g;
  g.file("mymod.tp2", two_components);
  auto before = g.game_files();
  {
    bool busy = false;
    std::string why;
    std::optional<platform::file_lock> held =
        platform::try_lock_file(g.dir + "/Orvan.lock", &busy, &why);
    ASSERT_TRUE(held.has_value()) << why;
    auto started = std::chrono::steady_clock::now();
    run_result r = g.run({"mymod.tp2", "--yes"});
    double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NE(r.out.find("Another installation is running in this game directory ([Orvan.lock] "
                         "is locked): waiting for it to end ..."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("ERROR: another installation is still running in this game directory: "
                         "[Orvan.lock] is locked by it. Nothing was read or changed"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("[dialog.tlk]"), std::string::npos) << r.out;  // not even read
    EXPECT_GE(waited, 4.5);
    EXPECT_EQ(g.game_files(), before);
    EXPECT_FALSE(g.exists("Orvan.log"));
  }
  auto started = std::chrono::steady_clock::now();
  run_result r = g.run({"mymod.tp2", "--yes"});
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 4.0);
  EXPECT_EQ(r.out.find("waiting"), std::string::npos) << r.out;
  EXPECT_EQ(g.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n");
  EXPECT_FALSE(g.exists("Orvan.lock"));  // removed when released
}

// ---- names and owners of backup sets ----

// One mod under other spellings of its name: the installed component is recognised, no
// interrupted installation is seen where there is none, and the uninstall puts its files
// back.
TEST(Integrity, AModUnderOtherSpellingsOfItsName) {
  for (const char* other : {"./mymod.tp2", "MYMOD.TP2", ".//MyMod.tp2"}) {
    SCOPED_TRACE(other);
    game_dir g;
    g.file("mymod.tp2", two_components);
    auto before = g.game_files();
    g.run({"mymod.tp2"}, "y\nn\n");
    run_result r = g.run({other}, "u\ny\n");
    EXPECT_NE(r.out.find("Install Component [A]\n[R]e-Install, [N]o Change or [U]ninstall"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("recovering an interrupted installation"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SUCCESSFULLY REMOVED [A]"), std::string::npos) << r.out;
    EXPECT_EQ(g.read("override/ORIG.ITM"), "the game's item");
    EXPECT_FALSE(g.exists("override/NEW.ITM"));
    r = g.run({"mymod.tp2", "--uninstall"});
    EXPECT_EQ(g.game_files(), before) << r.out;
    EXPECT_EQ(count(g.text("Orvan.log"), "\n~"), 0u) << g.text("Orvan.log");
  }
}

// Two mods with one BACKUP directory: the second one's component of the same number is
// not installed, and the first one's set is never touched; it uninstalls as it should.
TEST(Integrity, TwoModsSharingOneBackupDirectory) {
  game_dir g;
  g.file("first.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~First~ COPY ~mymod/a.itm~ ~override/ORIG.ITM~\n");
  g.file("second.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~Second~ COPY ~mymod/b.itm~ ~override/ORIG.ITM~\n");
  auto before = g.game_files();
  g.run({"first.tp2", "--yes"});
  std::string list = g.read("mymod/backup/0/UNINSTALL.0");
  std::string copy = g.read("mymod/backup/0/ORIG.ITM");
  ASSERT_EQ(copy, "the game's item");
  run_result r = g.run({"second.tp2", "--yes"});
  EXPECT_NE(r.out.find("the backup set [mymod/backup/0] holds the files of [first.tp2] component "
                       "0: it is left as it is, and [second.tp2] component 0 is not installed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(g.read("mymod/backup/0/UNINSTALL.0"), list);
  EXPECT_EQ(g.read("mymod/backup/0/ORIG.ITM"), copy);
  EXPECT_EQ(g.read("override/ORIG.ITM"), "A's item, long enough for a name");
  EXPECT_EQ(g.text("Orvan.log"), log_header + "~first.tp2~ #0 #0\n");
  g.run({"first.tp2", "--uninstall"});
  EXPECT_EQ(g.game_files(), before);
}

// ---- a re-installation whose removal fails ----

// A backup set that still lists files of a component that neither the log nor the journal
// records (here the log lost the line of the second of two components overwriting one
// item, then the first was uninstalled): its copies are of the files as they were at some
// earlier time, so installing the component does not put them back; the set is left as it
// is, and the component is not installed.
TEST(Integrity, ASetNothingRecordsIsLeftAsItIs) {
  game_dir g;
  g.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/ORIG.ITM~\n"
         "BEGIN ~B~ COPY ~mymod/b.itm~ ~override/ORIG.ITM~\n");
  auto before = g.game_files();
  g.run({"mymod.tp2", "--yes"});
  std::string log = g.text("Orvan.log");
  ASSERT_EQ(log, log_header + "~mymod.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n");
  g.file("Orvan.log", log_header + "~mymod.tp2~ #0 #0\n");
  g.run({"mymod.tp2"}, "u\nn\n");
  ASSERT_EQ(g.read("override/ORIG.ITM"), "the game's item");
  const std::string list = g.read("mymod/backup/1/UNINSTALL.1");
  run_result r = g.run({"mymod.tp2"}, "n\ny\nn\n");
  EXPECT_NE(r.out.find("the backup set [mymod/backup/1] still holds the files of an installation "
                       "of [mymod.tp2] component 1 that neither [Orvan.log] nor [Orvan.journal] "
                       "records: it is left as it is"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("recovering an interrupted installation"), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_EQ(g.read("override/ORIG.ITM"), "the game's item");
  EXPECT_EQ(g.read("mymod/backup/1/UNINSTALL.1"), list);
  r = g.run({"mymod.tp2", "--uninstall"});
  EXPECT_EQ(g.game_files(), before) << r.out;
}

TEST(Integrity, AReinstallationWhoseRemovalFailsLeavesTheComponentAsItWas) {
  game_dir g;
  g.file("mymod.tp2", two_components);
  g.run({"mymod.tp2"}, "y\nn\n");
  std::filesystem::remove(g.dir + "/mymod/backup/0/ORIG.ITM");
  std::string list = g.read("mymod/backup/0/UNINSTALL.0");
  std::string record = g.read("mymod/backup/0/UNINSTALL.0.RECORD");
  g.file("mymod/a.itm", "A's item, version 2");
  run_result r = g.run({"mymod.tp2"}, "r\nn\nn\n");
  EXPECT_NE(r.out.find("ERROR: the old installation of [A] could not be removed, so it is not "
                       "installed again; it stays installed as it was"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("SUCCESSFULLY REMOVED"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Installing [A]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFAILED TO INSTALL [A]\n"), std::string::npos) << r.out;
  EXPECT_EQ(g.read("override/ORIG.ITM"), "A's item, long enough for a name");
  EXPECT_EQ(g.read("mymod/backup/0/UNINSTALL.0"), list);
  EXPECT_EQ(g.read("mymod/backup/0/UNINSTALL.0.RECORD"), record);
  EXPECT_EQ(g.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n");
}

// ---- where a component may write ----

// A target outside the game directory fails the component, naming it, before that file is
// written; what the component wrote before is put back. A ".." that stays inside is fine.
TEST(Integrity, WritesOutsideTheGameDirectoryFailTheComponent) {
  for (const char* target : {"ABSOLUTE", "../outside/victim.txt", "..\\outside\\victim.txt",
                             "override/../../outside/victim.txt"}) {
    SCOPED_TRACE(target);
    game_dir g;
    sample::write_file(g.top / "outside/victim.txt", "not the game's");
    std::string t = std::string(target) == "ABSOLUTE" ? g.top / "outside/victim.txt" : target;
    g.file("mymod.tp2",
           "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
           "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/in.itm~ ~mymod/a.itm~ ~" +
               t + "~\n");
    auto before = g.game_files();
    run_result r = g.run({"mymod.tp2", "--yes"});
    EXPECT_NE(r.out.find("[" + t + "] lies outside the game directory: nothing is written there"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("ERROR Installing [A], rolling back to previous state"),
              std::string::npos);
    EXPECT_EQ(read_text(g.top / "outside/victim.txt"), "not the game's");
    EXPECT_EQ(g.game_files(), before);
    EXPECT_EQ(g.text("Orvan.log"), log_header);
  }
  game_dir g;
  g.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~A~ COPY ~mymod/b.itm~ ~override/../inside.txt~\n");
  g.run({"mymod.tp2", "--yes"});
  EXPECT_EQ(g.read("inside.txt"), "B's item");
  g.run({"mymod.tp2", "--uninstall"});
  EXPECT_FALSE(g.exists("inside.txt"));
}

// Neither a backup directory nor a directory a component makes lies outside the game
// directory: the component fails before anything is made.
TEST(Integrity, DirectoriesOutsideTheGameDirectoryFailTheComponent) {
  for (const char* outside : {"ABSOLUTE", "../outside/made", "..\\outside\\made"}) {
    for (bool backup : {true, false}) {
      SCOPED_TRACE(std::string(outside) + (backup ? " as BACKUP" : " in MKDIR"));
      game_dir g;
      sample::make_directories(g.top / "outside");
      std::string d = std::string(outside) == "ABSOLUTE" ? g.top / "outside/made" : outside;
      g.file("mymod.tp2", backup ? "BACKUP ~" + d +
                                       "~ AUTHOR ~me~\n"
                                       "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/ORIG.ITM~\n"
                                 : "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
                                   "BEGIN ~A~ MKDIR ~override/new~ ~" +
                                       d + "~\n");
      auto before = g.game_files();
      run_result r = g.run({"mymod.tp2", "--yes"});
      EXPECT_EQ(r.exit_code, 3) << r.out;
      std::string message = backup ? "the BACKUP directory [" + d +
                                         "] lies outside the game directory: nothing is "
                                         "written there"
                                   : "[" + d +
                                         "] lies outside the game directory: no directory is "
                                         "made there";
      EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
      EXPECT_FALSE(platform::exists(g.top / "outside/made"));
      EXPECT_FALSE(g.exists("override/new"));
      EXPECT_EQ(g.game_files(), before);
      EXPECT_EQ(g.text("Orvan.log"), log_header);
    }
  }
}

// Game files named like a backup set's own records, or like the numbered directories of
// its copies, are backed up without touching the set's records, and come back.
TEST(Integrity, GameFilesNamedLikeTheSetsOwnRecords) {
  game_dir g({{"UNINSTALL", "0", "the game's UNINSTALL.0", sample::in_override{}},
              {"UNINSTALL", "0.RECORD", "the game's record", sample::in_override{}}});
  g.file("override/2", "the game's file named 2");
  g.file("data/ORIG.ITM", "a second ORIG.ITM");
  g.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~A~ COPY ~mymod/b.itm~ ~override/UNINSTALL.0~ ~mymod/b.itm~ "
         "~override/UNINSTALL.0.RECORD~ ~mymod/b.itm~ ~override/2~ ~mymod/b.itm~ "
         "~override/ORIG.ITM~ ~mymod/b.itm~ ~data/ORIG.ITM~\n");
  auto before = g.game_files();
  run_result r = g.run({"mymod.tp2", "--yes"});
  EXPECT_EQ(g.read("override/UNINSTALL.0"), "B's item") << r.out;
  r = g.run({"mymod.tp2", "--uninstall"});
  EXPECT_EQ(g.game_files(), before) << r.out;
}

// Two files whose names differ only in letter case, on a file system that tells them
// apart, are two files: each is backed up under its own record and comes back.
TEST(Integrity, FilesDifferingOnlyInLetterCase) {
  game_dir g;
  // Written as spelt (the program's own writes would take the one that exists).
  for (const auto& [name, text] : {std::pair{"XPLEVEL.2DA", "upper-case table"},
                                   std::pair{"xplevel.2da", "lower-case table"}}) {
    std::FILE* f = std::fopen((g.dir + "/override/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
  if (g.game_files().count("override/xplevel.2da") == 0)
    GTEST_SKIP() << "this file system does not tell letter cases apart";
  g.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/XPLEVEL.2DA~ ~mymod/b.itm~ "
         "~override/xplevel.2da~\n");
  auto before = g.game_files();
  g.run({"mymod.tp2", "--yes"});
  EXPECT_EQ(g.read("override/XPLEVEL.2DA"), "A's item, long enough for a name");
  EXPECT_EQ(g.read("override/xplevel.2da"), "B's item");
  run_result r = g.run({"mymod.tp2", "--uninstall"});
  EXPECT_EQ(g.game_files(), before) << r.out;
}

// A backup directory that cannot be used fails the component before any of its files is
// touched.
TEST(Integrity, ABackupDirectoryThatCannotBeUsed) {
  game_dir g;
  g.file("mymod.tp2",
         "BACKUP ~mymod/nowhere/backup~ AUTHOR ~me~\n"
         "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/ORIG.ITM~\n");
  auto before = g.game_files();
  run_result r = g.run({"mymod.tp2", "--yes"});
  EXPECT_NE(r.out.find("ERROR: cannot start the backup set [mymod/nowhere/backup/0], so nothing "
                       "of component 0 is written"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("SUCCESSFULLY INSTALLED"), std::string::npos);
  EXPECT_EQ(g.game_files(), before);
  EXPECT_EQ(g.text("Orvan.log"), log_header);
}

// A TP2 name that the log could not read back is refused before anything is installed.
TEST(Integrity, ANameTheLogCannotHold) {
  ORVAN_SKIP_ON_WINDOWS("a file name with a double quote, which Windows refuses");
  game_dir g;
  g.file("my~\"mod.tp2", two_components);
  auto before = g.game_files();
  run_result r = g.run({"my~\"mod.tp2", "--yes"});
  EXPECT_NE(r.out.find("cannot be written in [Orvan.log] so that it reads back"), std::string::npos)
      << r.out;
  EXPECT_EQ(g.game_files(), before);
}

// The temporary files of writes that a killed run left behind go with the next run that
// puts files back in their directories; other hidden files stay.
TEST(Integrity, LeftoverTemporaryFilesAreRemoved) {
  game_dir g;
  g.file("mymod.tp2", two_components);
  g.run({"mymod.tp2", "--yes"});
  const std::vector<std::string> leftovers = {"override/.ORIG.ITM.0a1b2c.tmp",
                                              "mymod/backup/0/.ORIG.ITM.abcdef.tmp",
                                              ".Orvan.log.123456.tmp"};
  for (const std::string& f : leftovers) g.file(f, "part of a file");
  g.file("override/.keep", "not a temporary file");
  g.file("override/.x.tmp", "not one either");
  run_result r = g.run({"mymod.tp2", "--uninstall"});
  for (const std::string& f : leftovers) EXPECT_FALSE(g.exists(f)) << f << r.out;
  EXPECT_TRUE(g.exists("override/.keep"));
  EXPECT_TRUE(g.exists("override/.x.tmp"));
}

// ---- many components ----

// The listing of the install log is printed once (and after a rollback), not before every
// component: a mod of n components prints a few times n listing lines, not n * n.
TEST(Integrity, TheLogIsListedOncePerRun) {
  const int n = 200;
  game_dir g;
  std::string tp2 = "BACKUP ~mymod/backup~ AUTHOR ~me~\n";
  for (int k = 0; k < n; ++k)
    tp2 += util::format("BEGIN ~C%d~ COPY ~mymod/b.itm~ ~override/c%d.itm~\n", k, k);
  g.file("mymod.tp2", tp2);
  g.run({"mymod.tp2", "--yes", "--log", "first.log"});
  g.run({"mymod.tp2", "--yes", "--log", "second.log"});
  for (const char* log : {"first.log", "second.log"}) {
    std::string text = g.read(log);
    std::size_t lines = 0;
    for (int k = 0; k < n; ++k)
      lines += count(text, util::format("\nmymod.tp2 0 %d Installed\n", k));
    EXPECT_LE(lines, static_cast<std::size_t>(2 * n)) << log;
  }
  EXPECT_EQ(count(g.text("Orvan.log"), "\n~mymod.tp2~"), static_cast<std::size_t>(n));
}

// ---- the string tables and the summary ----

// A plain run, without --tlkout, writes the string table it loaded; a D or BAF compilation
// whose strings no table output receives says so once.
TEST(Integrity, NewStringsAreWrittenByAPlainRun) {
  game_dir g;
  g.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/NEW.ITM~ SAY 8 ~A brand new name~\n");
  run_result r = g.run({"mymod.tp2", "--yes"});
  std::string item = g.read("override/NEW.ITM");
  ASSERT_GE(item.size(), 12u) << r.out;
  int strref = util::read_int(item, 8);
  EXPECT_EQ(strref, 2);
  r = g.run({"--string", "2"});
  EXPECT_NE(r.out.find("A brand new name"), std::string::npos) << r.out;

  g.file("new.d", "BEGIN ~NEWDLG~\nIF ~~ THEN BEGIN a SAY ~Hello there~ IF ~~ THEN EXIT END\n");
  r = g.run({"--nogame", "--tlkin", "DIALOG.TLK", "new.d"});
  EXPECT_TRUE(g.exists("NEWDLG.DLG")) << r.out;
  EXPECT_EQ(count(r.out,
                  "WARNING: 1 new strings were not written to any string table: --tlkout "
                  "FILE writes DIALOG.TLK with them\n"),
            1u)
      << r.out;
  r = g.run({"--nogame", "--tlkin", "DIALOG.TLK", "new.d", "--tlkout", "out.tlk"});
  EXPECT_EQ(r.out.find("were not written"), std::string::npos) << r.out;
  EXPECT_NE(read_text(g.dir + "/out.tlk").find("Hello there"), std::string::npos);
}

// What became of each component, once each, by name, at the very end of the run.
TEST(Integrity, TheSummaryNamesEachComponentOnce) {
  game_dir g;
  g.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~Removed~ COPY ~mymod/a.itm~ ~override/r.itm~\n"
         "BEGIN ~Installed~ COPY ~mymod/a.itm~ ~override/i.itm~\n"
         "BEGIN ~Skipped~ COPY ~mymod/a.itm~ ~override/s.itm~\n"
         "BEGIN ~Failed~ COPY ~mymod/a.itm~ ~override/f.itm~ FAIL ~no~\n");
  g.run({"mymod.tp2"}, "y\nn\nn\nn\n");
  // Removed, installed, skipped; the failing one is tried twice, then skipped.
  run_result r = g.run({"mymod.tp2"}, "u\ny\nn\ny\nn\n");
  const std::string summary =
      "\nSUCCESSFULLY INSTALLED [Installed]\n"
      "\nREMOVED [Removed]\n"
      "\nSKIPPED [Skipped]\n"
      "\nFAILED TO INSTALL [Failed]\n"
      "\nPress ENTER to exit.\n";
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), summary.size())), summary) << r.out;
}

// The sample mod installed with the plain command and uninstalled by its Setup-mode copy:
// both see the same components, the new strings are readable while it is installed, and the
// game comes back byte for byte (the string table keeps the strings added).
TEST(Integrity, ThePlainCommandAndSetupModeSeeTheSameComponents) {
  sample::temp_dir dir;
  sample::write_game(sample::bundled_game(), dir.path);
  std::map<std::string, std::string> untouched;
  auto game_files = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
      std::string rel = std::filesystem::relative(e.path(), dir.path).generic_string();
      if (!e.is_regular_file() || rel.rfind("roadwarden", 0) == 0 || rel.rfind("Orvan.", 0) == 0 ||
          rel.rfind("setup-", 0) == 0 || rel.rfind("SETUP-", 0) == 0 ||
          e.path().filename().string()[0] == '.')
        continue;
      files[rel] = sample::read_file(e.path().string());
    }
    return files;
  };
  untouched = game_files();
  sample::copy_sample_mod(dir.path);
  std::string setup = dir / driver_test::program_name("setup-roadwarden");
  sample::write_file(setup, sample::read_file(ORVAN_BINARY));
  std::filesystem::permissions(setup, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  run_options o;
  o.args = {"roadwarden.tp2", "--yes"};
  o.input = "0\n";
  run_result r = driver_test::run_program(dir, o);
  EXPECT_EQ(count(r.out, "SUCCESSFULLY INSTALLED ["), 6u) << r.out;
  int name = util::read_int(read_text(dir / "override/rwblade.itm"), 0x0C);
  o.args = {"--string", std::to_string(name)};
  r = driver_test::run_program(dir, o);
  EXPECT_NE(r.out.find("Warden's Blade"), std::string::npos) << r.out;

  o.program = "./" + driver_test::program_name("setup-roadwarden");
  o.args = {"--uninstall"};
  r = driver_test::run_program(dir, o);
  EXPECT_EQ(count(r.out, "SUCCESSFULLY REMOVED ["), 6u) << r.out;
  EXPECT_EQ(r.out.find("recovering an interrupted installation"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Installing ["), std::string::npos) << r.out;
  auto now = game_files();
  ASSERT_EQ(now.size(), untouched.size());
  for (const auto& [path, bytes] : untouched)
    if (util::upper(path) != "DIALOG.TLK") {
      EXPECT_TRUE(now[path] == bytes) << path;
    }
  EXPECT_EQ(count(read_text(dir / "Orvan.log"), "\n~"), 0u) << read_text(dir / "Orvan.log");
}

}  // namespace
}  // namespace orvan::installer_test
