// 2DA table actions, kits, music, string sets, EXTEND and COMPILE on a generated game: the
// exact text of every table after the action, and the undo of the backup set.
#include <gtest/gtest.h>

#include "installer/actions_support.hpp"
#include "installer/tp_data.hpp"
#include "installer/tp_patch.hpp"
#include "sample_game/tables.hpp"

namespace orvan::tp_test {
namespace {

using DataActions = ActionsTest;

// The text a table has in the generated game. Expected results are written as this text plus the
// new row, so a change to the sample tables does not break them.
std::string table(const std::string& name) {
  return sample::kit_table_text(name);
}

TEST_F(DataActions, AppendAddsALineAndChecksItsConstraints) {
  EXPECT_EQ(run({act(act_append{"clasweap.2da", "MYKIT 1 1 0 1", {}})}),
            "Appending game text ...\n");
  EXPECT_EQ(read("override/CLASWEAP.2DA"), table("CLASWEAP") + "MYKIT 1 1 0 1\r\n");
  EXPECT_NE(log_since_last().find("Appended text to [clasweap.2da]\n"), std::string::npos);

  // Division by zero makes the condition 0, so the append is skipped and does not fail.
  auto div0 = op(binop::div, leaf("1"), leaf("0"));
  // Each of the first four appends has one constraint that does not hold: "berserker" is matched
  // with its letter case, BERSERKER is present, the size is not 3, and the division gives 0. The
  // fifth has three constraints that all hold, so its row is the only one added.
  run({act(act_append{"ABCLASRQ.2DA", "NO1 1", {constraint_if{"berserker"}}}),
       act(act_append{"ABCLASRQ.2DA", "NO2 1", {constraint_unless{"BERSERKER"}}}),
       act(act_append{"ABCLASRQ.2DA", "NO3 1", {constraint_if_size_is{3}}}),
       act(act_append{"ABCLASRQ.2DA", "NO4 1", {constraint_if_eval{div0}}}),
       act(act_append{"ABCLASRQ.2DA",
                      "YES 1234567890",
                      {constraint_if{"BERSERKER"}, constraint_unless{"MYKIT"},
                       constraint_if_eval{leaf("3")}}})});
  EXPECT_EQ(read("override/ABCLASRQ.2DA"), table("ABCLASRQ") + "YES 1234567890\r\n");
  std::string log = log_since_last();
  // The log shows at most the first ten characters of a row, so "YES 1234567890" appears as "YES
  // 123456". The dots of the text constraints follow even a short row such as "NO1 1", and the
  // evaluated condition has none. The wording is compared literally.
  for (const char* line : {
           "Not appending [NO1 1...] to [ABCLASRQ.2DA] because it does NOT contain [berserker]\n",
           "Not appending [NO2 1...] to [ABCLASRQ.2DA] because it DOES contains [BERSERKER]\n",
           "Not appending [NO4 1] to [ABCLASRQ.2DA] because condition evaluates to 0\n",
           "May append [YES 123456...] to [ABCLASRQ.2DA] because it DOES contain [BERSERKER]\n",
           "May append [YES 123456...] to [ABCLASRQ.2DA] because it does NOT contain [MYKIT]\n",
           "May appending [YES 123456] to [ABCLASRQ.2DA] because condition evaluates to 3\n",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("NO3"), std::string::npos);  // IF_SIZE_IS says nothing

  // Blank lines go, a last line without its break gets one.
  sample::write_file("override/ODD.2DA", "2DA V1.0\n\n0\r\n  A\r\nR 1");
  platform::forget_cached_directories();
  run({act(act_append{"ODD.2DA", "S 2", {}})});
  // Bare line feeds are turned into CRLF as well, so the whole table ends up with one kind of line
  // break.
  EXPECT_EQ(read("override/ODD.2DA"), "2DA V1.0\r\n0\r\n  A\r\nR 1\r\nS 2\r\n");
  undo_backup_set();
  // The undo gives back the exact bytes, mixed line breaks and blank line included, because the
  // backup is a copy of the file and not of its parsed lines.
  EXPECT_EQ(read("override/ODD.2DA"), "2DA V1.0\n\n0\r\n  A\r\nR 1");
  // ODD.2DA was written after the snapshot, so it remains as a difference. The other two tables
  // came from the archive: their override copies had no backup and were removed.
  EXPECT_EQ(changed_since_start(), std::vector<std::string>{"override/ODD.2DA"});
}

TEST_F(DataActions, AFailedWriteLeavesTheOldTable) {
  // The disk, but writes into override stop after 10 bytes as on a full disk (the backup
  // copy is made).
  platform::file_system full = platform::disk();
  // Other paths, such as the backup copy, go to the real disk. Under override/ the first 10 bytes
  // are written before the failure, so a partial file really exists and the code under test has to
  // clean it up.
  full.write = [](const std::string& path, std::string_view bytes) {
    if (path.rfind("override/", 0) != 0) return platform::disk().write(path, bytes);
    platform::disk().write(path, bytes.substr(0, 10));
    throw failure("[" + path + "]: No space left on device");
  };
  // The run now points at a local object. The pointer is set back right after the action, before
  // any check and before the fixture closes the backup set and the log through r_.
  r_.files = &full;
  // WEAPPROF is the table that already lies in override, so there is an old file to preserve. The
  // eight cells match its eight lines; a wrong count would fail before anything was written.
  auto f = run_failing(
      {act(act_append_col{"WEAPPROF.2DA", {"", "", "K", "1", "2", "3", "4", "5"}, {}})});
  r_.files = &platform::disk();
  EXPECT_EQ(f.message.rfind("cannot write [override/WEAPPROF.2DA]: ", 0), 0u) << f.message;
  EXPECT_NE(f.message.find("No space left on device"), std::string::npos) << f.message;
  // The backup copy was complete before the write was tried, and the old table is still in place,
  // so the failed write did not go over it.
  EXPECT_EQ(read("backup/0/WEAPPROF.2DA"), table("WEAPPROF"));
  EXPECT_EQ(read("override/WEAPPROF.2DA"), table("WEAPPROF"));
  // Nothing but the game's files is left in override: no partial temporary file.
  std::vector<std::string> in_override;
  for (const auto& e : std::filesystem::directory_iterator("override"))
    in_override.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(in_override.begin(), in_override.end());
  EXPECT_EQ(in_override, (std::vector<std::string>{"BALDUR.BCS", "WEAPPROF.2DA"}));
}

TEST_F(DataActions, AppendColAddsAColumn) {
  // There is one cell for each line of the table, counting the signature, the default value and
  // the heading. The first two are empty, the third is the name of the column. A new cell follows
  // a single space and is not aligned with the others.
  EXPECT_EQ(run({act(act_append_col{"ABCLSMOD.2DA", {"", "", "EXTRA", "1", "2"}, {}})}),
            "Appending game text column-wise ...\n");
  EXPECT_EQ(read("override/ABCLSMOD.2DA"),
            "2DA V1.0 \r\n"
            "0 \r\n"
            "             STR DEX CON INT WIS CHR EXTRA\r\n"
            "FIGHTER      0   0   0   0   0   0 1\r\n"
            "BERSERKER    0   0   0   0   0   0 2\r\n");
  // Four cells for five lines: the action refuses and does not fill up the missing one.
  auto f = run_failing({act(act_append_col{"ALIGNMNT.2DA", {"", "", "X", "1"}, {}})});
  EXPECT_EQ(f.message, "cannot append column-wise to ALIGNMNT.2DA");
  EXPECT_EQ(f.console,
            "Appending game text column-wise ...\nCannot append column-wise because there are 5 "
            "lines in ALIGNMNT.2DA but I was only given 4 things to append\n");
  // Now the number of cells is right, so the constraint alone keeps the column out. An unmet
  // constraint is no failure.
  run({act(act_append_col{"ALIGNMNT.2DA", {"", "", "X", "1", "2"}, {constraint_if{"nothing"}}})});
  EXPECT_NE(
      log_since_last().find("Not appending cols to [ALIGNMNT.2DA] because it does NOT contain "
                            "[nothing]\n"),
      std::string::npos);
  g_.settings.allowed_missing = {"NOTHERE.2DA"};
  // For a table that is allowed to be missing the cells are not counted against its lines: the
  // action logs it, makes no file and goes on.
  run({act(act_append_col{"NOTHERE.2DA", {"x"}, {}})});
  EXPECT_NE(log_since_last().find("[NOTHERE.2DA]: empty or does not exist\n"), std::string::npos);
  EXPECT_FALSE(platform::exists("override/NOTHERE.2DA"));
}

// ADD_KIT needs both numbers: the next row number becomes the number of the kit, and the column
// count becomes the place of its column in WEAPPROF.
TEST_F(DataActions, RowAndColumnNumbersOfTheTables) {
  std::int64_t row = 0, cols = 0;
  testing_support::console_of([&] {
    row = tp::next_row_number(g_, "KITLIST.2DA");
    cols = tp::column_count(g_, "WEAPPROF.2DA");
  });
  // The kits are numbered 0 to 3, so the next is 4. WEAPPROF has six headings, ID to BERSERKER;
  // counted from 0, a column added after them has index 6.
  EXPECT_EQ(row, 4);
  EXPECT_EQ(cols, 6);
  auto f = testing_support::failure_of([&] { tp::column_count(g_, "ABCLASRQ.2DA"); });
  EXPECT_EQ(f.console, "ERROR: cannot find col numbers in ABCLASRQ.2DA\n");
  f = testing_support::failure_of([&] { tp::next_row_number(g_, "LUABBR.2DA"); });
  EXPECT_EQ(f.console, "ERROR: cannot find line numbers in LUABBR.2DA\n");
}

// A kit that touches every table. The weapprof text is a column written in one line: the heading
// MYKIT, then 1 2 2 0 2 for the five weapon rows. stweap holds the cells of 25STWEAP without the
// heading, the second one empty on purpose. The help text "Hello" is already in the string table,
// while the two names are new strings.
kit_spec my_kit() {
  kit_spec k;
  k.name = "MYKIT";
  k.clasweap = "MYKIT 1 1 0 1";
  k.weapprof = "MYKIT 1 2 2 0 2";
  k.abclasrq = "MYKIT 9 0 0 0 0 0";
  k.abclsmod = "MYKIT 0 0 0 0 0 0";
  k.abdcdsrq = "MYKIT 15 0 0 0 0 0";
  k.abdcscrq = "MYKIT 17 0 0 0 0 0";
  k.alignmnt = "MYKIT 1 1 1 1 1 1 1 1 1";
  k.dualclas = "MYKIT 0 1 1 1 1 0";
  k.kit_table = "mymod/clabmy.2da";
  k.extra_tables = "K_FI_H";
  k.kitlist_last = "0x00004000 2";
  k.luabbr = "Fm";
  k.stweap = {"1", ""};
  k.lower = lit("my kit");
  k.mixed = lit("My Kit");
  k.help = lit("Hello");
  return k;
}

// SetUp calls extra_files before it takes the snapshot, so the mod's files count as part of the
// starting state and do not show up as changes. It also runs before the game is loaded. The music
// directory is where ADD_MUSIC puts its file.
class KitActions : public DataActions {
  void extra_files() override {
    sample::write_file("mymod/clabmy.2da", "2DA V1.0\r\n****\r\n   1\r\nABILITY1 ****\r\n");
    sample::write_file("mymod/ms.mus", "music");
    platform::make_directory("music");
  }
};

TEST_F(KitActions, AddKitWritesEveryTable) {
  // ADD_KIT lets the names of the script be missing while it works. The check of the empty list
  // further down shows that this does not outlast the action.
  script_.allow_missing = {"ALSO.2DA"};
  std::string console = run({act(act_add_kit{my_kit()})});
  // Only the first 21 and the last 16 characters are compared, since the actions run inside
  // ADD_KIT print lines of their own between them.
  EXPECT_EQ(console.substr(0, 21), "Adding MYKIT Kit ...\n");
  EXPECT_EQ(console.substr(console.size() - 16), "Added MYKIT Kit\n");
  // The lower and mixed names are new strings 4 and 5; the help text is entry 3.
  EXPECT_EQ(read("override/KITLIST.2DA"),
            table("KITLIST") + "4  MYKIT 4 5 3 CLABMY 6 0x00004000 2\r\n");
  EXPECT_EQ(read("override/CLASWEAP.2DA"), table("CLASWEAP") + "MYKIT 1 1 0 1\r\n");
  EXPECT_EQ(read("override/ABCLASRQ.2DA"), table("ABCLASRQ") + "MYKIT 9 0 0 0 0 0\r\n");
  EXPECT_EQ(read("override/ABCLSMOD.2DA"), table("ABCLSMOD") + "MYKIT 0 0 0 0 0 0\r\n");
  EXPECT_EQ(read("override/ABDCDSRQ.2DA"), table("ABDCDSRQ") + "MYKIT 15 0 0 0 0 0\r\n");
  EXPECT_EQ(read("override/ABDCSCRQ.2DA"), table("ABDCSCRQ") + "MYKIT 17 0 0 0 0 0\r\n");
  EXPECT_EQ(read("override/ALIGNMNT.2DA"), table("ALIGNMNT") + "MYKIT 1 1 1 1 1 1 1 1 1\r\n");
  EXPECT_EQ(read("override/DUALCLAS.2DA"), table("DUALCLAS") + "MYKIT 0 1 1 1 1 0\r\n");
  EXPECT_EQ(read("override/LUABBR.2DA"), table("LUABBR") + "MYKIT     Fm\r\n");
  // Each extra table gets a row with its own next number and the number of the kit: rows 0 and 1
  // exist, so row 2 holds 4.
  EXPECT_EQ(read("override/K_FI_H.2DA"), "2DA V1.0\r\n0\r\n   VALUE\r\n0  1\r\n1  2\r\n2  4\r\n");
  EXPECT_EQ(read("override/CLABMY.2DA"), "2DA V1.0\r\n****\r\n   1\r\nABILITY1 ****\r\n");
  // The six words of the weapprof line become the cells of the new last column, one for each line
  // from the heading down.
  EXPECT_EQ(read("override/WEAPPROF.2DA"),
            "2DA V1.0 \r\n"
            "0 \r\n"
            "                  ID   NAME_REF DESC_REF FIGHTER RANGER BERSERKER MYKIT\r\n"
            "STRENGTH          0    0        0        0       0      0 1\r\n"
            "LARGE_SWORD       89   8668     9372     2       2      2 2\r\n"
            "SMALL_SWORD       90   8733     9373     2       2      2 2\r\n"
            "BOW               91   8734     9374     2       2      0 0\r\n"
            "SPIKED            92   8735     9375     2       2      2 2\r\n");
  // Pads a cell with spaces to 20 characters and leaves a longer one as it is; the test for the
  // size keeps the unsigned subtraction from wrapping.
  auto w = [](std::string s) { return s.append(s.size() < 20 ? 20 - s.size() : 0, ' '); };
  // This table is laid out again in cells of 20 characters. The first two lines get an empty cell,
  // the heading gets the name of the kit, and the empty second stweap value shows as 20 spaces.
  EXPECT_EQ(read("override/25STWEAP.2DA"),
            w("2DA") + w("V1.0") + w("") + "\r\n" +                                  //
                w("****") + w("") + "\r\n" +                                         //
                w("FIGHTER") + w("RANGER") + w("BERSERKER") + w("MYKIT") + "\r\n" +  //
                w("LARGE_SWORD") + w("1") + w("1") + w("1") + w("1") + "\r\n" +      //
                w("SMALL_SWORD") + w("1") + w("1") + w("1") + w("") + "\r\n");
  // Later actions refer to the kit by its number through this variable.
  EXPECT_EQ(var::substitute_variables(r_.variables, "%MYKIT%"), "4");
  EXPECT_TRUE(g_.settings.allowed_missing.empty());

  // Added again: the kit is found in override/kitlist.2da and nothing changes.
  auto now = files();
  // A kit that is present is skipped with a message and is no failure, so a mod can go on with its
  // next action. The snapshot proves that no table got a second row.
  console = run({act(act_add_kit{my_kit()})});
  EXPECT_EQ(console, "Adding MYKIT Kit ...\n\n\nERROR: Kit [MYKIT] already present! Skipping!\n\n");
  EXPECT_EQ(changed(files(), now), std::vector<std::string>{});
  // The name is looked for ignoring letter case, but as written: MYK.T is another kit, and
  // its number is bound to %MYK.T% alone.
  kit_spec lower = my_kit();
  lower.name = "mykit";
  console = run({act(act_add_kit{lower})});
  EXPECT_NE(console.find("ERROR: Kit [mykit] already present! Skipping!"), std::string::npos);
  kit_spec dotted = my_kit();
  dotted.name = "MYK.T";
  console = run({act(act_add_kit{dotted})});
  EXPECT_NE(console.find("Added MYK.T Kit\n"), std::string::npos) << console;
  // The line break in front pins the 5 to the start of a row: the second kit takes the number
  // after MYKIT's 4.
  EXPECT_NE(read("override/KITLIST.2DA").find("\r\n5  MYK.T "), std::string::npos);
  EXPECT_EQ(var::substitute_variables(r_.variables, "%MYKIT% %MYK.T%"), "4 5");

  // Both kits changed WEAPPROF within one backup set. Getting the original back shows that the
  // backup dates from before the first change and was not replaced at the second.
  undo_backup_set();
  EXPECT_EQ(changed_since_start(), std::vector<std::string>{});
}

// ADD_KIT changes the shared list of allowed names for its own duration, so it has to put the old
// list back on the way out through a failure too. Otherwise the names would stay allowed for later
// actions.
TEST_F(KitActions, AllowedMissingIsPutBackAfterAFailure) {
  g_.settings.allowed_missing = {"BEFORE.2DA"};
  script_.allow_missing = {"ALSO.2DA"};
  kit_spec k = my_kit();
  k.kit_table = "mymod/nosuch.2da";  // the COPY fails after the first tables
  auto f = run_failing({act(act_add_kit{k})});
  EXPECT_EQ(f.message, "cannot examine [mymod/nosuch.2da]: No such file or directory");
  EXPECT_EQ(g_.settings.allowed_missing, std::vector<std::string>{"BEFORE.2DA"});
  // The tables written before the failure stay, and KITLIST, written after the COPY, was not
  // reached. The action does not roll back its own work; that is left to the backup set.
  EXPECT_TRUE(platform::exists("override/ALIGNMNT.2DA"));
  EXPECT_FALSE(platform::exists("override/KITLIST.2DA"));
}

TEST_F(KitActions, MissingAllowedTablesStartEmpty) {
  // LUABBR and 25STWEAP may be missing: the first is written fresh, the second left alone.
  platform::remove_file("override/WEAPPROF.2DA");
  // Builds the same game again without the two tables. The game in g_ still describes the old
  // archive, so it has to be loaded anew, after the cached directories are dropped.
  sample::game_desc d = actions_game();
  std::erase_if(d.resources, [](const sample::resource& r) {
    return r.name == "LUABBR" || r.name == "25STWEAP";
  });
  sample::write_game(d, ".");
  platform::forget_cached_directories();
  testing_support::console_of(
      [&] { g_ = load::load_game(r_, load::game_settings{.game_paths = {"."}}); });
  // SetUp took this number from the game loaded first. New strings are numbered from the end of
  // the table now in use.
  tr_.next = static_cast<std::int64_t>(g_.dialog.size());
  // Neither the settings nor the script names any table as allowed to be missing here, so the
  // leave for LUABBR and 25STWEAP comes from ADD_KIT itself.
  run({act(act_add_kit{my_kit()})});
  // The row is added to an empty text, which leaves an empty first line before it.
  EXPECT_EQ(read("override/LUABBR.2DA"), "\r\nMYKIT     Fm\r\n");
  EXPECT_FALSE(platform::exists("override/25STWEAP.2DA"));
  EXPECT_NE(log_since_last().find("[25STWEAP.2DA]: empty or does not exist\n"), std::string::npos);
}

TEST_F(KitActions, AddMusicRegistersTheSong) {
  // The action works through an append and a copy, and their console lines show between its own.
  EXPECT_EQ(run({act(act_add_music{"MySong", "mymod/ms.mus"})}),
            "Adding MySong Music ...\nAppending game text ...\nCopying 1 file(s) ...\n"
            "Added MySong Music\n");
  // The table gets the file name without its directory, as the file itself is copied into music/.
  EXPECT_EQ(read("override/SONGLIST.2DA"), table("SONGLIST") + "3 MySong ms.mus\r\n");
  EXPECT_EQ(read("music/ms.mus"), "music");
  EXPECT_EQ(var::substitute_variables(r_.variables, "song %MySong%"), "song 3");
}

TEST_F(DataActions, StringSetByNumberAndByText) {
  // @1 refers to @2, so the new text is found only by following the reference. The sound of @2
  // comes along with its text.
  tra::load_translations(tr_, {{1, dlg::TraRef{2}}, {2, lit("Blade", "BLADE01")}});
  std::string console =
      run({act(act_string_set{"Hello", lit("Goodbye")}), act(act_string_set{"2", dlg::TraRef{1}}),
           act(act_string_set{"Nobody says this", lit("x")})});
  // "Hello" stands in entries 1 and 3, and both change, the higher number first. "2" is taken as a
  // number. A text that no entry holds changes nothing, prints nothing and does not fail.
  EXPECT_EQ(console, "Changing string #3\nChanging string #1\nChanging string #2\n");
  EXPECT_EQ(g_.dialog[1].text, "Goodbye");
  EXPECT_EQ(g_.dialog[3].text, "Goodbye");
  EXPECT_EQ(g_.dialog[2].text, "Blade");
  EXPECT_EQ(g_.dialog[2].sound, "BLADE01");
  EXPECT_TRUE(g_.dialog_modified);
  // The new text has to be a text or a translation; a reference to another entry is refused.
  auto f = run_failing({act(act_string_set{"1", dlg::Strref{2}})});
  EXPECT_EQ(f.message, "SET_STRING does not allow #strrefs");
  f = run_failing({act(act_string_set{"99", lit("x")})});
  EXPECT_EQ(f.message, "SET_STRING out of range");
  // The line about the change is printed before the number is checked, so it appears even though
  // no entry is changed.
  EXPECT_EQ(f.console, "Changing string #99\nSET_STRING 99 out of range 0 -- 4\n");
}

// By text, the entries are found as the run has left them: a text set by an earlier action
// is found, and an entry that no longer holds the text is not.
TEST_F(DataActions, StringSetByTextFindsTheTextsAsTheyStand) {
  // At the start entries 1 and 3 hold "Hello". After the first action neither does, so the third
  // finds nothing and prints nothing. "Farewell" is given to entry 1, then 3, then 2, and the last
  // action visits them in the reverse order: 2, 3, 1.
  std::string console =
      run({act(act_string_set{"Hello", lit("Bye")}), act(act_string_set{"Bye", lit("Farewell")}),
           act(act_string_set{"Hello", lit("Again")}), act(act_string_set{"2", lit("Farewell")}),
           act(act_string_set{"Farewell", lit("So long")})});
  EXPECT_EQ(console,
            "Changing string #3\nChanging string #1\n"  // Hello
            "Changing string #1\nChanging string #3\n"  // Bye, the latest change first
            "Changing string #2\n"
            "Changing string #2\nChanging string #3\nChanging string #1\n");
  for (std::size_t i : {1, 2, 3}) EXPECT_EQ(g_.dialog[i].text, "So long") << i;
}

class ScriptActions : public DataActions {
  void extra_files() override { sample::write_file("mymod/add.bcs", script_bytes(18, 5)); }
};

TEST_F(ScriptActions, ExtendAddsBlocksAtTheEndOrTheTop) {
  std::string console =
      run({act(act_extend_bottom{{false, "baldur.bcs", "mymod/add.bcs", {}, {}}}),
           act(act_extend_top{{false, "WTASIGHT.BCS", "mymod/add.bcs", {}, {}}})});
  EXPECT_EQ(console, "Extending game scripts ...\nExtending game scripts ...\n");
  // A compiled script is its blocks between two SC lines. Taking those off each script lets the
  // expected file be built as one pair around both blocks, which is how the extended script has to
  // look.
  auto body = [this](const std::string& s) { return tp::strip_compiled_block(r_, s) + "\n"; };
  EXPECT_EQ(read("override/baldur.bcs"),
            "SC\n" + body(script_bytes(17, 4)) + body(script_bytes(18, 5)) + "SC\n");
  EXPECT_EQ(read("override/WTASIGHT.BCS"),
            "SC\n" + body(script_bytes(18, 5)) + body(script_bytes(16, 3)) + "SC\n");
  std::string log = log_since_last();
  EXPECT_NE(log.find("Extended script [baldur.bcs] with [mymod/add.bcs]\n"), std::string::npos);
  // Extending a script opens a level of translations for the added one, and this shows that it is
  // closed again.
  EXPECT_EQ(tra::stack_depth(tr_), 1u);

  // The REGEXP form extends every matching script; the source may be patched first.
  run({act(act_extend_bottom{
      {true, "WTA.*", "mymod/add.bcs", {patch_replace_textually{"18", "19"}}, {}}})});
  EXPECT_EQ(read("override/WTASIGHT.BCS"), "SC\n" + body(script_bytes(18, 5)) +
                                               body(script_bytes(16, 3)) +
                                               body(script_bytes(19, 5)) + "SC\n");
  // Deleting 999 bytes is more than the small source allows, so the patch fails. The next check
  // shows that the translation level is closed on this path too.
  auto f = run_failing({act(
      act_extend_top{{false, "baldur.bcs", "mymod/add.bcs", {patch_delete_bytes{0, 999}}, {}}})});
  EXPECT_EQ(f.console,
            "Extending game scripts ...\nERROR: [mymod/add.bcs] -> [baldur.bcs] Patching "
            "Failed (EXTEND_TOP/BOTTOM)\n");
  EXPECT_EQ(tra::stack_depth(tr_), 1u);
  undo_backup_set();
  // baldur.bcs was in override and comes back from its backup, while WTASIGHT came from the
  // archive and its override copy is removed.
  EXPECT_EQ(changed_since_start(), std::vector<std::string>{});
}

// The operations are replaced by recorders, so the test sees the order of the calls and the depth
// of the translation stack at each load without compiling anything.
TEST_F(ScriptActions, CompileRunsTheDriversOperationsInOrder) {
  std::vector<std::string> calls;
  std::vector<std::size_t> depths;
  ops_.load_tra_file = [&](const std::string& f) {
    calls.push_back("tra " + f);
    depths.push_back(tra::stack_depth(tr_));
  };
  ops_.parse_d_file = [&](const std::string& f) { calls.push_back("d " + f); };
  ops_.compile_baf_to_override = [&](const std::string& f) { calls.push_back("baf " + f); };
  ops_.process_d_files = [&](load::game& g, const std::string& dir) {
    calls.push_back("process " + dir);
    EXPECT_EQ(&g, &g_);
  };
  tp_language english{"English", "english", {}};
  // Both AUTO_TRA patterns apply, in the order of the flags, and the unrelated flag between them
  // is passed over.
  script_.flags = {flag_auto_tra{"mymod/%s"}, flag_menu_style{"x"}, flag_auto_tra{"mymod/all"}};
  tp_env e = env();
  // The environment keeps a pointer to the language, whose directory "english" takes the place of
  // %s in the paths.
  e.language = &english;
  std::string console = testing_support::console_of([&] {
    process_action(e, act(act_compile{{"mymod/a.d", "mymod/Sub/B.Baf", "mymod/c.dlg.txt"},
                                      {"mymod/%s/setup.tra"}}));
  });
  EXPECT_EQ(console, "Compiling 3 dialogues/scripts ...\nProcessing 3 dialogues/scripts ...\n");
  // The explicit TRA file is loaded once, before all sources. Each source then loads one file per
  // AUTO_TRA pattern, named after the source without its directory and last extension, so
  // c.dlg.txt gives c.dlg.TRA. "Baf" is recognised in any letter case, and other extensions count
  // as D. The dialogues are processed together, once, at the end.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "tra mymod/english/setup.tra", "tra mymod/english/a.TRA",
                       "tra mymod/all/a.TRA", "d mymod/a.d", "tra mymod/english/B.TRA",
                       "tra mymod/all/B.TRA", "baf mymod/Sub/B.Baf", "tra mymod/english/c.dlg.TRA",
                       "tra mymod/all/c.dlg.TRA", "d mymod/c.dlg.txt", "process override"}));
  // One load for the explicit file at depth 2, then two for each of the three sources at depth 3:
  // every source has a level of its own above the shared one, so its texts do not reach the next
  // source.
  EXPECT_EQ(depths, (std::vector<std::size_t>{2, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(tra::stack_depth(tr_), 1u);

  // A failing compilation leaves the translation stack and the game as they were.
  ops_.parse_d_file = [](const std::string&) { throw failure("bad D"); };
  auto f = run_failing({act(act_compile{{"x.d"}, {}})});
  EXPECT_EQ(f.message, "bad D");
  // The failure came while both levels were open, and both are closed.
  EXPECT_EQ(tra::stack_depth(tr_), 1u);
  // Without the operation the action says what is missing.
  ops_.compile_baf_to_override = nullptr;
  f = run_failing({act(act_compile{{"x.baf"}, {}})});
  EXPECT_EQ(f.message, "compiling BAF scripts is not available");
}

}  // namespace
}  // namespace orvan::tp_test
