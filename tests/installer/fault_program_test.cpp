// The installer when the disk is not as it left it, as a user meets it with the built
// program on a generated game: a list file of a backup set naming a path outside the game,
// a backup copy missing or cut short, a script of an installed component that no longer
// parses at uninstall time. The game's files end
// restored or left with a message naming the file, and the install log records only what is on
// disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/run.hpp"
#include "driver/support.hpp"
#include "installer/tp_log.hpp"

namespace orvan::installer_test {
namespace {

using driver_test::read_text;

// The three comment lines every log starts with.
const std::string log_header = [] {
  orvan::run r;
  return tp::install_log_text(r, {});
}();

// A game with one item in override and a mod whose component A overwrites it and adds a
// second item, and whose component B adds a text.
struct faulty_game {
  sample::temp_dir dir;

  faulty_game() {
    sample::game_desc g;
    g.dialog = {sample::text("zero")};
    g.resources = {{"ORIG", "ITM", "original item", sample::in_override{}}};
    sample::write_game(g, dir.path);
    sample::make_directories(dir / "mymod/backup");
    sample::write_file(dir / "mymod/a.itm", "A's item");
    sample::write_file(dir / "mymod/b.txt", "B's text");
    sample::write_file(dir / "mymod.tp2",
                       "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
                       "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/ORIG.ITM~ ~mymod/a.itm~ "
                       "~override/new.itm~\n"
                       "BEGIN ~B~ COPY ~mymod/b.txt~ ~override/b.txt~\n");
  }
  std::string read(const std::string& path) const { return read_text(dir / path); }
  // A file the program writes in text mode (the logs, D, TRA and BAF files).
  std::string text(const std::string& path) const {
    return driver_test::read_text_output(dir / path);
  }
  driver_test::run_result run(const std::string& input) const {
    driver_test::run_options o;
    o.args = {"mymod.tp2"};
    o.input = input;
    return driver_test::run_program(dir, o);
  }
};

// A list file that names files outside the game (by an absolute path and through "..")
// leaves them as they are, says so naming each, and restores the component's own files; the
// component stays installed, with its set.
TEST(InstallerFaults, ListFileNamingPathsOutsideTheGame) {
  faulty_game m;
  sample::temp_dir outside;
  sample::write_file(outside / "victim.txt", "not the game's");
  driver_test::run_result r = m.run("y\nn\n");
  ASSERT_EQ(m.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n") << r.out;
  const std::string list = m.dir / "mymod/backup/0/UNINSTALL.0";
  const std::string relative =
      "../" + std::filesystem::path(outside.path).filename().string() + "/victim.txt";
  sample::write_file(list, read_text(list) + outside.path + "/victim.txt\n" + relative + "\n");

  r = m.run("u\nn\n");
  EXPECT_EQ(read_text(outside / "victim.txt"), "not the game's");
  for (const std::string& name : {outside.path + "/victim.txt", relative})
    EXPECT_NE(r.out.find("[" + name + "] cannot be put back: it lies outside the game directory"),
              std::string::npos)
        << r.out;
  EXPECT_EQ(m.read("override/ORIG.ITM"), "original item");
  EXPECT_FALSE(platform::exists(m.dir / "override/new.itm"));
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n");
  EXPECT_NE(r.out.find("\nFAILED TO REMOVE [A]\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SUCCESSFULLY REMOVED"), std::string::npos) << r.out;
}

// A backup copy that is missing or cut short, a list that is missing, a BACKUP directory
// moved away, at uninstall time: each file that cannot be put back keeps the mod's bytes and
// the message names it and why, the others are put back, and the component stays installed
// with what there is of its set, never reported as removed.
TEST(InstallerFaults, DamagedBackupSetAtUninstall) {
  const struct {
    const char* what;
    void (*damage)(const std::string& dir);
    const char* message;
    bool others_put_back;  // the file the component created is deleted
  } cases[] = {
      {"copy missing",
       [](const std::string& dir) { std::filesystem::remove(dir + "/mymod/backup/0/ORIG.ITM"); },
       "ERROR: [override/ORIG.ITM] cannot be put back: its backup copy "
       "[mymod/backup/0/ORIG.ITM] is missing; it is left as it is\n",
       true},
      {"copy cut short",
       [](const std::string& dir) {
         sample::write_file(dir + "/mymod/backup/0/ORIG.ITM", "original");
       },
       "ERROR: [override/ORIG.ITM] cannot be put back: its backup copy "
       "[mymod/backup/0/ORIG.ITM] has 8 bytes where 13 were backed up; it is left as it is\n",
       true},
      {"list missing",
       [](const std::string& dir) { std::filesystem::remove(dir + "/mymod/backup/0/UNINSTALL.0"); },
       "the list [mymod/backup/0/UNINSTALL.0] of its backup set is missing, so none of its "
       "files can be put back; the component stays installed",
       false},
      {"BACKUP directory moved",
       [](const std::string& dir) {
         std::filesystem::rename(dir + "/mymod/backup", dir + "/mymod/elsewhere");
       },
       "the list [mymod/backup/0/UNINSTALL.0] of its backup set is missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    faulty_game m;
    driver_test::run_result r = m.run("y\nn\n");
    ASSERT_EQ(m.read("mymod/backup/0/ORIG.ITM"), "original item") << r.out;
    c.damage(m.dir.path);

    r = m.run("u\nn\n");
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error Uninstalling [mymod.tp2] component 0:"), std::string::npos);
    EXPECT_EQ(m.read("override/ORIG.ITM"), "A's item");
    EXPECT_EQ(platform::exists(m.dir / "override/new.itm"), !c.others_put_back);
    EXPECT_EQ(m.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n");
    EXPECT_EQ(r.out.find("SUCCESSFULLY REMOVED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nFAILED TO REMOVE [A]\n"), std::string::npos) << r.out;
    if (c.others_put_back) {
      EXPECT_NE(m.read("mymod/backup/0/UNINSTALL.0"), "");  // the set is kept
    }
  }
}

// The script of an installed component that no longer parses: uninstalling an older one
// stops with the "too old" messages, and no file and no log line changes.
TEST(InstallerFaults, ScriptThatNoLongerParsesAtUninstall) {
  faulty_game m;
  driver_test::run_result r = m.run("y\ny\n");
  const std::string installed = log_header + "~mymod.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n";
  ASSERT_EQ(m.text("Orvan.log"), installed) << r.out;
  // A second script, installed after, whose file is then damaged.
  sample::write_file(m.dir / "other.tp2",
                     "BACKUP ~mymod/backup2~ AUTHOR ~me~\n"
                     "BEGIN ~C~ COPY ~mymod/b.txt~ ~override/c.txt~\n");
  sample::make_directories(m.dir / "mymod/backup2");
  driver_test::run_options o;
  o.args = {"other.tp2"};
  o.input = "y\n";
  driver_test::run_program(m.dir, o);
  const std::string all = installed + "~other.tp2~ #0 #0\n";
  ASSERT_EQ(m.text("Orvan.log"), all);
  sample::write_file(m.dir / "other.tp2", "BACKUP ~mymod/backup2~ AUTHOR\n");

  r = m.run("u\nn\n");
  EXPECT_NE(r.out.find("ERROR: This Mod is too old (or too new) to uninstall that component for "
                       "you.\nUpgrade to the newest versions of this mod and that one and try "
                       "again.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(m.read("override/ORIG.ITM"), "A's item");
  EXPECT_EQ(m.read("override/new.itm"), "A's item");
  EXPECT_EQ(m.read("override/b.txt"), "B's text");
  EXPECT_EQ(m.read("override/c.txt"), "B's text");
  EXPECT_EQ(m.text("Orvan.log"), all);
}

}  // namespace
}  // namespace orvan::installer_test
