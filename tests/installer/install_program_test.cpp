// The installer as a user runs it: the built program in a generated game directory, TP2
// scripts beside it, answers on standard input; the game's files and Orvan.log are checked
// after each run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/run.hpp"
#include "driver/support.hpp"
#include "game/sample_support.hpp"
#include "game/tlk.hpp"
#include "installer/crash_support.hpp"

namespace orvan::installer_test {
namespace {

using driver_test::count;
using driver_test::read_text;
using driver_test::run_options;
using driver_test::run_result;

const std::string log_header =
    "// Log of Currently Installed Orvan Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number\n";

const std::string original_item = std::string("ITM V1  \x01\x00\xff original", 21);

// A game with one item in override, a mod directory with its files and backup directory.
struct mod_game {
  sample::temp_dir dir;

  mod_game() {
    sample::game_desc g;
    g.dialog = {sample::text("zero"), sample::text("one")};
    g.resources = {{"ORIG", "ITM", original_item, sample::in_override{}},
                   {"ORIG2", "ITM", "second " + original_item, sample::in_override{}}};
    sample::write_game(g, dir.path);
    sample::make_directories(dir / "mymod/backup");
    file("mymod/a.itm", "A's item");
    file("mymod/b.itm", "B's item");
    file("mymod/c.txt", "C's text");
  }

  void file(const std::string& path, const std::string& bytes) const {
    sample::write_file(dir / path, bytes);
  }
  std::string read(const std::string& path) const { return read_text(dir / path); }
  // A file the program writes in text mode (the logs, D, TRA and BAF files).
  std::string text(const std::string& path) const {
    return driver_test::read_text_output(dir / path);
  }
  bool exists(const std::string& path) const { return platform::exists(dir / path); }

  run_result run(const std::vector<std::string>& args, const std::string& input,
                 std::vector<std::string> env = {}) const {
    run_options o;
    o.args = args;
    o.input = input;
    o.env = std::move(env);
    return driver_test::run_program(dir, o);
  }
  run_result install(const std::string& tp2, const std::string& input) const {
    return run({tp2}, input);
  }

  // Every file of the game directory with its bytes, leaving out the mod's own directory,
  // the install log, the captured streams and temporary files a killed run left behind.
  std::map<std::string, std::string> game_files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
      if (!e.is_regular_file()) continue;
      std::string rel = std::filesystem::relative(e.path(), dir.path).generic_string();
      std::string name = e.path().filename().string();
      if (rel.rfind("mymod/", 0) == 0 || rel == "Orvan.log" || name[0] == '.') continue;
      files[rel] = sample::read_file(e.path().string());
    }
    return files;
  }
};

// A copies a new item and overwrites the game's item; B overwrites both again; C adds a text.
const char* const abc_tp2 =
    "BACKUP ~mymod/backup~ AUTHOR ~modder@example.org~\n"
    "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/a.itm~ ~mymod/a.itm~ ~override/orig.itm~\n"
    "BEGIN ~B~ COPY ~mymod/b.itm~ ~override/a.itm~ ~mymod/b.itm~ ~override/ORIG.ITM~\n"
    "BEGIN ~C~ COPY ~mymod/c.txt~ ~override/c.txt~\n";

TEST(Installer, InstallUninstallOlderAndNewestAndReinstall) {
  mod_game m;
  m.file("mymod.tp2", abc_tp2);
  auto before = m.game_files();

  run_result r = m.install("mymod.tp2", "y\ny\ny\n");
  EXPECT_EQ(m.text("Orvan.log"),
            log_header + "~mymod.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n~mymod.tp2~ #0 #2\n");
  EXPECT_EQ(m.read("override/a.itm"), "B's item");
  EXPECT_EQ(m.read("override/ORIG.ITM"), "B's item");
  EXPECT_EQ(m.read("override/c.txt"), "C's text");
  // The success messages come at the very end, newest first.
  std::string tail =
      "\nSUCCESSFULLY INSTALLED [C]\n\nSUCCESSFULLY INSTALLED [B]\n"
      "\nSUCCESSFULLY INSTALLED [A]\n\nPress ENTER to exit.\n";
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail) << r.out;
  auto installed = m.game_files();

  // Uninstalling A removes C and B for the time being, then installs them again.
  r = m.install("mymod.tp2", "u\nn\nn\n");
  EXPECT_NE(r.out.find("\n\nSUCCESSFULLY REMOVED [A]\n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("We must temporarily uninstall [mymod.tp2] component 2"),
            r.out.find("We must temporarily uninstall [mymod.tp2] component 1"));
  EXPECT_NE(r.out.find("\nRe-Installing [mymod.tp2] component 1\n"), std::string::npos);
  EXPECT_EQ(m.text("Orvan.log"), log_header +
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #0\n"
                                     "~mymod.tp2~ #0 #1\n~mymod.tp2~ #0 #2\n");
  // B's files again, over the game's original item: as after installing B and C alone.
  EXPECT_EQ(m.read("override/a.itm"), "B's item");
  EXPECT_EQ(m.read("override/ORIG.ITM"), "B's item");
  EXPECT_EQ(m.read("override/c.txt"), "C's text");

  // The newest component is removed alone; A's comment line is gone from the next log.
  r = m.install("mymod.tp2", "n\nn\nu\n");
  EXPECT_EQ(count(r.out, "We must temporarily uninstall"), 0u) << r.out;
  EXPECT_EQ(count(r.out, "Re-Installing"), 0u) << r.out;
  EXPECT_EQ(m.text("Orvan.log"), log_header +
                                     "~mymod.tp2~ #0 #1\n"
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #2\n");
  EXPECT_FALSE(m.exists("override/c.txt"));

  // Removing B restores every game file byte for byte.
  r = m.install("mymod.tp2", "n\nu\nn\n");
  EXPECT_EQ(m.game_files(), before) << r.out;
  EXPECT_EQ(m.text("Orvan.log"), log_header + "// Recently Uninstalled: ~mymod.tp2~ #0 #1\n");
  EXPECT_FALSE(m.exists("mymod/backup/1/UNINSTALL.1"));

  // Installing all three again gives the same files as the first time.
  m.install("mymod.tp2", "y\ny\ny\n");
  EXPECT_EQ(m.game_files(), installed);
}

// A component removed for the time being and then uninstalled by the user is not installed
// again at the end.
TEST(Installer, UninstallingATemporarilyRemovedComponentKeepsItOut) {
  mod_game m;
  m.file("mymod.tp2", abc_tp2);
  m.install("mymod.tp2", "y\ny\ny\n");
  run_result r = m.install("mymod.tp2", "u\nu\nn\n");
  EXPECT_NE(r.out.find("uninstall: mymod.tp2 1 already temporarily uninstalled\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "\nRe-Installing ["), 1u);
  EXPECT_EQ(m.text("Orvan.log"), log_header +
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #0\n"
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #1\n"
                                     "~mymod.tp2~ #0 #2\n");
  EXPECT_FALSE(m.exists("override/a.itm"));
  EXPECT_EQ(m.read("override/orig.itm"), original_item);
  EXPECT_EQ(m.read("override/c.txt"), "C's text");
}

TEST(Installer, ReinstallAnswerRemovesTheOldInstallationFirst) {
  mod_game m;
  m.file("mymod.tp2", abc_tp2);
  m.install("mymod.tp2", "y\nn\nn\n");
  m.file("mymod/a.itm", "A's item, version 2");
  run_result r = m.install("mymod.tp2", "r\nn\nn\n");
  EXPECT_NE(r.out.find("\nInstall Component [A]\n[R]e-Install, [N]o Change or [U]ninstall or "
                       "[Q]uit? \nRemoving old installation of [A] first ...\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nSUCCESSFULLY REMOVED OLD [A]\n\n"), std::string::npos);
  EXPECT_EQ(m.read("override/a.itm"), "A's item, version 2");
  EXPECT_EQ(m.text("Orvan.log"), log_header +
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #0\n"
                                     "~mymod.tp2~ #0 #0\n");
  // The copy kept for uninstalling is still the game's original, not the first version.
  m.install("mymod.tp2", "u\nn\nn\n");
  EXPECT_EQ(m.read("override/orig.itm"), original_item);
  EXPECT_FALSE(m.exists("override/a.itm"));
}

// D writes over the game's item, adds a file, then fails: both are put back, nothing is
// logged, and the question comes again.
const char* const failing_tp2 =
    "BACKUP ~mymod/backup~ AUTHOR ~modder@example.org~\n"
    "BEGIN ~D~ COPY ~mymod/a.itm~ ~override/orig.itm~ ~mymod/c.txt~ ~override/new.txt~\n"
    "  FAIL ~boom~\n"
    "BEGIN ~E~ COPY ~mymod/c.txt~ ~override/c.txt~\n";

TEST(Installer, FailingComponentIsRolledBack) {
  mod_game m;
  m.file("mymod.tp2", failing_tp2);
  auto before = m.game_files();
  run_result r = m.install("mymod.tp2", "y\nn\nn\n");
  EXPECT_EQ(m.game_files(), before) << r.out;
  EXPECT_NE(r.out.find("\nERROR Installing [D], rolling back to previous state\n"
                       "Will uninstall 2 files for [mymod.tp2] component 0.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ERROR: boom\nPLEASE email the file  to modder@example.org\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "\nInstall Component [D]\n"), 2u) << r.out;
  EXPECT_NE(r.out.find("\nSkipping [D]\n"), std::string::npos);
  EXPECT_EQ(m.text("Orvan.log"), log_header);

  // With --yes the failing component is skipped, the other installed.
  r = m.run({"--yes", "mymod.tp2"}, "");
  EXPECT_NE(r.out.find("Automatically Skipping [D] because of error.\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "\nInstalling [D]\n"), 1u);
  EXPECT_EQ(m.read("override/orig.itm"), original_item);
  EXPECT_EQ(m.read("override/c.txt"), "C's text");
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #1\n");
}

// The new strings of a component that fails are not added to DIALOG.TLK; their numbers go
// to the next component.
TEST(Installer, FailingComponentAddsNoStrings) {
  mod_game m;
  m.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~D~ COPY ~mymod/a.itm~ ~override/x.itm~ SAY 0 ~Dropped text~ FAIL ~boom~\n"
         "BEGIN ~E~ COPY ~mymod/b.itm~ ~override/y.itm~ SAY 0 ~Kept text~\n");
  run_result r = m.run({"--tlkout", "out.tlk", "mymod.tp2"}, "y\nn\ny\n");
  tlk::tlk_table written;
  orvan::run quiet;
  testing_support::console_of(
      [&] { written = tlk::load_tlk(quiet, "out.tlk", m.read("out.tlk")); });
  ASSERT_EQ(written.size(), 3u) << r.out;
  EXPECT_EQ(written[2].text, "Kept text");
  EXPECT_EQ(util::read_int(m.read("override/y.itm"), 0), 2);
  EXPECT_FALSE(m.exists("override/x.itm"));
}

TEST(Installer, YesAndUninstallOptions) {
  mod_game m;
  m.file("mymod.tp2", abc_tp2);
  auto before = m.game_files();
  m.install("mymod.tp2", "y\nn\nn\n");
  // --yes installs every component, removing an installed one first.
  run_result r = m.run({"--yes", "mymod.tp2"}, "");
  EXPECT_EQ(count(r.out, "Install Component"), 0u) << r.out;
  EXPECT_NE(r.out.find("\nRemoving old installation of [A] first ...\n"), std::string::npos);
  EXPECT_EQ(m.text("Orvan.log"), log_header +
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #0\n"
                                     "~mymod.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n~mymod.tp2~ #0 #2\n");
  // --uninstall removes them all (newest last, each alone) and asks nothing.
  r = m.run({"--uninstall", "mymod.tp2"}, "");
  EXPECT_EQ(count(r.out, "Install Component"), 0u) << r.out;
  EXPECT_EQ(count(r.out, "SUCCESSFULLY REMOVED ["), 3u) << r.out;
  EXPECT_EQ(m.game_files(), before);
  // With nothing installed, --uninstall skips every component without a message.
  r = m.run({"--uninstall", "mymod.tp2"}, "");
  EXPECT_EQ(count(r.out, "Removing"), 0u) << r.out;
  EXPECT_EQ(count(r.out, "Skipping"), 0u) << r.out;
}

std::string five_components(const std::string& flags) {
  std::string t = "BACKUP ~mymod/backup~ AUTHOR ~me~ " + flags + "\n";
  for (int k = 0; k < 5; ++k)
    t += "BEGIN ~K" + std::to_string(k) + "~ COPY ~mymod/c.txt~ ~override/k" + std::to_string(k) +
         ".txt~\n";
  return t;
}

TEST(Installer, HighLevelMenu) {
  const std::string not_yet =
      "\nWhat should be done with all components that are NOT YET installed?\n"
      "[I]nstall them, [S]kip them, [A]sk about each one? ";
  const std::string already =
      "\nWhat should be done with all components that are ALREADY installed?\n"
      "[R]e-install them, [U]ninstall them, [S]kip them, [A]sk about each one? ";
  mod_game m;
  m.file("five.tp2", five_components(""));
  // Answers are whole lines, without the blanks around them: "all" and "ia" ask again;
  // " i " installs everything.
  run_result r = m.install("five.tp2", "all\nia\n i \n");
  EXPECT_NE(r.out.find("\nThis mod has 5 distinct optional components.\nTo save time, you can "
                       "choose what to do with them at a high level rather\nthan being asked "
                       "about each one.\n" +
                       not_yet + not_yet + not_yet + "\nInstalling [K0]\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "Install Component"), 0u);
  EXPECT_EQ(count(m.text("Orvan.log"), "~five.tp2~"), 5u);

  // Only the question about installed components, when all are installed; "u" removes them.
  r = m.install("five.tp2", "u\n");
  EXPECT_EQ(count(r.out, "NOT YET"), 0u) << r.out;
  EXPECT_EQ(count(r.out, already), 1u) << r.out;
  EXPECT_EQ(count(r.out, "SUCCESSFULLY REMOVED ["), 5u);

  // "a" asks about each one; "s" skips.
  r = m.install("five.tp2", "a\ny\nn\nq\n");
  EXPECT_EQ(count(r.out, "Install Component"), 3u) << r.out;
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~five.tp2~ #0 #0\n");
  r = m.install("five.tp2", "s\ns\n");
  EXPECT_EQ(count(r.out, not_yet), 1u);
  EXPECT_EQ(count(r.out, already), 1u);
  EXPECT_EQ(count(r.out, "Install Component"), 0u);

  // The end of input at the menu skips the components it asks about; nothing loops.
  m.file("again.tp2", five_components(""));
  r = m.install("again.tp2", "");
  EXPECT_EQ(count(r.out, not_yet), 1u) << r.out;
  EXPECT_EQ(count(r.out, "Install Component"), 0u) << r.out;
  EXPECT_EQ(count(r.out, "Installing ["), 0u) << r.out;
  EXPECT_EQ(count(m.text("Orvan.log"), "again.tp2"), 0u);

  // No menu with ASK_EVERY_COMPONENT, or with four components.
  m.file("every.tp2", five_components("ASK_EVERY_COMPONENT"));
  r = m.install("every.tp2", "q\n");
  EXPECT_EQ(count(r.out, "distinct optional"), 0u) << r.out;
  m.file("four.tp2", "BACKUP ~mymod/backup~ AUTHOR ~me~ BEGIN ~1~ BEGIN ~2~ BEGIN ~3~ BEGIN ~4~\n");
  r = m.install("four.tp2", "q\n");
  EXPECT_EQ(count(r.out, "distinct optional"), 0u) << r.out;
}

TEST(Installer, QuitAndTheEndOfInput) {
  mod_game m;
  m.file("mymod.tp2", abc_tp2);
  // "q" skips the remaining components; the log is still written.
  run_result r = m.install("mymod.tp2", "y\nq\n");
  EXPECT_EQ(count(r.out, "Install Component"), 2u) << r.out;
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n");
  // Without any input the first question quits: nothing is installed and nothing loops.
  r = m.install("mymod.tp2", "");
  EXPECT_EQ(count(r.out, "Install Component"), 1u) << r.out;
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n");
  // An answer that is not one of the letters asks again; blanks around one do not count.
  r = m.install("mymod.tp2", "x\nyes\n\t n \n");
  EXPECT_EQ(count(r.out, "\nInstall Component [A]\n"), 3u) << r.out;
  EXPECT_NE(r.out.find("\nSkipping [A]\n"), std::string::npos) << r.out;
}

TEST(Installer, Languages) {
  mod_game m;
  m.file("mymod/en.tra", "@1 = ~Alpha~ @2 = ~Beta~");
  m.file("mymod/de.tra", "@1 = ~Erstens~ @2 = ~Zweitens~");
  const std::string body = "BEGIN @1 COPY ~mymod/a.itm~ ~override/a.itm~\nBEGIN @2\n";
  m.file("two.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "LANGUAGE ~English~ ~en~ ~mymod/en.tra~\n"
         "LANGUAGE ~Deutsch~ ~de~ ~mymod/de.tra~\n" +
             body);
  // The language question, answered or not, and --language instead of it.
  struct row {
    std::vector<std::string> options;
    std::string input;
    int exit_code;
    std::size_t questions;  // times the language question is shown
    std::string message;    // printed once (the chosen language, or the error)
    std::string log;        // the entries logged
  };
  const std::vector<row> rows = {
      // Anything but a listed number asks again; blanks around a number do not count.
      {{}, "2\nx\n-1\n\t1 \ny\nn\n", 0, 4, "Using Language [Deutsch]\n", "~two.tp2~ #1 #0\n"},
      // The end of input ends the run with one error line; nothing changes.
      {{},
       "",
       1,
       1,
       "\nERROR: standard input ended before a language was chosen (use --language N)\n",
       ""},
      {{"--language", "0"}, "y\nn\n", 0, 0, "Using Language [English]\n", "~two.tp2~ #0 #0\n"},
      // With --yes nothing at all is read.
      {{"--language", "1", "--yes"},
       "",
       0,
       0,
       "Using Language [Deutsch]\n",
       "~two.tp2~ #1 #0\n~two.tp2~ #1 #1\n"},
      {{"--language", "2", "--yes"},
       "",
       1,
       0,
       "\nERROR: [two.tp2] has no language 2: its languages are 0 to 1\n",
       ""},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.input + (c.options.empty() ? "" : c.options[1]));
    mod_game g;
    g.file("mymod/en.tra", "@1 = ~Alpha~ @2 = ~Beta~");
    g.file("mymod/de.tra", "@1 = ~Erstens~ @2 = ~Zweitens~");
    g.file("two.tp2", m.read("two.tp2"));
    std::vector<std::string> args = {"two.tp2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    run_result r = g.run(args, c.input);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(count(r.out, "\nChoose your language:\n 0 [English]\n 1 [Deutsch]\n"), c.questions)
        << r.out;
    EXPECT_EQ(count(r.out, c.message), 1u) << r.out;
    EXPECT_EQ(count(r.out, "ERROR"), c.exit_code == 0 ? 0u : 1u) << r.out;
    EXPECT_EQ(g.text("Orvan.log"), c.log.empty() ? "" : log_header + c.log);
  }
  run_result r = m.install("two.tp2", "1\ny\nn\n");
  EXPECT_NE(r.out.find("\nInstall Component [Erstens]\n"), std::string::npos);
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~two.tp2~ #1 #0\n");

  // One language is used without a question and recorded as 0.
  m.file("one.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\nLANGUAGE ~English~ ~en~ ~mymod/en.tra~\n" + body);
  r = m.install("one.tp2", "n\ny\n");
  EXPECT_EQ(count(r.out, "Choose your language"), 0u) << r.out;
  EXPECT_NE(r.out.find("Using Language [English]\n"), std::string::npos);
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~two.tp2~ #1 #0\n~one.tp2~ #0 #1\n");

  // Without a language a translated name has no translation: the run ends, the log stays.
  m.file("none.tp2", "BACKUP ~mymod/backup~ AUTHOR ~me~\nBEGIN ~Plain~\n" + body);
  r = m.install("none.tp2", "n\ny\n");
  EXPECT_NE(r.out.find("\nSkipping [Plain]\nERROR: No translation provided for @1\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(m.text("Orvan.log"), log_header + "~two.tp2~ #1 #0\n~one.tp2~ #0 #1\n");
}

TEST(Installer, SameFileNamesKeepTheirOwnCopies) {
  mod_game m;
  m.file("override/same.txt", "override's own");
  m.file("data/same.txt", "data's own");
  m.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~S~ COPY ~mymod/a.itm~ ~override/same.txt~ ~mymod/b.itm~ ~data/same.txt~\n"
         "  ~mymod/c.txt~ ~new/same.txt~\n");
  sample::make_directories(m.dir / "new");
  auto before = m.game_files();
  m.install("mymod.tp2", "y\n");
  EXPECT_EQ(m.read("data/same.txt"), "B's item");
  m.install("mymod.tp2", "u\n");
  EXPECT_EQ(m.game_files(), before);
}

TEST(Installer, BadInput) {
  mod_game m;
  // A script that does not parse names its position and installs nothing.
  m.file("bad.tp2", "BACKUP ~mymod/backup~ AUTHOR ~me~\nBEGIN ~A~ COPY ~mymod/a.itm~\n");
  run_result r = m.install("bad.tp2", "y\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\n[bad.tp2] PARSE ERROR at line 2, end of file\n\texpected destination of "
                       "mymod/a.itm\nERROR: parsing [bad.tp2]: syntax error\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(driver_test::count(r.out, "ERROR"), 2u) << r.out;
  EXPECT_FALSE(m.exists("Orvan.log"));

  // A log that does not parse is reported with its position and is never written over;
  // nothing is installed or removed, and the run says how to go on.
  m.file("mymod.tp2", abc_tp2);
  const std::string damaged = log_header + "~mymod.tp2~ #0 #0\n~other.tp2~ #0\n";
  m.file("Orvan.log", damaged);
  auto before = m.game_files();
  r = m.install("mymod.tp2", "n\nn\ny\n");
  EXPECT_NE(r.out.find("\n[Orvan.log] PARSE ERROR at line 5, end of file\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("WARNING: parsing log [Orvan.log]: syntax error\n"), std::string::npos);
  EXPECT_NE(r.out.find("ERROR: [Orvan.log] exists but cannot be read, so nothing is installed "
                       "or removed and it is kept as it is. Mend the line it names"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "Install Component"), 0u) << r.out;
  EXPECT_EQ(m.game_files(), before);
  EXPECT_FALSE(m.exists("mymod/backup/2/UNINSTALL.2"));
  EXPECT_EQ(m.read("Orvan.log"), damaged);  // byte for byte, as the test wrote it
}

// Each run crashes at its n-th change on disk (through the file-system seam, in a child
// process), for every n up to a run that completes. The next run installs the same
// components: the game's files end as after a clean install, and uninstalling them
// afterwards gives back the original game.
TEST(Installer, InterruptedInstallationIsRecovered) {
  ORVAN_SKIP_ON_WINDOWS("the crash at a planned change is made in a forked child");
  mod_game clean;
  clean.file("mymod.tp2", abc_tp2);
  auto original = clean.game_files();
  clean.install("mymod.tp2", "y\ny\nn\n");
  auto installed = clean.game_files();
  ASSERT_NE(installed, original);

  bool completed = false;
  int recovered = 0;
  for (std::size_t n = 1; !completed && n < 200; ++n) {
    SCOPED_TRACE("crash at change " + std::to_string(n));
    mod_game m;
    m.file("mymod.tp2", abc_tp2);
    std::optional<std::size_t> changes =
        run_with_crash(m.dir.path, {"orvan", "mymod.tp2"}, "y\ny\nn\n", n);
    ASSERT_TRUE(changes.has_value());
    completed = *changes < n;
    run_result r = m.install("mymod.tp2", "y\ny\nn\n");
    EXPECT_EQ(m.game_files(), installed) << r.out;
    // A component the first run had installed (every one once it completed) is on record:
    // the second run re-installs it, and its old entry becomes a comment.
    bool a = r.out.find("Removing old installation of [A]") != std::string::npos;
    bool b = r.out.find("Removing old installation of [B]") != std::string::npos;
    EXPECT_TRUE(!completed || (a && b)) << r.out;
    EXPECT_TRUE(a || !b) << r.out;  // installed in order
    EXPECT_EQ(m.text("Orvan.log"), log_header +
                                       (a ? "// Recently Uninstalled: ~mymod.tp2~ #0 #0\n" : "") +
                                       (b ? "// Recently Uninstalled: ~mymod.tp2~ #0 #1\n" : "") +
                                       "~mymod.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n");
    if (r.out.find("recovering an interrupted installation of [mymod.tp2] component") !=
            std::string::npos ||
        r.out.find("records an installation that was interrupted") != std::string::npos)
      ++recovered;
    m.install("mymod.tp2", "u\nu\nn\n");
    EXPECT_EQ(m.game_files(), original);
  }
  EXPECT_TRUE(completed);
  // Most crash points leave a journal or a backup set that lists files the log does not record.
  EXPECT_GT(recovered, 3);
}

// The same for uninstalling: a run that crashes while it puts files back, then run again,
// still gives back the original game. Each component overwrites two of the game's files.
TEST(Installer, InterruptedUninstallIsCompletedByTheNextRun) {
  ORVAN_SKIP_ON_WINDOWS("the crash at a planned change is made in a forked child");
  bool completed = false;
  for (std::size_t n = 1; !completed && n < 200; ++n) {
    SCOPED_TRACE("crash at change " + std::to_string(n));
    mod_game m;
    m.file("mymod.tp2",
           "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
           "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/orig.itm~ ~mymod/a.itm~ ~override/orig2.itm~\n"
           "BEGIN ~B~ COPY ~mymod/b.itm~ ~override/orig2.itm~ ~mymod/b.itm~ ~override/orig.itm~\n"
           "  ~mymod/c.txt~ ~override/c.txt~\n");
    auto original = m.game_files();
    m.install("mymod.tp2", "y\ny\nn\n");
    std::optional<std::size_t> changes =
        run_with_crash(m.dir.path, {"orvan", "mymod.tp2"}, "u\nu\nn\n", n);
    ASSERT_TRUE(changes.has_value());
    completed = *changes < n;
    // Then the user uninstalls what is still installed: a component removed only for the
    // time being when the run crashed was installed again by the recovery.
    run_result r;
    if (!completed) r = m.run({"mymod.tp2", "--uninstall"}, "");
    EXPECT_EQ(m.game_files(), original) << r.out;
    EXPECT_EQ(count(m.text("Orvan.log"), "\n~mymod.tp2~"), 0u) << m.text("Orvan.log");
  }
  EXPECT_TRUE(completed);
}

// AT_UNINSTALL commands run whenever the component is removed; AT_INTERACTIVE_UNINSTALL ones
// only when the user removes it, not when it is removed for the time being.
TEST(Installer, UninstallCommands) {
  mod_game m;
  m.file("mymod.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
         "BEGIN ~A~ AT_UNINSTALL ~echo a>>ran.txt~ AT_INTERACTIVE_UNINSTALL ~echo ia>>ran.txt~\n"
         "BEGIN ~B~ AT_UNINSTALL ~echo b>>ran.txt~ AT_INTERACTIVE_UNINSTALL ~echo ib>>ran.txt~\n");
  m.install("mymod.tp2", "y\ny\n");
  EXPECT_FALSE(m.exists("ran.txt"));
  m.install("mymod.tp2", "u\nn\n");
  // B is removed for the time being, then A by the user; B comes back at the end.
  EXPECT_EQ(m.text("ran.txt"), "b\na\nia\n");
  EXPECT_EQ(m.text("Orvan.log"), log_header +
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #0\n"
                                     "~mymod.tp2~ #0 #1\n");
}

// UNINSTALL in one mod removes a component of another; the components of that mod installed
// after it come back at the end of the run.
TEST(Installer, UninstallActionRemovesAnotherModsComponent) {
  mod_game m;
  m.file("mymod.tp2", abc_tp2);
  m.file("other.tp2",
         "BACKUP ~mymod/backup2~ AUTHOR ~me~\n"
         "BEGIN ~O~ UNINSTALL ~mymod.tp2~ 0 UNINSTALL ~mymod.tp2~ 2\n");
  sample::make_directories(m.dir / "mymod/backup2");
  m.install("mymod.tp2", "y\ny\nn\n");
  run_result r = m.install("other.tp2", "y\n");
  EXPECT_NE(r.out.find("mymod.tp2 component #2 not present, good.\n"), std::string::npos) << r.out;
  EXPECT_EQ(m.text("Orvan.log"), log_header +
                                     "// Recently Uninstalled: ~mymod.tp2~ #0 #0\n"
                                     "~other.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n");
  EXPECT_EQ(m.read("override/a.itm"), "B's item");
}

}  // namespace
}  // namespace orvan::installer_test

namespace orvan::installer_test {
namespace {

// The bundled game (with its IDS tables, which compiling needs) and a mod whose one component,
// named by its English TRA file's @2, compiles `source`.
struct compiling_mod {
  sample::temp_dir dir;
  sample::game_desc game = sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids");

  compiling_mod(const std::string& source, const std::string& text, const std::string& tra) {
    sample::write_game(game, dir.path);
    sample::make_directories(dir / "mymod/backup");
    sample::write_file(dir / source, text);
    sample::write_file(dir / "mymod/en.tra", tra);
    sample::write_file(dir / "mymod.tp2",
                       "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
                       "LANGUAGE ~English~ ~en~ ~mymod/en.tra~\n"
                       "BEGIN @2 COMPILE ~" +
                           source + "~\n");
  }
  run_result run(const std::string& input) const {
    run_options o;
    o.args = {"mymod.tp2"};
    o.input = input;
    return driver_test::run_program(dir, o);
  }
};

// COMPILE of a BAF script in a component: compiled against the game's IDS tables, its @N
// texts from the chosen language's TRA file, written to override and removed on uninstall.
TEST(Installer, CompiledScriptUsesTheLanguageAndIsUninstalled) {
  compiling_mod m("mymod/guard.baf",
                  "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,@1) END\n",
                  "@1 = ~Stay back!~ @2 = ~Guard script~");
  run_result r = m.run("y\n");
  EXPECT_NE(r.out.find("\nInstall Component [Guard script]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nSUCCESSFULLY INSTALLED [Guard script]\n"), std::string::npos) << r.out;
  std::string bcs = read_text(m.dir / "override/guard.bcs");
  int fresh = static_cast<int>(m.game.dialog.size());
  EXPECT_NE(bcs.find(util::format("\n%d 0 0 0 0\"\" \"\" AC\n", fresh)), std::string::npos)
      << bcs << r.out;
  r = m.run("u\n");
  EXPECT_FALSE(platform::exists(m.dir / "override/guard.bcs")) << r.out;
}

// COMPILE of a D file in a component: the dialogue is saved into override, its text comes
// from the chosen language, and the uninstall removes it again.
TEST(Installer, CompiledDialogueIsInstalledAndUninstalled) {
  compiling_mod m("mymod/newdlg.d",
                  "BEGIN ~NEWDLG~\nIF ~~ THEN BEGIN first SAY @1 IF ~~ THEN EXIT END\n",
                  "@1 = ~Well met.~ @2 = ~A dialogue~");
  run_result r = m.run("y\n");
  EXPECT_NE(r.out.find("\nSUCCESSFULLY INSTALLED [A dialogue]\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_text(m.dir / "override/NEWDLG.DLG").rfind("DLG V1.0", 0), 0u) << r.out;
  r = m.run("u\n");
  EXPECT_FALSE(platform::exists(m.dir / "override/NEWDLG.DLG")) << r.out;
}

}  // namespace
}  // namespace orvan::installer_test
