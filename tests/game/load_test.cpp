/*
 * Runs the game loader on small generated games, from finding the KEY file to fetching resources
 * and changing the string tables. GameTest writes the game of small_game to a temporary directory,
 * and a test may alter files or settings before it calls load. A resource request can try the
 * search path, which ends in the override directory, before the archives listed in the KEY.
 * Strings are looked up through an index that has to stay in step with add_strings. The last two
 * suites do without a game directory and start from no_game.
 */
#include "game/load.hpp"

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/xor.hpp"
#include "game/sample_support.hpp"
#include "platform/file_system.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::load {
namespace {

using sample::in_archive;
using sample::in_override;
using testing_support::console_of;

// Two archives, one compressed, a tileset, override files and both string tables; the
// files on disk use other letter cases than the names the program asks for.
sample::game_desc small_game() {
  sample::game_desc d;
  d.key_name = "Chitin.Key";
  d.dialog_name = "Dialog.TLK";
  d.dialogf_name = "DIALOGF.tlk";
  d.override_dir = "Override";
  // The first string is the archive's name in the KEY, the last its name on disk, here in another
  // letter case.
  d.archives = {{"data\\Items.bif", false, 8192, "DATA/ITEMS.BIF"},
                {"data\\Areas.bif", true, 64, "Data/areas.bif"}};
  d.resources = {
      {"SW1H01", "ITM", "item one", in_archive{"data\\Items.bif"}},
      {"SW1H02", "ITM", "item two", in_archive{"data\\Items.bif"}},
      {"AR0100", "ARE", std::string(300, 'a'), in_archive{"data\\Areas.bif"}},
      {"AR0100", "TIS", "t1t2t3", in_archive{"data\\Areas.bif"}, 2},
      {"SW1H02", "ITM", "override two", in_override{}},
      {"SW1H01", "ITM", "", in_override{}},  // size 0: ignored
      {"SPELL", "IDS", xor_cipher::encipher("IDS V1.0\n1 A\n"), in_override{}},
      {"CLEAN", "IDS", "IDS V1.0\n2 B\n", in_archive{"data\\Items.bif"}},
  };
  // Entries 0 and 2 share the text "Hello" but differ in sound and in female text ("Hallo" against
  // "Hello"). The lookups below rely on this to show that a match needs more than the main text.
  d.dialog = {sample::text("Hello", "HELLO01"), sample::text("World"), sample::text("Hello")};
  d.dialogf = tlk::tlk_table{sample::text("Hallo"), sample::text("World"), sample::text("Hello")};
  return d;
}

class GameTest : public ::testing::Test {
 protected:
  orvan::run rs;
  void SetUp() override {
    sample::write_game(small_game(), dir_ / "game");
    settings_.game_paths = {dir_ / "game"};
  }
  // Also runs after a test that a failed ASSERT ended early or that opened no log, and before dir_
  // is destroyed, so no log file in that directory is still open by then.
  void TearDown() override { util::close_log(rs); }
  // Called by each test instead of SetUp, so that files, settings or the log can be prepared
  // first.
  game load() { return load_game(rs, settings_); }
  sample::temp_dir dir_;
  game_settings settings_;
};

TEST_F(GameTest, LoadsWhateverTheLetterCaseOnDisk) {
  game g = load();
  EXPECT_EQ(g.game_dir, dir_ / "game");
  EXPECT_EQ(g.key.resources.size(), 5u);  // the archived resources only
  ASSERT_EQ(g.dialog.size(), 3u);
  ASSERT_TRUE(g.dialogf);
  EXPECT_EQ((*g.dialogf)[0].text, "Hallo");
  // Paths keep the spelling the program asks for, not the one on disk: the file is Dialog.TLK
  // here, and the archive checked below lies at DATA/ITEMS.BIF.
  EXPECT_EQ(g.dialog_path, dir_ / "game" + "/dialog.tlk");
  EXPECT_FALSE(g.has_subrace_ids);
  // Guards the next line, since back() on an empty vector is undefined.
  ASSERT_FALSE(g.settings.search_path.empty());
  EXPECT_EQ(g.settings.search_path.back(), dir_ / "game" + "/override");

  auto item = load_resource(g, true, "sw1h01", "ITM");  // override copy has size 0
  EXPECT_EQ(item.bytes, "item one");
  EXPECT_EQ(item.path, dir_ / "game" + "/data/Items.bif");
  EXPECT_EQ(load_resource(g, true, "SW1H02", "ITM").bytes, "override two");
  // With false as second argument the override copy is passed over and the archive's own bytes
  // come back; the line above asks for the same resource with true.
  EXPECT_EQ(load_resource(g, false, "SW1H02", "ITM").bytes, "item two");
  EXPECT_EQ(load_resource(g, true, "AR0100", "ARE").bytes, std::string(300, 'a'));
  // A tileset index of 1 in the KEY is the archive's first tileset, without a header.
  EXPECT_EQ(load_resource(g, true, "AR0100", "TIS").bytes, "t1t2t3");
  // The items archive served more than one request, and so did the areas archive, yet each is held
  // once.
  EXPECT_EQ(g.loaded_biffs.size(), 2u);
}

TEST_F(GameTest, EncipheredTablesAreDecipheredFromEverySource) {
  game g = load();
  EXPECT_EQ(load_resource(g, true, "SPELL", "IDS").bytes, "IDS V1.0\n1 A\n");
  EXPECT_EQ(load_resource(g, true, "CLEAN", "IDS").bytes, "IDS V1.0\n2 B\n");
  // The third source is a file outside the game, named by its path without extension. It ends in
  // .2da and is asked for as 2DA, so letter case does not matter here either.
  sample::write_file(dir_ / "loose.2da", xor_cipher::encipher("2DA V1.0\n"));
  EXPECT_EQ(load_resource(g, true, dir_ / "loose", "2DA").bytes, "2DA V1.0\n");
}

TEST_F(GameTest, ExplicitPathsAreReadDirectly) {
  game g = load();
  // "./" names come from the current directory and are never looked up in the KEY.
  std::string rel = "./orvan-load-test-" + std::to_string(::getpid());
  // The process number in the name keeps test runs that share a working directory from using the
  // same file.
  sample::write_file(rel + ".ITM", "local");
  EXPECT_EQ(load_resource(g, true, rel, "ITM").bytes, "local");
  // The file lies outside dir_, so it has to be removed here. Its absence also sets up the next
  // check, which shows that the earlier bytes are not served again.
  sample::remove_tree(rel + ".ITM");
  EXPECT_THROW(console_of([&] { load_resource(g, true, rel, "ITM"); }), failure);
}

TEST_F(GameTest, MissingResourcesReportOrAreAllowed) {
  game g = load();
  std::string out;
  try {
    out = console_of([&] { load_resource(g, true, "NOPE", "ITM"); });
  } catch (const failure& e) {
    EXPECT_STREQ(e.what(), "resource NOPE.ITM not found");
  }
  ::testing::internal::CaptureStdout();
  // When the call throws, console_of returns nothing and out above stays unset, so the report is
  // captured directly from stdout. This line also makes the test fail if nothing is thrown.
  EXPECT_THROW(load_resource(g, true, "NOPE", "ITM"), failure);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\nERROR locating resource:\nCannot read [" + dir_ / "game" +
                     "/override/NOPE.ITM]\nResource [NOPE] [ITM] not found in KEY file:\n\t[" +
                     dir_ / "game" + "/chitin.key]\n");

  // The lower-case name must cover the request for NOPE.ITM below, which then prints nothing and
  // returns empty bytes with a placeholder path instead of throwing.
  add_allowed_missing(g.settings, "nope.itm");
  ::testing::internal::CaptureStdout();
  auto r = load_resource(g, true, "NOPE", "ITM");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(r.bytes, "");
  EXPECT_EQ(r.path, "(resource not found)");

  ::testing::internal::CaptureStdout();
  // quiet drops the report only: the failure is still thrown, because OTHER.ITM is not on the
  // allowed list.
  EXPECT_THROW(load_resource(g, true, "OTHER", "ITM", on_miss::quiet), failure);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();  // quiet only where asked
  EXPECT_THROW(load_resource(g, false, "OTHER", "ITM"), failure);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("ERROR locating resource"),
            std::string::npos);
}

TEST_F(GameTest, ArchivesOpenOnceAndCdDirectoriesComeFirst) {
  // An INI names two CD directories; the second holds a copy of the items archive.
  sample::write_file(dir_ / "game/baldur.ini", "[Alias]\r\nHD0:=C:\\x\r\nCD1:=" + dir_ / "cd1" +
                                                   ";;" + dir_ / "cd2" + "\r\n");
  sample::game_desc cd = small_game();
  // Only this resource differs between the two copies of the archive, so its bytes tell which copy
  // was read.
  for (auto& r : cd.resources)
    if (r.name == "SW1H01") r.bytes = "from the cd";
  sample::write_file(dir_ / "cd2/data/Items.bif", sample::archive_bytes(cd, "data\\Items.bif"));
  // Opened before load, so that lines logged while loading are caught, and closed before the file
  // is read back, so that they have all been written out.
  util::init_log(rs, dir_ / "log.txt");
  game g = load();
  // The piece found last comes first, the empty piece between the two semicolons gives no entry,
  // and the HD0 line is not taken as a CD directory.
  EXPECT_EQ(g.cd_paths, (std::vector<std::string>{dir_ / "cd2", dir_ / "cd1"}));
  EXPECT_EQ(load_resource(g, false, "SW1H01", "ITM").bytes, "from the cd");
  // The path names the archive in the game directory even though the bytes come from the CD copy.
  EXPECT_EQ(load_resource(g, false, "SW1H01", "ITM").path, dir_ / "game" + "/data/Items.bif");
  load_resource(g, false, "SW1H02", "ITM");
  util::close_log(rs);
  std::string log = testing_support::read_text_file(dir_ / "log.txt");
  std::string probe = "BIFF may be in hard-drive CD-path [" + dir_ / "cd2" + "/data/Items.bif]\n";
  auto first = log.find(probe);
  ASSERT_NE(first, std::string::npos) << log;
  // Three requests went to this archive, so a second probe line would mean that it had been
  // searched for again.
  EXPECT_EQ(log.find(probe, first + 1), std::string::npos);  // opened once
  EXPECT_NE(log.find("Possible CD Path: [" + dir_ / "cd1" + "]\n"), std::string::npos);
}

TEST_F(GameTest, GamePathOrderAndEmptyKeys) {
  // An empty chitin.key does not count; the later --game is tried first.
  sample::write_file(dir_ / "empty/chitin.key", "");
  add_game_path(settings_, dir_ / "empty");
  game g = load();
  EXPECT_EQ(g.game_dir, dir_ / "game");
  std::string out;
  ::testing::internal::CaptureStdout();
  try {
    load_game(rs, game_settings{.game_paths = {dir_ / "none1", dir_ / "none2"}});
    ADD_FAILURE();
  } catch (const failure& e) {
    EXPECT_STREQ(e.what(), "Unable to find CHITIN.KEY: run me in your main BGII directory");
  }
  out = ::testing::internal::GetCapturedStdout();
  // The directories are listed in the order of game_paths, each on its own line after a tab.
  EXPECT_EQ(out, "\nERROR: Unable to find CHITIN.KEY in:\n\t" + dir_ / "none1" + "\n\t" +
                     dir_ / "none2" + "\n");
}

TEST(DefaultGamePaths, DirectoryPartsOfTheCandidates) {
  auto p = default_game_paths();
  // An ASSERT, because p[5] below needs six entries.
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0], ".");
  EXPECT_EQ(p[5], "C:\\Program Files\\Black Isle\\BGII - SoA");
}

TEST_F(GameTest, SetStringChecksItsRange) {
  game g = load();
  // One call replaces the same entry in both tables, the first text going to the main table and
  // the second to the female one, and marks both as modified.
  set_string(g, 1, sample::text("Changed"), sample::text("Geaendert"));
  EXPECT_EQ(g.dialog[1].text, "Changed");
  EXPECT_EQ((*g.dialogf)[1].text, "Geaendert");
  EXPECT_TRUE(g.dialog_modified && g.dialogf_modified);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(set_string(g, 3, sample::text("x"), sample::text("x")), failure);
  EXPECT_THROW(set_string(g, -1, sample::text("x"), sample::text("x")), failure);
  // The table has entries 0 to 2. The upper number in the message is the table's size, which is
  // itself out of range, so 3 is refused just as -1 is.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "SET_STRING 3 out of range 0 -- 3\nSET_STRING -1 out of range 0 -- 3\n");
}

TEST_F(GameTest, AddedStringsAreFoundAgain) {
  game g = load();
  tlk::literal_text a{"Brand new", "", "Ganz neu", ""};
  tlk::literal_text b{"Hello", "HELLO01", "Hallo", ""};
  // Matches entry 0 on text, sound and female text. Calling text_index_of here also means that the
  // index exists before the new string is added, so add_strings must extend it for the lookup of
  // number 3 to succeed.
  EXPECT_EQ(tlk::find_existing_string(b, g.dialog, &*g.dialogf, text_index_of(g)), 0);
  EXPECT_THROW(tlk::find_existing_string(a, g.dialog, &*g.dialogf, text_index_of(g)), not_found);
  ::testing::internal::CaptureStdout();
  // The number given is the table's current size, 3, so the string becomes the new last entry.
  add_strings(g, {{a, 3}});
  // 9 is the length of "Brand new" in the main table; the 8 characters of "Ganz neu" are not
  // counted.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "9 characters added to DIALOG.TLK\n");
  EXPECT_EQ(tlk::find_existing_string(a, g.dialog, &*g.dialogf, text_index_of(g)), 3);
  EXPECT_EQ(g.dialog[3].flags, 7);
  EXPECT_EQ((*g.dialogf)[3].text, "Ganz neu");
  EXPECT_TRUE(g.dialog_modified && g.dialogf_modified);
}

TEST_F(GameTest, StringsAddedBeforeAnyLookupAreFoundToo) {
  game g = load();
  // Makes sure that this test takes the other order: the index is first built by the lookup after
  // add_strings and must then hold the old and the new entries alike.
  EXPECT_FALSE(g.dialog_indexed);  // nothing looked a text up yet
  tlk::literal_text a{"Brand new", "", "Ganz neu", ""};
  ::testing::internal::CaptureStdout();
  add_strings(g, {{a, 3}});
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(tlk::find_existing_string(a, g.dialog, &*g.dialogf, text_index_of(g)), 3);
  tlk::literal_text hello{"Hello", "", "Hello", ""};
  // Entry 0 has the same text but also a sound and another female text, so the match is entry 2.
  EXPECT_EQ(tlk::find_existing_string(hello, g.dialog, &*g.dialogf, text_index_of(g)), 2);
}

TEST_F(GameTest, ShortFemaleTableKeepsNewStringsAtTheirNumbers) {
  game g = load();
  // Two entries remain, 0 and 1, while the new string gets number 3. Appending it directly would
  // put "Neu" at 2, and the two tables would no longer agree on the number.
  g.dialogf->pop_back();  // a damaged DIALOGF.TLK, one entry short
  ::testing::internal::CaptureStdout();
  add_strings(g, {{tlk::literal_text{"New", "", "Neu", ""}, 3}});
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(g.dialogf->size(), 4u);
  EXPECT_EQ((*g.dialogf)[2].text, "Hello");  // the main table's entry fills the gap
  EXPECT_EQ((*g.dialogf)[3].text, "Neu");
}

TEST(NoGame, HasNoTablesUnlessOneIsGiven) {
  orvan::run rs;
  game g = no_game(rs, {});
  EXPECT_EQ(g.game_dir, " -- NO GAME -- ");
  EXPECT_EQ(g.dialog_path, " -- NO DIALOG.TLK -- ");
  EXPECT_EQ(g.dialogf_path, " -- NO DIALOGF.TLK -- ");
  EXPECT_TRUE(g.dialog.empty());
  EXPECT_TRUE(g.settings.search_path.empty());
  ::testing::internal::CaptureStdout();
  // With no search path and no KEY entries there is nowhere to look, and the request must fail
  // like any other missing resource.
  EXPECT_THROW(load_resource(g, true, "X", "ITM"), failure);
  ::testing::internal::GetCapturedStdout();

  sample::temp_dir dir;
  // The same file is given for both tables below, so the missing dialogf cannot be blamed on an
  // unreadable file.
  sample::write_file(dir / "my.tlk", sample::encode_tlk({sample::text("only")}));
  // The DIALOGF.TLK input is ignored without a game.
  game h = no_game(
      rs, game_settings{.dialog_override = dir / "my.tlk", .dialogf_override = dir / "my.tlk"});
  EXPECT_EQ(h.dialog.size(), 1u);
  EXPECT_FALSE(h.dialogf);
}

}  // namespace
}  // namespace orvan::load

namespace orvan::load {
namespace {

// Files on the search path are examined and read through the run's file system.
TEST(SearchPath, ResourcesAreReadThroughTheRunsFileSystem) {
  platform::memory_fs m;
  m.directories.insert("mods/ovr");
  m.files["mods/ovr/X.ITM"] = "from memory";
  m.files["mods/ovr/EMPTY.ITM"] = "";
  platform::file_system fs = platform::in_memory(m);
  orvan::run rs;
  // rs keeps only a pointer, so fs is declared before it and outlives it. It must be set before
  // resources are requested, or the reads would not reach the in-memory files.
  rs.files = &fs;
  // Without a game there are no archives to fall back on, so the bytes below can only come from
  // the search path.
  game g = no_game(rs, game_settings{.search_path = {"mods/ovr"}});
  resource res;
  std::string printed = console_of([&] { res = load_resource(g, true, "X", "ITM"); });
  EXPECT_EQ(res.bytes, "from memory");
  EXPECT_EQ(res.path, "mods/ovr/X.ITM");
  // A resource that is found prints nothing.
  EXPECT_EQ(printed, "");
  // A file of size 0 does not count: the search goes on to the KEY, which has nothing.
  EXPECT_THROW(console_of([&] { load_resource(g, true, "EMPTY", "ITM"); }), failure);
}

}  // namespace
}  // namespace orvan::load
