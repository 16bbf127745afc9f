// The installer text the program generates does what it claims once installed: the
// WRITE_BYTE lines of two files turn the first into the second, the STRING_SET lines of two
// string tables give the second table's texts, the TP2 text of --automate installs and
// uninstalls cleanly; and a mod shipped with a copy of the program named after it installs by
// running that copy with no arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "driver/support.hpp"
#include "game/tlk.hpp"
#include "sample_game/items.hpp"

namespace orvan::driver_test {
namespace {

using strings = std::vector<std::string>;

const std::string tp2_header = "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~\n";

// A game directory, the current directory of every run.
struct game_dir {
  temp_dir dir;

  explicit game_dir(const tlk::tlk_table& dialog) {
    sample::game_desc g;
    g.dialog = dialog;
    g.dialog_name = "dialog.tlk";
    sample::write_game(g, dir.path);
    sample::make_directories(dir / "mymod/backup");
  }
  void file(const std::string& path, const std::string& bytes) const {
    sample::write_file(dir / path, bytes);
  }
  std::string read(const std::string& path) const { return read_text(dir / path); }
  // A file the program writes in text mode (the logs, D, TRA and BAF files).
  std::string text(const std::string& path) const { return read_text_output(dir / path); }
  run_result run(strings args, std::string input = "") const {
    return run_program(dir, {std::move(args), std::move(input), "xterm"});
  }
  // Every file of the game with its bytes, leaving out the mod, the log and the captured
  // streams.
  std::map<std::string, std::string> game_files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
      if (!e.is_regular_file()) continue;
      std::string rel = std::filesystem::relative(e.path(), dir.path).generic_string();
      if (rel.rfind("mymod", 0) == 0 || rel == "Orvan.log" || rel[0] == '.') continue;
      files[rel] = sample::read_file(e.path().string());
    }
    return files;
  }
};

TEST(GeneratedTp2, WriteBytesInstalledTurnTheFirstFileIntoTheSecond) {
  game_dir g({sample::text("zero")});
  std::string a = std::string("ITM V1  \x00\x01\x02 plain ~text~ \xff\n", 27);
  std::string b = a;
  b[8] = '\n';
  b[9] = '\0';
  b[12] = '~';
  b[20] = '\xfe';
  b[26] = 'Z';
  g.file("override/thing.itm", a);
  g.file("mymod/thing.itm", b);
  auto before = g.game_files();
  run_result r = g.run({"--nogame", "--cmp-from", "override/thing.itm", "--cmp-to",
                        "mymod/thing.itm", "--textout", "mymod/patch.txt"});
  std::string patch = g.text("mymod/patch.txt");
  EXPECT_EQ(count(patch, "WRITE_BYTE"), 5u) << patch << r.out;

  g.file("mymod.tp2",
         tp2_header + "BEGIN ~Patch~\n  COPY_EXISTING ~thing.itm~ ~override~\n" + patch);
  r = g.run({"--yes", "mymod.tp2"});
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Patch]"), std::string::npos) << r.out;
  EXPECT_EQ(g.read("override/thing.itm"), b);
  r = g.run({"--uninstall", "mymod.tp2"});
  EXPECT_EQ(g.game_files(), before) << r.out;
}

TEST(GeneratedTp2, StringSetsInstalledGiveTheSecondTablesTexts) {
  using sample::text;
  tlk::tlk_table first = {text("zero"), text("Old name", "SND1"), text("same"),
                          text("old ~tilde~")};
  tlk::tlk_table second = {text("zero"), text("New name", "SND2"), text("same"),
                           text("new ~tilde~")};
  game_dir g(first);
  g.file("mymod/second.tlk", sample::encode_tlk(second));
  run_result r = g.run({"--nogame", "--tlkcmp-from", "dialog.tlk", "--tlkcmp-to",
                        "mymod/second.tlk", "--textout", "mymod/patch.txt"});
  std::string patch = g.text("mymod/patch.txt");
  auto tra_part = patch.find("\n// TRA File\n");
  ASSERT_NE(tra_part, std::string::npos) << patch << r.out;
  g.file("mymod/strings.tra", patch.substr(tra_part));
  g.file("mymod.tp2", tp2_header + "LANGUAGE ~English~ ~en~ ~mymod/strings.tra~\n" +
                          "BEGIN ~Strings~\n" + patch.substr(0, tra_part) + "\n");
  r = g.run({"--yes", "mymod.tp2", "--tlkout", "dialog.tlk"});
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Strings]"), std::string::npos) << r.out;
  orvan::run rs;
  tlk::tlk_table installed = tlk::load_tlk(rs, "dialog.tlk", g.read("dialog.tlk"));
  ASSERT_EQ(installed.size(), second.size());
  for (std::size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(installed[i].text, second[i].text) << i;
    EXPECT_EQ(installed[i].sound, second[i].sound) << i;
  }
}

TEST(GeneratedTp2, AutomateTextInstallsAndUninstallsCleanly) {
  // The author's string table holds the item's own strings from number 3 on.
  game_dir g({sample::text("zero"), sample::text("one"), sample::text("two"),
              sample::text("Blade of ~Dawn~", "BLADE01"), sample::text("A bright blade."),
              sample::text("You feel warm.")});
  sample::item_desc sword;
  sword.name1 = 3;
  sword.name2 = 1;  // below the minimum: stays as it is
  sword.unidentified_desc = 4;
  sword.desc = 4;
  sword.global_effects = {{139, 1, 5}};
  std::string bytes = sample::itm_bytes(sword);
  g.file("mymod/items/sword.itm", bytes);
  auto before = g.game_files();
  run_result r =
      g.run({"--automate", "mymod/items", "--automate-min", "2", "--textout", "mymod/auto.txt"});
  std::string text = g.text("mymod/auto.txt");
  EXPECT_EQ(count(text, "  SAY "), 4u) << text << r.out;

  g.file("mymod.tp2", tp2_header + "BEGIN ~Items~\n" + text);
  r = g.run({"--yes", "mymod.tp2", "--tlkout", "dialog.tlk"});
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Items]"), std::string::npos) << r.out;
  // On the game it came from, every string is found again: the copy is the item itself.
  EXPECT_EQ(g.read("override/sword.itm"), bytes);
  EXPECT_EQ(g.game_files().size(), before.size() + 1);
  r = g.run({"--uninstall", "mymod.tp2", "--tlkout", "dialog.tlk"});
  EXPECT_NE(r.out.find("SUCCESSFULLY REMOVED [Items]"), std::string::npos) << r.out;
  EXPECT_EQ(g.game_files(), before);
}

TEST(GeneratedTp2, ASetupCopyInstallsItsModWithoutArguments) {
  game_dir g({sample::text("zero"), sample::text("one")});
  g.file("override/orig.itm", "the game's item");
  g.file("mymod/new.itm", "ITM V1  " + std::string(0x72, '\0'));
  g.file("mymod.tp2",
         tp2_header +
             "BEGIN ~Items~\n  COPY ~mymod/new.itm~ ~override/new.itm~ SAY NAME1 ~Brand new~\n"
             "  COPY ~mymod/new.itm~ ~override/orig.itm~\n");
  std::string program = g.dir / program_name("setup-mymod");
  copy_program_file(ORVAN_BINARY, program);
  auto before = g.game_files();
  run_result r = run_program(g.dir, {{}, "y\n\n", "xterm", program});
  EXPECT_NE(r.out.find("\nInstall Component [Items]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Items]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 22), "\nPress ENTER to exit.\n");
  EXPECT_NE(g.text("Orvan.log").find("~MYMOD.TP2~ #0 #0\n"), std::string::npos)
      << g.text("Orvan.log");
  EXPECT_NE(g.text("SETUP-MYMOD.DEBUG").find("SUCCESSFULLY INSTALLED [Items]"), std::string::npos);
  // The new string went into dialog.tlk of the directory.
  orvan::run rs;
  tlk::tlk_table table = tlk::load_tlk(rs, "dialog.tlk", g.read("dialog.tlk"));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2].text, "Brand new");
  EXPECT_EQ(util::read_int(g.read("override/new.itm"), 8), 2);

  // Options after the name: --uninstall takes it out again without a question.
  r = run_program(g.dir, {{"--uninstall"}, "\n", "xterm", program});
  EXPECT_NE(r.out.find("SUCCESSFULLY REMOVED [Items]"), std::string::npos) << r.out;
  auto after = g.game_files();
  after.erase("SETUP-MYMOD.DEBUG");
  after.erase("dialog.tlk");  // the new string stays in the table
  before.erase("dialog.tlk");
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace orvan::driver_test
