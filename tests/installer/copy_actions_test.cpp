// Copy actions on a generated game: the files they write, byte for byte, their messages,
// and the undo of the backup set they fill.
#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "installer/actions_support.hpp"

namespace orvan::tp_test {
namespace {

using namespace std::string_literals;

// Builds the description shared by the copy actions: from_game is true for COPY_EXISTING, which
// looks names up in the game, and false for COPY, which takes them as paths.
copy_spec copy_of(bool from_game, bool regexp,
                  std::vector<std::pair<std::string, std::string>> pairs,
                  std::vector<tp_patch> patches = {}, std::vector<tp_constraint> constraints = {}) {
  return copy_spec{from_game, regexp, std::move(pairs), std::move(patches), std::move(constraints)};
}
tp_action copy_existing(std::string from, std::string to, std::vector<tp_patch> patches = {},
                        std::vector<tp_constraint> constraints = {}) {
  return act(act_copy{copy_of(true, false, {{std::move(from), std::move(to)}}, std::move(patches),
                              std::move(constraints))});
}

using testing_support::with_int;

using CopyActions = ActionsTest;

// A location may be a name or a number, and a destination may be a directory or a file. Offsets
// agree between the two forms: NAME2 is 0x0C, and NAME1 is 0x08.
TEST_F(CopyActions, SayByNameAndByNumberAndTheUndo) {
  std::string console =
      run({copy_existing("sw1h01.itm", "override", {patch_say{"NAME2", lit("Sword")}}),
           copy_existing("SW2H01.ITM", "override/SW2H01.ITM",
                         {patch_say{"0x0c", lit("Sword")}, patch_say{"NAME1", lit("Mace")}})});
  EXPECT_EQ(console, "Copying 1 file(s) ...\nCopying 1 file(s) ...\n");
  // Entry 2 is "Sword"; "Mace" is the first new string, numbered after the table.
  EXPECT_EQ(read("override/SW1H01.ITM"), with_int(item_bytes(1), 0x0C, 2));
  EXPECT_EQ(read("override/SW2H01.ITM"), with_int(with_int(item_bytes(2), 0x0C, 2), 0x08, 4));
  std::string log = log_since_last();
  EXPECT_NE(log.find("Copied [sw1h01.itm] to [override/sw1h01.itm]\n"), std::string::npos);
  EXPECT_NE(log.find("Copied [SW2H01.ITM] to [override/SW2H01.ITM]\n"), std::string::npos);
  // "Sword" was found in the table both times and added nothing, so "Mace" is the single new
  // string.
  ASSERT_EQ(tr_.added.size(), 1u);
  EXPECT_EQ(tr_.added[0].second, 4);

  // A name of the table in the wrong case fails the component after the listing.
  auto f = run_failing({copy_existing("RING01.ITM", "override", {patch_say{"name2", lit("X")}})});
  EXPECT_EQ(f.message, "unknown symbolic patch location [name2]");
  EXPECT_NE(f.console.find("ERROR: [RING01.ITM] -> [override] Patching Failed (COPY) (unknown "
                           "symbolic patch location [name2])\n"),
            std::string::npos);
  // Patches run before the file is written, so a failed one leaves no output behind.
  EXPECT_FALSE(platform::exists("override/RING01.ITM"));

  undo_backup_set();
  EXPECT_EQ(changed_since_start(), std::vector<std::string>{});
}

// Byte 0 is set to 1, yet the read after it still gets 'I', which is 73, and that goes to byte 1.
// The value 70000 is cut to its low 16 bits, 0x1170, and lands as 70 11. The last write stores the
// four bytes at offset 4, read as a number, plus one.
TEST_F(CopyActions, ReadsSeeTheFileAsLoaded) {
  run({copy_existing(
      "SW1H01.ITM", "override",
      {patch_write{1, "0", leaf("1")}, patch_read{1, "0", "x"}, patch_write{1, "1", leaf("%x%")},
       patch_write{2, "2", leaf("70000")}, patch_read{4, "4", "sig"},
       patch_write{4, "8", op(binop::add, leaf("%sig%"), leaf("1"))}})});
  std::string expected = item_bytes(1);
  expected[0] = '\1';
  expected[1] = 'I';
  expected[2] = '\x70';
  expected[3] = '\x11';
  expected = with_int(expected, 8, util::read_int(item_bytes(1), 4) + 1);
  EXPECT_EQ(read("override/SW1H01.ITM"), expected);
  // Variables hold text, so the byte comes back as the decimal string "73".
  EXPECT_EQ(var::value_of(r_.variables, "x"), "73");
}

// IF and UNLESS search for plain text with case counted: "itm" does not match ITM, and the dot in
// "I.M" stands for itself. A copy with several constraints, as for G, goes ahead when all of them
// hold, and any non-zero number counts as true.
TEST_F(CopyActions, ConstraintsDecideAndSayWhyInTheLog) {
  // Dividing by zero is no failure here: the condition comes out as 0, so F is not copied.
  auto div0 = op(binop::div, leaf("1"), leaf("0"));
  run({
      copy_existing("SW1H01.ITM", "override/A.ITM", {}, {constraint_if{"itm"}}),
      copy_existing("SW1H01.ITM", "override/B.ITM", {}, {constraint_if{"I.M"}}),
      copy_existing("SW1H01.ITM", "override/C.ITM", {}, {constraint_if{"ITM"}}),
      copy_existing("SW1H01.ITM", "override/D.ITM", {}, {constraint_unless{"V1"}}),
      copy_existing("SW1H01.ITM", "override/E.ITM", {}, {constraint_if_size_is{12}}),
      copy_existing("SW1H01.ITM", "override/F.ITM", {}, {constraint_if_eval{div0}}),
      copy_existing(
          "SW1H01.ITM", "override/G.ITM", {},
          {constraint_if_size_is{0x200}, constraint_unless{"#!#"}, constraint_if_eval{leaf("2")}}),
      // Constraints look at the contents as loaded, before any patch.
      copy_existing("SW1H01.ITM", "override/H.ITM", {patch_write_ascii{"0", "#!#"}},
                    {constraint_unless{"#!#"}}),
  });
  for (const char* absent : {"A", "B", "D", "E", "F"})
    EXPECT_FALSE(platform::exists("override/"s + absent + ".ITM")) << absent;
  EXPECT_EQ(read("override/C.ITM"), item_bytes(1));
  EXPECT_EQ(read("override/G.ITM"), item_bytes(1));
  // The patch puts in the very text that UNLESS forbids, and the copy still happens because the
  // constraint was judged on the loaded contents.
  EXPECT_EQ(read("override/H.ITM"), "#!#" + item_bytes(1).substr(3));
  std::string log = log_since_last();
  for (const char* line : {
           "Not copying [SW1H01.ITM] to [override/A.ITM] because it does NOT contain [itm]\n",
           "Not copying [SW1H01.ITM] to [override/B.ITM] because it does NOT contain [I.M]\n",
           "Not copying [SW1H01.ITM] to [override/D.ITM] because it DOES contain [V1]\n",
           "Not copying [SW1H01.ITM] to [override/E.ITM] because size is 512, NOT 12\n",
           "Not copying [SW1H01.ITM] to [override/F.ITM] because condition evaluates to 0\n",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The patterns ignore case, as "ring0." finding RING01 shows, and cover both item and spell files.
// The console counts the pairs as written, 2, although four files are copied.
TEST_F(CopyActions, RegexpCopiesInTheReverseOfIndexOrder) {
  std::string console =
      run({act(act_copy{copy_of(true, true, {{"SW1H", "override"}, {"ring0.", "."}})})});
  EXPECT_EQ(console, "Copying 2 file(s) ...\n");
  EXPECT_EQ(read("RING01.ITM"), item_bytes(5));
  EXPECT_EQ(read("override/SW1H01.ITM"), item_bytes(1));
  EXPECT_EQ(read("override/SW1H02.ITM"), item_bytes(3));
  EXPECT_EQ(read("override/SW1H03.SPL"), item_bytes(4));
  EXPECT_FALSE(platform::exists("override/SW2H01.ITM"));
  std::string log = log_since_last();
  auto at = [&](const std::string& name) { return log.find("Copied [" + name + "]"); };
  // npos is the largest value of its type, so a missing SW1H01 line would let the last comparison
  // pass. If one of the other two lines were missing, a comparison would fail by itself.
  ASSERT_NE(at("SW1H01.ITM"), std::string::npos);
  EXPECT_LT(at("SW1H03.SPL"), at("SW1H02.ITM"));
  EXPECT_LT(at("SW1H02.ITM"), at("SW1H01.ITM"));
}

TEST_F(CopyActions, RegexpNamesMatchFromTheirStartAndTheRestStandsAsWritten) {
  // "W1H" matches inside names but not from their start: the pair stays as written and the
  // missing resource fails the action.
  auto f = run_failing({act(act_copy{copy_of(true, true, {{"W1H", "override"}})})});
  // The name was written without an extension, so nothing follows the dot in the message.
  EXPECT_EQ(f.message, "resource W1H. not found");
}

TEST_F(CopyActions, DirectoriesCopyTheirFilesAndSkipSubdirectories) {
  sample::write_file("mymod/a.itm", "A");
  sample::write_file("mymod/b.txt", "B");
  sample::write_file("mymod/sub/c.itm", "C");
  sample::write_file("mymod/one.itm", "ONE");
  platform::forget_cached_directories();
  run({act(act_copy{copy_of(false, false, {{"mymod", "override"}, {"mymod/one.itm", "."}})})});
  EXPECT_EQ(read("override/a.itm"), "A");
  EXPECT_EQ(read("override/b.txt"), "B");
  EXPECT_FALSE(platform::exists("override/c.itm"));
  EXPECT_FALSE(platform::exists("override/sub"));
  EXPECT_EQ(read("one.itm"), "ONE");
  // The undo removes the copies but not the files under mymod. Those were written by the test
  // after SetUp took its snapshot, so they remain as differences.
  undo_backup_set();
  EXPECT_EQ(changed_since_start(), (std::vector<std::string>{"mymod/a.itm", "mymod/b.txt",
                                                             "mymod/one.itm", "mymod/sub/c.itm"}));
}

// Patches given with a directory apply to the files inside it. Four bytes do not fit into the
// one-byte a.itm, and the error stops the action before that file is written.
TEST_F(CopyActions, AFailedPatchInADirectoryFailsTheAction) {
  sample::write_file("mymod/a.itm", "A");
  platform::forget_cached_directories();
  auto f = run_failing({act(
      act_copy{copy_of(false, false, {{"mymod", "override"}}, {patch_write{4, "0", leaf("1")}})})});
  EXPECT_EQ(f.message, "WRITE_LONG of 4 bytes at offset 0 is outside the file of 1 bytes");
  EXPECT_FALSE(platform::exists("override/a.itm"));
}

TEST_F(CopyActions, AWriteThatCannotBeDoneNamesTheFile) {
  // Directories are not created: the copy fails and names its destination.
  auto f = run_failing({copy_existing("SW1H01.ITM", "nodir/SW1H01.ITM")});
  // Only the beginning is compared, because the rest is the system's own wording of the reason.
  EXPECT_EQ(f.message.rfind("cannot write [nodir/SW1H01.ITM]: ", 0), 0u) << f.message;
  EXPECT_FALSE(platform::exists("nodir"));
}

// WEAPPROF and BALDUR are in override from the start, so copying over them has to save the old
// contents first.
TEST_F(CopyActions, OverwrittenFilesAreBackedUpAndPutBack) {
  run({copy_existing("WEAPPROF.2DA", "override", {patch_replace_textually{"STRENGTH", "STR"}}),
       copy_existing("BALDUR.BCS", "override/BALDUR.BCS", {patch_insert_bytes{0, 2}}),
       copy_existing("BALDUR.BCS", "override/BALDUR.BCS", {patch_delete_bytes{0, 2}})});
  std::string weapprof = sample::kit_table_text("WEAPPROF");
  // replace() changes weapprof itself, which is why the backup below is compared with a freshly
  // made table text.
  EXPECT_EQ(read("override/WEAPPROF.2DA"), weapprof.replace(weapprof.find("STRENGTH"), 8, "STR"));
  // The second copy reads the first one's file: two bytes in, two bytes out.
  EXPECT_EQ(read("override/BALDUR.BCS"), script_bytes(17, 4));
  EXPECT_EQ(read("backup/0/WEAPPROF.2DA"), sample::kit_table_text("WEAPPROF"));
  // BALDUR.BCS was written twice but is listed once, so the undo goes back to the contents from
  // before the first write.
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "override/WEAPPROF.2DA\noverride/BALDUR.BCS\n");
  undo_backup_set();
  EXPECT_EQ(changed_since_start(), std::vector<std::string>{});
}

// A random copy deals the files' contents out among the same names, so the test checks the set of
// contents first and the effect of the seed afterwards.
TEST_F(CopyActions, RandomCopiesFollowTheSeed) {
  std::vector<std::string> names = {"SW1H01.ITM", "SW2H01.ITM", "SW1H02.ITM", "RING01.ITM"};
  auto outcome = [&](std::int64_t seed) {
    // Copies from an earlier round would hide the archive's files, and the next round would
    // shuffle shuffled contents. Removing them gives each seed the same starting point.
    for (const auto& n : names) platform::remove_file("override/" + n);
    platform::forget_cached_directories();
    run({act(act_random_seed{seed}),
         act(act_copy_random{names, {patch_write{1, "0x10", leaf("7")}}})});
    std::vector<std::string> got;
    for (const auto& n : names) got.push_back(read("override/" + n));
    return got;
  };
  auto first = outcome(42);
  std::vector<std::string> sorted = first, expected;
  // These are the seeds of the four named items in actions_game; byte 0x10 is 7 in each because
  // the patch is applied to every copy.
  for (int seed : {1, 2, 3, 5}) {
    std::string b = item_bytes(seed);
    b[0x10] = 7;
    expected.push_back(b);
  }
  // Sorting both lists takes the order away, so any arrangement passes as long as no content is
  // lost or doubled.
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);  // every file's contents under one of the names, patched
  EXPECT_EQ(outcome(42), first);
  bool differs = false;
  // Another seed may happen to give the same arrangement, so up to eight are tried and the loop
  // stops at the first that differs.
  for (std::int64_t seed = 0; seed < 8 && !differs; ++seed) differs = outcome(seed) != first;
  EXPECT_TRUE(differs);
  std::string console = run({act(act_copy_random{names, {}})});
  EXPECT_EQ(console, "Randomizing 4 file(s) ...\n");
}

}  // namespace
}  // namespace orvan::tp_test
