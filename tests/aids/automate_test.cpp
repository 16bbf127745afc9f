// Installer text generated for directories of area, creature, item and spell files.
#include "aids/automate.hpp"

#include <gtest/gtest.h>

#include <map>

#include "aids/support.hpp"
#include "sample_game/items.hpp"

namespace orvan::aids {
namespace {

using aids_test::InTempDir;
using aids_test::run_with_channel;
using aids_test::write_file;

// The text and the sound are taken by value and moved in. A sound, when given, shows up in
// brackets after the text, as in ~Guard~ [GUARD01].
tlk::tlk_entry entry(std::string text, std::string sound = "") {
  tlk::tlk_entry e;
  e.text = std::move(text);
  e.sound = std::move(sound);
  return e;
}

// Ten strings; with the minimum 5 the strrefs 6 to 9 are the author's own.
load::game sample_strings(orvan::run& rs, std::size_t female_entries = 10) {
  load::game g;
  // The game holds only the address of the run, so rs must outlive it. The fixture's member does,
  // since the games in these tests are locals of the test bodies.
  g.run = &rs;
  g.dialog = {entry("zero"),
              entry("low 1"),
              entry("low 2"),
              entry("low 3"),
              entry("low 4"),
              entry("low 5"),
              entry("Guard", "GUARD01"),
              entry("Long Sword"),
              entry("A fine blade.\r\nIt gleams."),
              entry("You feel warm.")};
  if (female_entries > 0) {
    // With zero entries dialogf stays unset, which stands for a game without DIALOGF.TLK. A count
    // below ten gives a female table shorter than the main one, so a strref can be valid in one
    // and not in the other.
    g.dialogf.emplace();
    for (std::size_t i = 0; i < female_entries; ++i)
      g.dialogf->push_back(i == 6 ? entry("Fem 6", "GUARDF") : entry("Fem " + std::to_string(i)));
  }
  return g;
}

// The bound itself is excluded: strref 5 gives no SAY line and 6 is the first that does.
constexpr std::int64_t min = 5;

// Relative paths such as mods/sword.itm lie in the temporary working directory that the base class
// provides. They have to stay relative, because the expected COPY lines and messages contain them
// as written.
class Automate : public InTempDir {
 protected:
  orvan::run rs;
};

// One directory holding a file of every kind the generator handles and several it skips.
TEST_F(Automate, WritesCopyAndSayLinesForEachFileOfADirectory) {
  sample::item_desc sword;
  sword.name1 = 7;
  sword.name2 = 3;  // below the minimum
  sword.unidentified_desc = 8;
  sword.desc = 10;  // the number of entries: not a string of the table
  // Of these only the first gives a line. The second shows strref 2, below the minimum, and the
  // third is opcode 101, where 139 is merely a parameter. The SAY line names the place of the
  // strref in the file, 0xae for the first effect.
  sword.global_effects = {{139, 1, 9}, {139, 1, 2}, {101, 1, 0, 139}};
  // Effects of abilities follow the global ones in the same table, so this is record 3, counted
  // from 0. Records take 48 bytes, which puts its strref at 0xae + 3 * 48 = 0x13e.
  sword.abilities = {{{{139, 2, 6}}}};
  // Thirteen bytes are too few for another 48-byte record, so they must add no line.
  sword.trailing = std::string(13, 'x');
  write_file("mods/sword.itm", sample::itm_bytes(sword));

  sample::item_desc fire;
  fire.name1 = 6;
  fire.name2 = 0;
  fire.unidentified_desc = 7;
  fire.desc = 8;  // a spell's identified description is not re-created
  fire.abilities = {{{{139, 1, 9}}}};
  write_file("mods/fire.spl", sample::spl_bytes(fire));

  write_file("mods/Guard.Cre", sample::cre_bytes({6, 9}));

  sample::area_desc town;
  // Strref 2 is left out, but its region still takes up 196 bytes: the first strref is at 0x180
  // and the third at 0x180 + 2 * 196 = 0x308.
  town.region_strrefs = {6, 2, 9};
  write_file("mods/town.are", sample::are_bytes(town));
  sample::area_desc icewind;
  // With this signature the region table starts 16 bytes later, so the first strref is expected at
  // 0x190 and not at 0x180.
  icewind.signature = "AREAV9.1";
  icewind.region_strrefs = {7};
  write_file("mods/icewind.are", sample::are_bytes(icewind));
  sample::area_desc old;
  // An area with this signature gets its COPY line and a remark, but no SAY line, although strref
  // 7 is in range.
  old.signature = "AREAV0.9";
  old.region_strrefs = {7};
  write_file("mods/old.are", sample::are_bytes(old));

  sample::item_desc broken;
  broken.name1 = 7;
  broken.global_effects = {{139, 1, 9}};
  // The offset lies beyond the end of the file. The effect reader then prints oops and gives no
  // records, which does not count as a failure of the file: the NAME1 line stays and no error
  // message follows.
  broken.effect_table_offset = 100000;
  write_file("mods/broken.spl", sample::spl_bytes(broken));

  sample::item_desc short_item;
  short_item.name1 = 7;
  // Cut to 32 bytes, the file still holds its first name, but the read of the unidentified
  // description at offset 80 fails. What was written before the failure stays in the channel.
  write_file("mods/short.itm", sample::itm_bytes(short_item).substr(0, 0x20));

  write_file("mods/empty.cre", "");
  write_file("mods/notes.bak", "backup");
  write_file("mods/README", "read me");
  // The extension must not make a directory pass for an item, and the creature inside must not be
  // reached, as the walk does not descend.
  sample::make_directories("mods/nested.itm");
  write_file("mods/nested.itm/inner.cre", sample::cre_bytes({6, 6}));

  // Keyed by file name; the first text is expected in the channel, the second on the console.
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"sword.itm",
       {"\nCOPY ~mods/sword.itm~               ~override/sword.itm~          \n"
        "  SAY NAME1 ~Long Sword~ ~Fem 7~\n"
        "  SAY UNIDENTIFIED_DESC ~A fine blade.\r\nIt gleams.~ ~Fem 8~\n"
        "  SAY 0xae ~You feel warm.~ ~Fem 9~\n"
        "  SAY 0x13e ~Guard~ [GUARD01] ~Fem 6~ [GUARDF]\n",
        ""}},
      {"fire.spl",
       {"\nCOPY ~mods/fire.spl~                ~override/fire.spl~           \n"
        "  SAY NAME1 ~Guard~ [GUARD01] ~Fem 6~ [GUARDF]\n"
        "  SAY UNIDENTIFIED_DESC ~Long Sword~ ~Fem 7~\n"
        "  SAY 0x9e ~You feel warm.~ ~Fem 9~\n",
        ""}},
      {"Guard.Cre",
       {"\nCOPY ~mods/Guard.Cre~               ~override/Guard.Cre~          \n"
        "  SAY NAME1 ~Guard~ [GUARD01] ~Fem 6~ [GUARDF]\n"
        "  SAY NAME2 ~You feel warm.~ ~Fem 9~\n",
        ""}},
      {"town.are",
       {"\nCOPY ~mods/town.are~                ~override/town.are~           \n"
        "  SAY 0x180 ~Guard~ [GUARD01] ~Fem 6~ [GUARDF]\n"
        "  SAY 0x308 ~You feel warm.~ ~Fem 9~\n",
        ""}},
      {"icewind.are",
       {"\nCOPY ~mods/icewind.are~             ~override/icewind.are~        \n"
        "  SAY 0x190 ~Long Sword~ ~Fem 7~\n",
        ""}},
      {"old.are",
       {"\nCOPY ~mods/old.are~                 ~override/old.are~            \n"
        "  // AREAV0.9 files not supported\n",
        ""}},
      {"broken.spl",
       {"\nCOPY ~mods/broken.spl~              ~override/broken.spl~         \n"
        "  SAY NAME1 ~Long Sword~ ~Fem 7~\n",
        "oops\n"}},
      {"short.itm",
       {"\nCOPY ~mods/short.itm~               ~override/short.itm~          \n"
        "  SAY NAME1 ~Long Sword~ ~Fem 7~\n",
        "Error automating [mods/short.itm] : read of 4 bytes at offset 80 is outside the data "
        "(32 bytes)\n"}},
      {"notes.bak", {"", "Not automating [mods/notes.bak]\n"}},
      {"README", {"", "Not automating [mods/README]\n"}},
  };

  // Files are taken in the order the system lists the directory.
  auto listed = platform::list_directory("mods");
  ASSERT_TRUE(listed);
  aids_test::outputs want;
  for (const std::string& name : *listed) {
    auto it = expected.find(name);
    // Names without an entry, here empty.cre and nested.itm, add nothing to the expected texts, so
    // output for either of them makes the comparison fail.
    if (it == expected.end()) continue;
    want.channel += it->second.first;
    want.console += it->second.second;
  }
  load::game g = sample_strings(rs);
  aids_test::outputs got =
      run_with_channel([&](platform::out_file& out) { automate(g, {"mods"}, min, out); });
  EXPECT_EQ(got.channel, want.channel);
  EXPECT_EQ(got.console, want.console);
}

TEST_F(Automate, SaysOnlyStringsAboveTheMinimumInsideTheTable) {
  struct say_case {
    std::int32_t ref;
    std::int64_t min;
    std::size_t female_entries;  // 0: no DIALOGF.TLK
    std::string say;
  };
  // A strref has to be above the minimum, above 0 and below the number of entries: with minimum
  // -1, strref 0 is still left out, and with ten entries 9 is written but 10 is not. In the last
  // two rows the female string is lacking, for want of a table or because 9 is past its 8 entries,
  // and the line ends with a space after the main text.
  const say_case cases[] = {
      {5, 5, 10, ""},
      {6, 5, 10, "  SAY NAME1 ~Guard~ [GUARD01] ~Fem 6~ [GUARDF]\n"},
      {9, 5, 10, "  SAY NAME1 ~You feel warm.~ ~Fem 9~\n"},
      {10, 5, 10, ""},
      {11, 5, 10, ""},
      {-1, 5, 10, ""},
      {0, -1, 10, ""},
      {-3, -10, 10, ""},
      {1, 0, 10, "  SAY NAME1 ~low 1~ ~Fem 1~\n"},
      {7, 5, 0, "  SAY NAME1 ~Long Sword~ \n"},
      {9, 5, 8, "  SAY NAME1 ~You feel warm.~ \n"},
  };
  for (const say_case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "ref " << c.ref << " min " << c.min << " female " << c.female_entries);
    // The second strref is the creature's NAME2; -1 keeps it from adding a line of its own.
    write_file("mods/x.cre", sample::cre_bytes({c.ref, -1}));
    load::game g = sample_strings(rs, c.female_entries);
    aids_test::outputs got = run_with_channel(
        [&](platform::out_file& out) { automate_file(g, "mods/x.cre", "x.cre", c.min, out); });
    // The COPY line is expected in every case, also when no SAY line follows it.
    EXPECT_EQ(got.channel,
              "\nCOPY ~mods/x.cre~                   ~override/x.cre~              \n" + c.say);
    EXPECT_EQ(got.console, "");
  }
}

// Installer texts have no escape sequences: a path or string holding a tilde is written
// between double quotes so that it reads back whole.
TEST_F(Automate, TextsHoldingTildesAreWrittenBetweenDoubleQuotes) {
  load::game g = sample_strings(rs, 0);
  // A tilde in the text would end a string written between tildes too early, so this one needs the
  // other delimiter.
  g.dialog[6].text = "Costs 50~ gold";
  // Double quotes alone change nothing: without a tilde the text stays between tildes.
  g.dialog[7].text = "Say \"hi\"";
  // The tilde in the directory name touches only the source path, while the one in the file name
  // touches both paths of the COPY line.
  write_file("MODS~1/a~b.cre", sample::cre_bytes({6, 7}));
  aids_test::outputs got =
      run_with_channel([&](platform::out_file& out) { automate(g, {"MODS~1"}, min, out); });
  EXPECT_EQ(got.channel,
            "\nCOPY \"MODS~1/a~b.cre\"               \"override/a~b.cre\"            \n"
            "  SAY NAME1 \"Costs 50~ gold\" [GUARD01] \n"
            "  SAY NAME2 ~Say \"hi\"~ \n");
}

// Region tables whose values point outside the file: the regions that can be read are
// written, then the file's failure is reported and the walk goes on.
TEST_F(Automate, AreasWithBadRegionTablesFailCleanly) {
  struct area_case {
    const char* what;
    std::string bytes;
    std::string says;
    std::string error;
  };
  sample::area_desc negative;
  negative.region_strrefs = {6};
  // The strref lies 100 bytes into a region, so the first read would be at -500 + 100 = -400.
  negative.region_table_offset = -500;
  sample::area_desc beyond;
  beyond.region_strrefs = {6};
  // The sum 0x7fffff00 + 100 = 2147483492 still fits a signed 32-bit integer, so this case is
  // about the end of the data and not about overflow.
  beyond.region_table_offset = 0x7fffff00;
  sample::area_desc too_many;
  too_many.region_strrefs = {6};
  // The file holds one region, from byte 284 to its end at 480. The strref at 384 is read and
  // written; the next would be at 384 + 196 = 580, so the walk ends at the second region, long
  // before the count is used up.
  too_many.region_count = 65535;
  // In the last case 91 bytes remain, so the two-byte value at offset 90 is cut in half and the
  // failure comes before any SAY line.
  const area_case cases[] = {
      {"negative table", sample::are_bytes(negative), "",
       "string reference at negative offset -400"},
      {"table beyond the end", sample::are_bytes(beyond), "",
       "read of 4 bytes at offset 2147483492 is outside the data (480 bytes)"},
      {"count beyond the regions", sample::are_bytes(too_many),
       "  SAY 0x180 ~Guard~ [GUARD01] ~Fem 6~ [GUARDF]\n",
       "read of 4 bytes at offset 580 is outside the data (480 bytes)"},
      {"header cut short", sample::are_bytes({}).substr(0, 0x5B), "",
       "read of 2 bytes at offset 90 is outside the data (91 bytes)"},
  };
  load::game g = sample_strings(rs);
  for (const area_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("mods/a.are", c.bytes);
    aids_test::outputs got =
        run_with_channel([&](platform::out_file& out) { automate(g, {"mods"}, min, out); });
    EXPECT_EQ(got.channel,
              "\nCOPY ~mods/a.are~                   ~override/a.are~              \n" + c.says);
    EXPECT_EQ(got.console, "Error automating [mods/a.are] : " + c.error + "\n");
  }
}

TEST_F(Automate, DirectoriesInListOrderAndRegularFilesIgnored) {
  write_file("first/a.cre", sample::cre_bytes({6, -1}));
  write_file("second/b.cre", sample::cre_bytes({7, -1}));
  write_file("plain.cre", sample::cre_bytes({8, -1}));
  load::game g = sample_strings(rs, 0);
  aids_test::outputs got = run_with_channel([&](platform::out_file& out) {
    // Directories are taken in the order given, without sorting, and the regular file between them
    // does not stop the walk.
    automate(g, {"second", "plain.cre", "first"}, min, out);
  });
  EXPECT_EQ(got.channel,
            "\nCOPY ~second/b.cre~                 ~override/b.cre~              \n"
            "  SAY NAME1 ~Long Sword~ \n"
            "\nCOPY ~first/a.cre~                  ~override/a.cre~              \n"
            "  SAY NAME1 ~Guard~ [GUARD01] \n");
  EXPECT_EQ(got.console, "");

  // A regular file named in the list stays silent, unlike an unhandled file inside a directory,
  // which gets a Not automating message.
  got = run_with_channel([&](platform::out_file& out) { automate(g, {"plain.cre"}, min, out); });
  EXPECT_EQ(got.channel, "");
  EXPECT_EQ(got.console, "");
}

TEST_F(Automate, MissingDirectoryFails) {
  load::game g = sample_strings(rs);
  // This directory could be read but comes after the missing one. The empty channel shows that a
  // missing directory ends the whole run, whereas a bad file is only reported.
  write_file("there/a.cre", sample::cre_bytes({6, -1}));
  aids_test::outputs got = run_with_channel([&](platform::out_file& out) {
    automate(g, {"missing", "there"}, min, out);
  });
  ASSERT_TRUE(got.failure);
  // Searching backwards from position 0 tests for a prefix; the system's reason after it can
  // differ between platforms, so it is only printed.
  EXPECT_EQ(got.failure->rfind("cannot examine [missing]: ", 0), 0u) << *got.failure;
  EXPECT_EQ(got.channel, "");
}

}  // namespace
}  // namespace orvan::aids
