// The actions as a user meets them: a TP2 file in a generated game, installed and then
// uninstalled by the built program, with every file compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/run.hpp"
#include "dialog/dlg.hpp"
#include "driver/support.hpp"
#include "installer/actions_support.hpp"
#include "installer/tp_patch.hpp"
#include "sample_game/tables.hpp"

namespace orvan::tp_test {
namespace {

using driver_test::count;
using driver_test::run_result;

const char* const mod_tp2 =
    "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~\n"
    "BEGIN ~Items~\n"
    "  COPY_EXISTING ~sw1h01.itm~ ~override~ SAY NAME2 ~Sword~ SAY DESC ~A new blade~\n"
    "    WRITE_SHORT 0x10 70000\n"
    "  COPY_EXISTING_REGEXP ~SW1H0[23]~ ~override~\n"
    "    READ_BYTE 8 first WRITE_BYTE 8 0 WRITE_BYTE 9 ~%first%~\n"
    "  COPY ~mymod/dir~ ~override~\n"
    "  COPY_EXISTING ~ring01.itm~ ~override~ IF_EVAL 1 / 0\n"
    "  MKDIR ~music~\n"
    "  AT_EXIT ~echo done>>exit.txt~\n"
    "BEGIN ~Tables~\n"
    "  APPEND ~clasweap.2da~ ~EXTRA 1 1 0 1~\n"
    "  ADD_KIT ~MYKIT~ ~MYKIT 1 1 0 1~ ~MYKIT 1 2 2 0 2~ ~MYKIT 9 0 0 0 0 0~\n"
    "    ~MYKIT 0 0 0 0 0 0~ ~MYKIT 15 0 0 0 0 0~ ~MYKIT 17 0 0 0 0 0~\n"
    "    ~MYKIT 1 1 1 1 1 1 1 1 1~ ~MYKIT 0 1 1 1 1 0~ ~mymod/clabmy.2da~ ~K_FI_H~\n"
    "    ~0x00004000 2~ ~Fm~ ~1 $~ SAY ~my kit~ SAY ~My Kit~ SAY ~Sword~\n"
    "  ADD_MUSIC ~MySong~ ~mymod/ms.mus~\n"
    "  COPY_EXISTING ~sw2h01.itm~ ~override~ WRITE_LONG 0 ~%MySong%~ WRITE_LONG 4 ~%MYKIT%~\n"
    "  STRING_SET ~Hello~ ~Goodbye~\n"
    "  STRING_SET 2 ~Blade~\n"
    "  AT_EXIT ~echo done>>exit.txt~\n"
    "BEGIN ~Scripts~\n"
    "  EXTEND_BOTTOM ~baldur.bcs~ ~mymod/add.bcs~\n"
    "  EXTEND_TOP ~wtasight.bcs~ ~mymod/add.bcs~\n"
    "  ACTION_IF FILE_EXISTS ~mymod/add.bcs~ OR FILE_EXISTS ~nothing~ AND\n"
    "      FILE_EXISTS_IN_GAME ~baldur.bcs~ THEN BEGIN\n"
    "    APPEND ~alignmnt.2da~ ~BOTH 1~\n"
    "  END ELSE BEGIN FAIL ~wrong grouping~ END\n"
    "BEGIN ~Fails~\n"
    "  COPY_EXISTING ~ring01.itm~ ~override~\n"
    "  REQUIRE_FILE ~mymod/empty.txt~ ~This needs a full game.~\n";

// The game with the IDS tables of a BG2-like game in its archive, for BAF scripts.
sample::game_desc game_with_ids() {
  // Starting from actions_game keeps the four strings 0 to 3, so the first string a mod adds is
  // number 4 here too.
  sample::game_desc d = actions_game();
  std::string ids_dir = sample::default_ids_dir();
  for (const auto& e : std::filesystem::directory_iterator(ids_dir)) {
    auto [base, ext] = util::split_extension(e.path().filename().string());
    // The extension is compared in upper case, so the tables are found however their files are
    // spelled, and other files in the directory are passed over.
    if (util::upper(ext) == "IDS")
      d.resources.push_back({util::upper(base),
                             "IDS",
                             sample::read_file(e.path().string()),
                             sample::in_archive{bif},
                             {}});
  }
  return d;
}

struct mod_game {
  sample::temp_dir dir;
  explicit mod_game(const sample::game_desc& game = actions_game()) {
    sample::write_game(game, dir.path);
    file("mymod.tp2", mod_tp2);
    file("mymod/dir/a.itm", "A");
    file("mymod/dir/sub/c.itm", "C");
    file("mymod/clabmy.2da", "2DA V1.0\r\n****\r\n   1\r\nABILITY1 ****\r\n");
    file("mymod/ms.mus", "music");
    file("mymod/add.bcs", script_bytes(18, 5));
    file("mymod/empty.txt", "");
    sample::make_directories(dir / "mymod/backup");
  }
  void file(const std::string& path, const std::string& bytes) const {
    sample::write_file(dir / path, bytes);
  }
  std::string read(const std::string& path) const { return driver_test::read_text(dir / path); }
  // A file the program writes in text mode (the logs, D, TRA and BAF files).
  std::string text(const std::string& path) const {
    return driver_test::read_text_output(dir / path);
  }
  run_result run(const std::vector<std::string>& args) const {
    driver_test::run_options o;
    o.args = args;
    return driver_test::run_program(dir, o);
  }
  // Uninstalls every component of the TP2 file and returns the files that differ from
  // `before`, the string table left out: it keeps the strings the mod added (checked here).
  std::vector<std::string> uninstall_changes(const std::string& tp2,
                                             const std::map<std::string, std::string>& before,
                                             std::size_t components) const {
    std::string tlk = read("DIALOG.TLK");
    run_result r = run({tp2, "--uninstall"});
    EXPECT_EQ(count(r.out, "SUCCESSFULLY REMOVED"), components) << r.out;
    auto after = game_files();
    EXPECT_EQ(after.at("DIALOG.TLK"), tlk);
    after["DIALOG.TLK"] = before.at("DIALOG.TLK");
    return changed(after, before);
  }
  // The game's files, without the mod's own, the log and the streams of the runs.
  std::map<std::string, std::string> game_files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
      std::string rel = std::filesystem::relative(e.path(), dir.path).generic_string();
      if (!e.is_regular_file() || rel.rfind("mymod", 0) == 0 || rel == "Orvan.log" ||
          rel == "exit.txt" || e.path().filename().string()[0] == '.')
        continue;
      files[rel] = sample::read_file(e.path().string());
    }
    return files;
  }
};

using testing_support::with_int;

TEST(ActionsProgram, InstallThenUninstallRestoresEveryFile) {
  mod_game m;
  auto before = m.game_files();
  run_result r = m.run({"mymod.tp2", "--yes", "--tlkout", "dialog.tlk"});
  // The run finishes, but one component failed: the exit status says so.
  ASSERT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Items]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Tables]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Scripts]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[mymod/empty.txt] not found\n\nThis needs a full game.\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Automatically Skipping [Fails] because of error."), std::string::npos);
  EXPECT_EQ(r.out.find("SUCCESSFULLY INSTALLED [Fails]"), std::string::npos);

  // Items: "Sword" is entry 2; "A new blade" the first new string, 4.
  std::string sw1h01 = with_int(with_int(item_bytes(1), 0x0C, 2), 0x54, 4);
  sw1h01.replace(0x10, 2, "\x70\x11");
  EXPECT_EQ(m.read("override/SW1H01.ITM"), sw1h01);
  for (int seed : {3, 4}) {
    std::string b = item_bytes(seed);
    b[9] = b[8];
    b[8] = 0;
    EXPECT_EQ(m.read(seed == 3 ? "override/SW1H02.ITM" : "override/SW1H03.SPL"), b);
  }
  EXPECT_EQ(m.read("override/a.itm"), "A");
  EXPECT_FALSE(platform::exists(m.dir / "override/c.itm"));
  EXPECT_FALSE(platform::exists(m.dir / "override/RING01.ITM"));  // IF_EVAL 1 / 0, and Fails

  // Tables: the kit is row 4 with the new strings 5 and 6 and the existing "Sword"; the song
  // is row 3.
  EXPECT_EQ(m.read("override/CLASWEAP.2DA"),
            sample::kit_table_text("CLASWEAP") + "EXTRA 1 1 0 1\r\nMYKIT 1 1 0 1\r\n");
  EXPECT_EQ(m.read("override/KITLIST.2DA"),
            sample::kit_table_text("KITLIST") + "4  MYKIT 5 6 2 CLABMY 6 0x00004000 2\r\n");
  EXPECT_EQ(m.read("override/SONGLIST.2DA"),
            sample::kit_table_text("SONGLIST") + "3 MySong ms.mus\r\n");
  EXPECT_EQ(m.read("music/ms.mus"), "music");
  EXPECT_EQ(m.read("override/SW2H01.ITM"), with_int(with_int(item_bytes(2), 0, 3), 4, 4));
  EXPECT_EQ(m.read("override/ALIGNMNT.2DA"),
            sample::kit_table_text("ALIGNMNT") + "MYKIT 1 1 1 1 1 1 1 1 1\r\nBOTH 1\r\n");

  // Scripts.
  orvan::run quiet;
  auto body = [&](const std::string& s) { return tp::strip_compiled_block(quiet, s) + "\n"; };
  EXPECT_EQ(m.read("override/baldur.bcs"),
            "SC\n" + body(script_bytes(17, 4)) + body(script_bytes(18, 5)) + "SC\n");
  EXPECT_EQ(m.read("override/wtasight.bcs"),
            "SC\n" + body(script_bytes(18, 5)) + body(script_bytes(16, 3)) + "SC\n");

  // Two components registered the same exit command: it ran once, at the end.
  EXPECT_EQ(m.text("exit.txt"), "done\n");
  EXPECT_EQ(count(r.out, "Executing: [echo done>>exit.txt]\n"), 1u);

  // The string table got the new strings and the changed ones.
  r = m.run({"--string", "1", "--string", "2", "--string", "3", "--string", "4", "--string", "6"});
  EXPECT_NE(r.out.find("String #1 is ~Goodbye~\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("String #2 is ~Blade~\n"), std::string::npos);
  EXPECT_NE(r.out.find("String #3 is ~Goodbye~\n"), std::string::npos);
  EXPECT_NE(r.out.find("String #4 is ~A new blade~\n"), std::string::npos);
  EXPECT_NE(r.out.find("String #6 is ~My Kit~\n"), std::string::npos);

  // Every file is as it was, but the string table keeps its strings and the new directory
  // stays.
  EXPECT_EQ(m.uninstall_changes("mymod.tp2", before, 3), std::vector<std::string>{});
  EXPECT_TRUE(util::is_directory(platform::disk(), m.dir / "music"));
}

// Compiles BAF text inside the installer, once into a new script and twice as an addition to
// existing ones, and checks the numbers in the result instead of raw bytes.
TEST(ActionsProgram, CompileAndExtendWithBafScripts) {
  mod_game m(game_with_ids());
  m.file("mymod/guard.baf",
         "IF\n  See([PC])\nTHEN\n  RESPONSE #100\n    DisplayString(Myself,@1)\nEND\n");
  m.file("mymod/add.baf",
         "IF\n  True()\nTHEN\n  RESPONSE #100\n    DisplayString(Myself,~Extended~)\nEND\n");
  // AUTO_TRA leads here: %s stands for the language's directory, english, and guard.baf is paired
  // with the .tra file of the same base name, which supplies @1.
  m.file("mymod/english/guard.tra", "@1 = ~Halt!~\n");
  m.file("baf.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~ AUTO_TRA ~mymod/%s~\n"
         "LANGUAGE ~English~ ~english~\n"
         "BEGIN ~Scripts~\n"
         "  COMPILE ~mymod/guard.baf~\n"
         "  EXTEND_BOTTOM ~baldur.bcs~ ~mymod/add.baf~\n"
         "  EXTEND_TOP_REGEXP ~WTA.*~ ~mymod/add.baf~ REPLACE_TEXTUALLY ~True()~ ~False()~\n");
  // Taken after baf.tp2 is written, because that name is not filtered out and would otherwise show
  // up as a change.
  auto before = m.game_files();
  run_result r = m.run({"baf.tp2", "--yes", "--tlkout", "dialog.tlk"});
  ASSERT_NE(r.out.find("SUCCESSFULLY INSTALLED [Scripts]"), std::string::npos) << r.out;

  // The scripts read back: the texts are the string table's new entries 4 and 5.
  auto parsed = [&](const std::string& path) {
    bcs::script s;
    orvan::run quiet;
    // The parse runs inside console_of to keep its messages out of the test's output, and hands
    // its result back through s.
    testing_support::console_of([&] { s = bcs::parse_bcs(quiet, path, m.read(path)); });
    return s;
  };
  bcs::script guard = parsed("override/guard.bcs");
  // The sizes are asserted before the elements are used, since indexing past the end of a vector
  // is undefined.
  ASSERT_EQ(guard.size(), 1u);
  EXPECT_EQ(guard[0].triggers[0].id, 0x401C);
  ASSERT_EQ(guard[0].responses[0].actions.size(), 1u);
  EXPECT_EQ(guard[0].responses[0].actions[0].id, 151);
  // The game has strings 0 to 3, so the translated @1 becomes entry 4.
  EXPECT_EQ(guard[0].responses[0].actions[0].int1, 4);
  bcs::script baldur = parsed("override/baldur.bcs");
  ASSERT_EQ(baldur.size(), 2u);
  EXPECT_EQ(baldur[0].triggers[0].id, 17);
  // This block comes from the same add.baf as the one in WTASIGHT but keeps True():
  // REPLACE_TEXTUALLY acts on its own action's copy of the text and leaves the source file as it
  // was.
  EXPECT_EQ(baldur[1].triggers[0].id, 0x4023);
  EXPECT_EQ(baldur[1].responses[0].actions[0].int1, 5);
  bcs::script wtasight = parsed("override/WTASIGHT.BCS");
  ASSERT_EQ(wtasight.size(), 2u);
  EXPECT_EQ(wtasight[0].triggers[0].id, 0x4030);  // False(), after the patch
  EXPECT_EQ(wtasight[1].triggers[0].id, 16);

  r = m.run({"--string", "4", "--string", "5"});
  EXPECT_NE(r.out.find("String #4 is ~Halt!~\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("String #5 is ~Extended~\n"), std::string::npos);

  EXPECT_EQ(m.uninstall_changes("baf.tp2", before, 1), std::vector<std::string>{});
}

// The state's text comes from the translation file and the reply is written out in the .d file, so
// both ways of giving a text end up as string-table numbers.
TEST(ActionsProgram, CompileADialogueWithItsTranslation) {
  mod_game m(game_with_ids());
  m.file("mymod/mydlg.d",
         "BEGIN ~MYDLG~\n"
         "IF ~True()~ THEN BEGIN start\n"
         "  SAY @1\n"
         "  IF ~~ THEN REPLY ~Farewell.~ EXIT\n"
         "END\n");
  m.file("mymod/english/mydlg.tra", "@1 = ~Greetings, traveller.~\n");
  m.file("d.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~ AUTO_TRA ~mymod/%s~\n"
         "LANGUAGE ~English~ ~english~\n"
         "BEGIN ~Dialogue~\n"
         "  COMPILE ~mymod/mydlg.d~\n");
  auto before = m.game_files();
  run_result r = m.run({"d.tp2", "--yes", "--tlkout", "dialog.tlk"});
  ASSERT_NE(r.out.find("SUCCESSFULLY INSTALLED [Dialogue]"), std::string::npos) << r.out;
  orvan::run quiet;
  dlg::dlg d;
  // The file is named after BEGIN ~MYDLG~ in the source, not after mydlg.d.
  testing_support::console_of(
      [&] { d = dlg::load_dlg(quiet, "MYDLG", m.read("override/MYDLG.DLG"), nullptr); });
  ASSERT_EQ(d.states.size(), 1u);
  // The state's text is numbered before its reply: 4, then 5.
  EXPECT_EQ(d.states[0].say, dlg::text_ref(dlg::Strref{4}));
  EXPECT_EQ(d.states[0].trigger, "True()");
  ASSERT_EQ(d.states[0].transitions.size(), 1u);
  // The reply is optional, so comparing with a filled value also shows that the transition has
  // one.
  EXPECT_EQ(d.states[0].transitions[0].reply, std::optional<dlg::text_ref>(dlg::Strref{5}));
  r = m.run({"--string", "4", "--string", "5"});
  EXPECT_NE(r.out.find("String #4 is ~Greetings, traveller.~\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("String #5 is ~Farewell.~\n"), std::string::npos);

  EXPECT_EQ(m.uninstall_changes("d.tp2", before, 1), std::vector<std::string>{});
}

// Variable names are matched as written. Names that once were patterns matching everywhere
// made each read multiply the length of a text, until the run took seconds and gigabytes and
// wrote a huge number wrapped to 32 bits over an item's signature.
TEST(ActionsProgram, VariableNamesAreNotPatterns) {
  mod_game m;
  std::string seven;
  for (char c = 'a'; c < 'h'; ++c) seven += std::string(" READ_LONG 0 ~") + c + "\\|\\|~";
  m.file("vars.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~\n"
         "BEGIN ~Literal names~\n"
         "  COPY_EXISTING ~sw1h01.itm~ ~override~ READ_LONG 0 ~a\\|\\|~ READ_LONG 4 ~a.b~\n"
         "    WRITE_LONG 0x10 ~%a\\|\\|%~ WRITE_LONG 0x14 ~%a.b%~\n"
         "BEGIN ~A name only a pattern matches~\n"
         "  COPY_EXISTING ~sw2h01.itm~ ~override~ READ_LONG 4 ~a.b~ WRITE_LONG 0x10 ~%aXb%~\n"
         "BEGIN ~Seven names that matched everywhere~\n"
         "  COPY_EXISTING ~sw1h02.itm~ ~override~" +
             seven + " WRITE_LONG 0 ~%~\n");
  auto before = m.game_files();
  run_result r = m.run({"vars.tp2", "--yes"});
  ASSERT_EQ(r.exit_code, 3) << r.out;  // two components failed
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Literal names]"), std::string::npos) << r.out;
  std::string item = item_bytes(1);
  EXPECT_EQ(m.read("override/SW1H01.ITM"),
            item.substr(0, 0x10) + item.substr(0, 8) + item.substr(0x18));
  EXPECT_NE(r.out.find("[%aXb%] is not an integer"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[%] is not an integer"), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "SUCCESSFULLY INSTALLED"), 1u);
  EXPECT_FALSE(platform::exists(m.dir / "override/SW2H01.ITM"));
  EXPECT_FALSE(platform::exists(m.dir / "override/SW1H02.ITM"));
  EXPECT_EQ(m.uninstall_changes("vars.tp2", before, 1), std::vector<std::string>{});
}

// A string table may grow past 16 MB, as those of heavily modded games do: the installer
// writes it, and the next runs read it back, show its strings and uninstall.
TEST(ActionsProgram, StringTableAboveSixteenMegabytes) {
  sample::game_desc game = actions_game();
  // The table is exactly as large as the largest other file the program reads; one more
  // string takes it past that.
  std::size_t texts = 0;
  for (const auto& e : game.dialog) texts += e.text.size();
  std::size_t header = 18 + 26 * (game.dialog.size() + 1) + texts;
  game.dialog.push_back(sample::text(std::string(util::max_file_size - header, 'x')));
  mod_game m(game);
  ASSERT_EQ(m.read("DIALOG.TLK").size(), static_cast<std::size_t>(util::max_file_size));
  m.file("big.tp2",
         "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~\n"
         "BEGIN ~One more string~\n"
         "  COPY_EXISTING ~sw1h01.itm~ ~override~ SAY NAME2 ~The table's new string~\n");
  auto before = m.game_files();
  run_result r = m.run({"big.tp2", "--yes", "--tlkout", "dialog.tlk"});
  ASSERT_NE(r.out.find("SUCCESSFULLY INSTALLED [One more string]"), std::string::npos) << r.out;
  EXPECT_EQ(m.read("DIALOG.TLK").size(), util::max_file_size + 26 + 22);
  r = m.run({"--string", "5"});
  EXPECT_NE(r.out.find("String #5 is ~The table's new string~\n"), std::string::npos) << r.out;
  EXPECT_EQ(m.uninstall_changes("big.tp2", before, 1), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvan::tp_test
