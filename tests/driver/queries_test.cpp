// The resource and string queries, run as a user runs them on a generated game whose files
// have other letter cases on disk than the names the KEY and the program use.
#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "driver/support.hpp"
#include "game/key.hpp"
#include "game/tlk.hpp"

namespace orvan::driver_test {
namespace {

using sample::in_archive;
using sample::in_override;

// An item keeps the strref of its name at offset 8.
std::string item(int name_strref, const std::string& body) {
  // The signature is eight bytes and the strref four, so the body starts at offset 12. The item
  // with "a long sword" is 8 + 4 + 12 = 24 bytes, the size the extraction test expects to see
  // reported.
  std::string b = "ITM V1  ";
  util::put_int(b, name_strref);
  return b + body;
}

// The tests below depend on the order and letter case of these entries: listings follow the order
// of the resources, and string numbers are positions in the dialog tables.
sample::game_desc query_game() {
  sample::game_desc d;
  d.key_name = "CHITIN.KEY";
  d.dialog_name = "dialog.TLK";
  d.override_dir = "OverRide";
  // The first name of each archive is the one the listings print; the last is the path on disk,
  // which differs in case, so finding an archive needs a lookup that ignores case.
  d.archives = {{"data\\Items.bif", false, 8192, "Data/ITEMS.bif"},
                {"data\\AREA000A.bif", true, 100, "DATA/area000a.BIF"}};
  // SW1H02 occurs twice with different bodies and strrefs, which lets a test tell whether the
  // archived or the override copy was used. The last entry has a name that would act as a path if
  // it were written out unchecked.
  d.resources = {
      {"SW1H01", "ITM", item(1, "a long sword"), in_archive{"data\\Items.bif"}},
      {"SW1H02", "ITM", item(2, "a short sword"), in_archive{"data\\Items.bif"}},
      {"POTN01", "SPL", "SPL V1  healing", in_archive{"data\\Items.bif"}},
      {"AR0100", "ARE", "AREAV1.0 city", in_archive{"data\\AREA000A.bif"}},
      {"AR0100", "WED", "WED V1.3", in_archive{"data\\AREA000A.bif"}},
      {"AR0200", "ARE", "AREAV1.0 forest", in_archive{"data\\AREA000A.bif"}},
      {"AR0100", "TIS", "tile", in_archive{"data\\AREA000A.bif"}, 4},
      {"SW1H02", "ITM", item(0, "override sword"), in_override{}},
      {"..\\EVIL", "ITM", "escape", in_archive{"data\\Items.bif"}},
  };
  // Four entries make 4 the first invalid strref and also the number the first appended string
  // receives.
  d.dialog = {sample::text("Hello there", "HELLO01"), sample::text("Long Sword"),
              sample::text("Short sword"), sample::text("two\r\nlines")};
  // Entry 0 alone differs from the male table, so it is the one string that a query must print
  // twice.
  d.dialogf = tlk::tlk_table{sample::text("Hallo"), sample::text("Long Sword"),
                             sample::text("Short sword"), sample::text("two\r\nlines")};
  return d;
}

class Queries : public ::testing::Test {
 protected:
  void SetUp() override { sample::write_game(query_game(), dir_ / "game"); }
  // The program runs with dir_ as its working directory, so the relative name "game" finds the
  // game made in SetUp, and files named by --textout or --tlkout land beside the game, not in it.
  run_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--game", "game"});
    run_options o;
    o.args = std::move(args);
    return run_program(dir_, o);
  }
  // The lines of the output that come after the game's loading messages.
  static std::string tail_after(const std::string& out, const std::string& marker) {
    auto p = out.find(marker);
    return p == std::string::npos ? out : out.substr(p);
  }
  temp_dir dir_;
};

// The answers come in the reverse order of the options: 4, -1, 0, 3. Invalid numbers produce a
// line instead of ending the run, and entry 3, equal in both tables, is printed once without a
// gender mark.
TEST_F(Queries, StringsShowBothTablesWhenTheyDiffer) {
  auto r = run({"--string", "3", "--string", "0", "--string", "-1", "--string", "4"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("String #4 is <Invalid Strref 4>\n"
                       "String #-1 is <Invalid Strref -1>\n"
                       "String #0 is ~Hello there~ [HELLO01] (MALE)\n"
                       "String #0 is ~Hallo~ (FEMALE)\n"
                       "String #3 is ~two\r\nlines~\n"),
            std::string::npos)
      << r.out;
}

// Entry 1 matches both patterns and entry 2 only "SWORD", yet each is printed once, in table
// order.
TEST_F(Queries, StrfindIsCaseInsensitiveAndPrintsEachEntryOnce) {
  auto r = run({"--strfind", "SWORD", "--strfind", "long"});
  EXPECT_NE(r.out.find("String #1 is ~Long Sword~\nString #2 is ~Short sword~\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "String #1 is"), 1u);
  EXPECT_EQ(count(r.out, "String #0 is"), 0u);
}

TEST(Strfind, LatinOneLettersMatchTheirOtherCase) {
  temp_dir dir;
  sample::game_desc g;
  g.dialog = {sample::text("LE CAF\xC9 DU COIN"), sample::text("Gr\xFC\xDF Gott"),
              sample::text("caf\xE9"), sample::text("2 \xD7 3")};
  sample::write_game(g, dir / "game");
  run_options o;
  // The first pattern must match both \xC9 and \xE9, and the second pairs \xDC with \xFC. The
  // division sign \xF7 differs from the multiplication sign \xD7 by 0x20, just as letter cases do,
  // so folding by that bit alone would wrongly match entry 3.
  o.args = {"--game",    "game",       "--strfind", "caf\xE9",
            "--strfind", "GR\xDC\xDF", "--strfind", "\xF7"};
  auto r = run_program(dir, o);
  EXPECT_NE(r.out.find("String #0 is ~LE CAF\xC9 DU COIN~\nString #1 is ~Gr\xFC\xDF Gott~\n"
                       "String #2 is ~caf\xE9~\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "String #3"), 0u);  // the multiplication sign is no letter
}

// The search of a table shares one budget of backtracking: a pattern that backtracks far in
// each of hundreds of entries fails, naming itself, where it once ran for seconds.
TEST(Strfind, TheSearchOfATableSharesOneBudget) {
  temp_dir dir;
  sample::game_desc g;
  for (int i = 0; i < 680; ++i) g.dialog.push_back(sample::text(std::string(20, 'a') + "cb"));
  g.dialog.push_back(sample::text("b"));
  sample::write_game(g, dir / "game");
  run_options o;
  o.args = {"--game", "game", "--strfind", "^\\(a\\|aa\\)*b"};
  auto r = run_program(dir, o);
  EXPECT_EQ(r.exit_code, 1);  // the run stopped on the failure
  EXPECT_NE(r.out.find("\nERROR: matching [^\\(a\\|aa\\)*b]: match limit exceeded\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "String #680 is"), 0u);
  // The entries the pattern matches without backtracking are found.
  o.args = {"--game", "game", "--strfind", "^b"};
  r = run_program(dir, o);
  EXPECT_NE(r.out.find("String #680 is ~b~\n"), std::string::npos) << r.out;
}

TEST_F(Queries, ListingsOnTheTextOutputChannel) {
  orvan::run rs;
  auto r = run({"--list-biffs", "--list-files", "--biff", "data\\area000a.BIF", "--biff",
                "AREA000A.BIF", "--textout", "listing.txt"});
  EXPECT_EQ(r.exit_code, 0);
  std::string text = read_text_output(dir_ / "listing.txt");
  // The lengths are those the KEY records.
  key::key_index k = key::load_key(rs, "k", sample::read_file(dir_ / "game/CHITIN.KEY"));
  ASSERT_EQ(k.biffs.size(), 2u);
  EXPECT_EQ(text, util::format("[data\\Items.bif]\t%9lld bytes,   1 locations\n",
                               static_cast<long long>(k.biffs[0].length)) +
                      util::format("[data\\AREA000A.bif]\t%9lld bytes,   1 locations\n",
                                   static_cast<long long>(k.biffs[1].length)) +
                      "SW1H01.ITM\nSW1H02.ITM\nPOTN01.SPL\nAR0100.ARE\nAR0100.WED\n"
                      "AR0200.ARE\nAR0100.TIS\n..\\EVIL.ITM\n"
                      "[data\\AREA000A.bif] contains   AR0100.ARE at index 0\n"
                      "[data\\AREA000A.bif] contains   AR0100.WED at index 1\n"
                      "[data\\AREA000A.bif] contains   AR0200.ARE at index 2\n"
                      "[data\\AREA000A.bif] contains   AR0100.TIS at index 1\n");
}

TEST_F(Queries, ResourceSearchNamesMatchesAndTheirStrings) {
  auto r = run({"--biff-type", "itm", "--biff-str", "SWORD", "--textout", "found.txt"});
  // The override copy of SW1H02 is what gets searched.
  EXPECT_EQ(read_text_output(dir_ / "found.txt"),
            "  SW1H01.ITM in [data\\Items.bif] matches\n"
            "  SW1H02.ITM in [data\\Items.bif] matches\n");
  r = run({"--biff-type", "ITM", "--biff-str", "long", "--biff-str", "override", "--biff-name", "8",
           "--textout", "named.txt"});
  EXPECT_EQ(read_text_output(dir_ / "named.txt"),
            "  SW1H01.ITM in [data\\Items.bif] matches [Long Sword]\n"
            "  SW1H02.ITM in [data\\Items.bif] matches [Hello there]\n");
  r = run({"--biff-type", "ITM"});
  EXPECT_NE(r.out.find("WARNING: Please specify both --biff-type EXT and --biff-str STRING\n"),
            std::string::npos);
  r = run({"--biff-type", "XYZ", "--biff-str", "a"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: unknown resource extension [XYZ]\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nERROR: "), std::string::npos) << r.out;
}

TEST_F(Queries, ExtractionTakesArchivedCopiesAndKeepsInsideTheOutputDirectory) {
  sample::make_directories(dir_ / "out");
  // "ar01" matches the start of a name in any case, so it takes three AR0100 resources and leaves
  // AR0200. --biff-get-rest takes both arguments after it as patterns.
  auto r = run({"--out", "out", "--biff-get", "ar01", "--biff-get-rest", ".*\\.ITM", "nothing"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_text(dir_ / "out/AR0100.ARE"), "AREAV1.0 city");
  EXPECT_EQ(read_text(dir_ / "out/AR0100.WED"), "WED V1.3");
  EXPECT_EQ(read_text(dir_ / "out/AR0100.TIS"), "tile");
  EXPECT_FALSE(platform::exists(dir_ / "out/AR0200.ARE"));
  // Archived copy, not the override one.
  EXPECT_EQ(read_text(dir_ / "out/SW1H02.ITM"), item(2, "a short sword"));
  // The archive is shown under the KEY's spelling with forward slashes, not under the differing
  // name on disk.
  EXPECT_NE(r.out.find("[out/SW1H01.ITM] 24 bytes, created from [game/data/Items.bif]\n"),
            std::string::npos)
      << r.out;
  // A KEY name that is a path is never written outside the output directory.
  EXPECT_FALSE(platform::exists(dir_ / "EVIL.ITM"));
  EXPECT_NE(r.out.find("[..\\EVIL.ITM] resource name is not a plain file name: not extracted\n"),
            std::string::npos);
  // A pattern matching nothing is tried as a file name, fails, and the run goes on.
  EXPECT_NE(r.out.find("[nothing] "), std::string::npos);
  // Newest first: the --biff-get-rest patterns come before ar01.
  EXPECT_LT(r.out.find("[out/SW1H01.ITM]"), r.out.find("[out/AR0100.ARE]"));
}

TEST_F(Queries, AppendedStringsReachTheTableOnlyWithTlkout) {
  orvan::run rs;
  auto r = run({"--strapp", "Hello there", "--strapp", "Brand new"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(sample::read_file(dir_ / "game/dialog.TLK"),
            sample::encode_tlk(query_game().dialog));  // nothing written without --tlkout
  // "Long Sword" is the same in both tables and keeps its number 1, so "Brand new" becomes entry 4
  // and the table grows from four entries to five.
  r = run({"--strapp", "Long Sword", "--strapp", "Brand new", "--tlkout", "new.tlk"});
  std::string bytes = read_text(dir_ / "new.tlk");
  // read_text gives an empty string for a missing file, so this stops the test with the program's
  // output before the loader is handed no data.
  ASSERT_FALSE(bytes.empty()) << r.out;
  tlk::tlk_table t = tlk::load_tlk(rs, "new.tlk", bytes);
  ASSERT_EQ(t.size(), 5u);  // "Long Sword" existed already
  EXPECT_EQ(t[4].text, "Brand new");
  EXPECT_NE(r.out.find("[new.tlk] created, 5 string entries\n"), std::string::npos) << r.out;
  // An existing text alone changes nothing, so nothing is written.
  r = run({"--strapp", "Long Sword", "--tlkout", "same.tlk"});
  EXPECT_FALSE(platform::exists(dir_ / "same.tlk"));
}

TEST_F(Queries, MissingGameReportsTheCandidates) {
  run_options o;
  o.args = {"--game", "nowhere", "--string", "0"};
  auto r = run_program(dir_, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\nERROR: Unable to find CHITIN.KEY in:\n\tnowhere\n\t.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nERROR: Unable to find CHITIN.KEY: run me in your main BGII "
                       "directory\n"),
            std::string::npos);
}

}  // namespace
}  // namespace orvan::driver_test

namespace orvan::driver_test {
namespace {

TEST_F(Queries, TranslationFilesAndTheirTest) {
  // Entry 0 differs in DIALOGF.TLK, so a literal of its male text alone is a new string.
  sample::write_file(dir_ / "a.tra", "@1 = ~Long Sword~\n@2 = ~Brand new~ @4 = ~Hello there~\n");
  sample::write_file(dir_ / "b.tra", "@2 = ~Short sword~ @3 = #3\n");
  auto r = run({"a.tra", "--transin", "b.tra", "--testtrans", "--textout", "test.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("[a.tra] has 3 translation strings\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[b.tra] has 2 translation strings\n"), std::string::npos);
  // @2's hidden binding and @4 resolve to new strings, beyond the table, and are not listed.
  EXPECT_EQ(read_text_output(dir_ / "test.txt"), "@1 is #1\n@2 is #2\n@3 is #3\n");
}

}  // namespace
}  // namespace orvan::driver_test
