// The comparison generators as a user runs them: two versions of a file in, installer text
// (or a report) out, on the text-output channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/dlg.hpp"
#include "driver/compare.hpp"
#include "driver/support.hpp"
#include "sample_game/dialogues.hpp"

namespace orvan::driver_test {
namespace {

using strings = std::vector<std::string>;

// The banner that opens the program's console output. Tests that compare the whole output with
// EXPECT_EQ put it in front of their expected text; the others search for a fragment instead.
std::string greeting() {
  return std::string("[") + ORVAN_BINARY + "] Orvan version 104\n";
}

// The tests write their files under `dir` and name them by relative path in `args`, so they depend
// on the program resolving names against `dir`.
run_result run(const temp_dir& dir, strings args) {
  return run_program(dir, {std::move(args), "", "xterm"});
}

TEST(CompareBytes, OneLinePerDifferingByte) {
  struct row {
    std::string a, b, lines;
  };
  // Ten equal bytes put the difference at offset 10, which shows that offsets count from zero and
  // are written in decimal.
  std::string ten(10, 'x');
  // The value written comes from the second file, in decimal and then in unpadded hexadecimal: 'A'
  // gives 65 and 0x41. The literal is split after \x05 because C is a hex digit and would be read
  // as part of the escape. The zero bytes need the explicit length 2, since a plain literal would
  // end at the first one.
  const std::vector<row> rows = {
      {"same", "same", ""},
      {ten + "x", ten + "A", "\tWRITE_BYTE 10 65 // 0x41 == 'A'\n"},
      {"abc",
       "a\x05"
       "C",
       "\tWRITE_BYTE 1 5 // 0x5 == '\x05'\n\tWRITE_BYTE 2 67 // 0x43 == 'C'\n"},
      // A line feed would end the comment and leave a quote on a line of its own.
      {"ab", "a\n", "\tWRITE_BYTE 1 10 // 0xa == '\\n'\n"},
      {std::string("\xff\x00", 2), std::string("\x00\xff", 2),
       std::string("\tWRITE_BYTE 0 0 // 0x0 == '") + '\0' +
           "'\n\tWRITE_BYTE 1 255 // 0xff == '\xff'\n"},
  };
  for (const row& c : rows) {
    // The heading is expected even when the inputs are equal, so an empty `lines` means the
    // heading alone.
    EXPECT_EQ(driver::byte_patches("A", c.a, "B", c.b),
              "\t// patches to turn [A] into [B]\n" + c.lines);
  }
}

TEST(CompareBytes, TheProgramWritesThePatchesOrTheSizes) {
  temp_dir dir;
  // The header takes offsets 0 to 7, so x, y and z stand at 8, 9 and 10; changing y to Y gives the
  // patch at offset 9 with value 89.
  sample::write_file(dir / "a.itm", "ITM V1  xyz");
  sample::write_file(dir / "b.itm", "ITM V1  xYz");
  sample::write_file(dir / "c.itm", "ITM V1  xyzw");
  run_result r = run(dir, {"--nogame", "--cmp-from", "a.itm", "--cmp-to", "b.itm"});
  EXPECT_EQ(r.out, greeting() +
                       "\t// patches to turn [a.itm] into [b.itm]\n"
                       "\tWRITE_BYTE 9 89 // 0x59 == 'Y'\n");
  r = run(dir, {"--nogame", "--cmp-from", "a.itm", "--cmp-to", "c.itm", "--textout", "t.txt"});
  // Inputs of unequal length give the size message and no patches. It goes to the console, so the
  // text-output file stays empty.
  EXPECT_EQ(r.out, greeting() + "[a.itm] is 11 bytes while [c.itm] is 12 bytes\n");
  EXPECT_EQ(read_text_output(dir / "t.txt"), "");
  // Only one of the pair: nothing happens.
  r = run(dir, {"--nogame", "--cmp-from", "a.itm"});
  EXPECT_EQ(r.out, greeting());
  // A missing file stops the run.
  r = run(dir, {"--nogame", "--cmp-from", "a.itm", "--cmp-to", "none.itm"});
  EXPECT_NE(r.out.find("ERROR: error loading [none.itm]\n\nERROR: "), std::string::npos) << r.out;
}

// Builds a dialogue of two states in which only the first state's SAY number and the target of its
// reply vary. The second state is the same for each caller, so a comparison of two such dialogues
// can differ in state 0 alone.
sample::dialogue_desc talk(std::int64_t first_say, std::string first_reply_next) {
  sample::dialogue_desc d;
  d.name = "TALK";
  d.states = {{first_say,
               "True()",
               std::nullopt,
               {{1, std::nullopt, "Global(\"x\",\"LOCALS\",1)", std::nullopt, first_reply_next}}},
              {2, "", std::nullopt, {{std::nullopt, std::nullopt, std::nullopt, "Kill(Myself)"}}}};
  return d;
}

TEST(CompareDialogues, AReplaceBlockHoldsTheStatesThatDiffer) {
  temp_dir dir;
  sample::game_desc g;
  // SAY #3 and REPLY #1 in the expected block are looked up here, giving ~three~ and ~one~ in its
  // comments.
  g.dialog = {sample::text("zero"), sample::text("one"), sample::text("two"),
              sample::text("three")};
  g.resources = {{"TALK", "DLG", sample::dlg_bytes(talk(0, "1"))},
                 {"TALK2", "DLG", sample::dlg_bytes(talk(3, "EXIT"))},
                 {"TALK3", "DLG", sample::dlg_bytes(talk(0, "1"))}};
  // One state against the two of TALK, to reach the check on the number of states.
  sample::dialogue_desc shorter = talk(0, "1");
  shorter.states.pop_back();
  g.resources.push_back({"SHORT", "DLG", sample::dlg_bytes(shorter)});
  sample::write_game(g, dir / "game");

  run_result r =
      run(dir, {"--game", "game", "--nofrom", "--dcmp-from", "TALK.DLG", "--dcmp-to", "talk2.dlg"});
  // The block is named after the --dcmp-from dialogue but holds the states of the --dcmp-to one:
  // SAY #3 and EXIT come from TALK2. State 1 is equal in both, so it is left out.
  EXPECT_NE(r.out.find("[talk2.DLG] loaded\n"
                       "REPLACE ~TALK~\n\n"
                       "\nIF ~True()~ THEN BEGIN 0\n"
                       "  SAY #3 /* ~three~ */\n"
                       "  IF ~Global(\"x\",\"LOCALS\",1)~ THEN REPLY #1 /* ~one~ */ EXIT\n"
                       "END\n"
                       "\nEND\n"),
            std::string::npos)
      << r.out;

  r = run(dir, {"--game", "game", "--dcmp-from", "TALK.DLG", "--dcmp-to", "TALK3.DLG"});
  // TALK3 has the same contents as TALK, so the REPLACE block is opened and closed with no state
  // between.
  EXPECT_NE(r.out.find("[TALK3.DLG] loaded\nREPLACE ~TALK~\n\n\nEND\n"), std::string::npos)
      << r.out;

  r = run(dir,
          {"--game", "game", "--dcmp-from", "TALK.DLG", "--dcmp-to", "SHORT.DLG", "--string", "1"});
  EXPECT_NE(r.out.find("\nERROR: different number of states\n"), std::string::npos) << r.out;
  // --string would print its line in a later step; its absence shows that the mismatch ended the
  // run.
  EXPECT_EQ(r.out.find("String #1"), std::string::npos) << r.out;
}

TEST(CompareStringTables, StringSetsAndTheirTranslations) {
  using sample::text;
  // Entry 1 differs in text and sound, entry 2 in sound alone, entry 3 in text, and entry 4 exists
  // only in `b`. Just 1 and 3 are patched: a changed sound is not enough, and entries past the end
  // of `a` are not visited.
  tlk::tlk_table a = {text("same"), text("old", "SND1"), text("voice", "OLD"), text("x")};
  tlk::tlk_table b = {text("same"), text("new", "SND2"), text("voice", "NEW"), text("with ~tilde~"),
                      text("beyond")};
  driver::string_table_patches p = driver::string_sets(a, b);
  EXPECT_TRUE(p.complete);
  // The translation number is 1000000 plus the entry's index, so entry 3 becomes @1000003. A text
  // holding a tilde is put in double quotes, and an entry without a sound still gets empty
  // brackets.
  EXPECT_EQ(p.text,
            "// TP2 File\n\tSTRING_SET 1 @1000001\n\tSTRING_SET 3 @1000003\n"
            "\n// TRA File\n@1000001 = ~new~ [SND2]\n@1000003 = \"with ~tilde~\" []\n");

  temp_dir dir;
  sample::write_file(dir / "a.tlk", sample::encode_tlk(a));
  sample::write_file(dir / "b.tlk", sample::encode_tlk(b));
  // Entries 0 and 1 exist, so the change at 1 is written before the lookup of entry 2 fails.
  sample::write_file(dir / "short.tlk", sample::encode_tlk({text("same"), text("new")}));
  run_result r = run(dir, {"--nogame", "--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--log",
                           "run.log", "--textout", "patch.txt"});
  EXPECT_EQ(read_text_output(dir / "patch.txt"), p.text);
  // The count warning goes to the console only.
  EXPECT_NE(r.out.find("WARNING: a.tlk has 4 entries, b.tlk has 5 entries\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(read_text_output(dir / "run.log").find("WARNING: a.tlk"), std::string::npos);

  // A shorter second table stops the run after the lines written so far.
  r = run(dir, {"--nogame", "--tlkcmp-from", "a.tlk", "--tlkcmp-to", "short.tlk"});
  EXPECT_NE(r.out.find("// TP2 File\n\tSTRING_SET 1 @1000001\n\nERROR: [short.tlk] has no "
                       "entry 2\n"),
            std::string::npos)
      << r.out;
  // The TRA part follows the whole list of STRING_SET lines, so a failure within that list leaves
  // it out.
  EXPECT_EQ(r.out.find("TRA File"), std::string::npos) << r.out;
}

TEST(CompareTranslations, MissingNumbersSortedAndPairsSkippedOnFailure) {
  temp_dir dir;
  sample::write_file(dir / "x.tra",
                     "@5 = ~five~\n@1 = ~one~\n@2 = ~two~ [SND]\n@3 = !0 ~forced~\n");
  // Only the numbers count: @1 has another text here and @3 is a strref, yet both are treated as
  // present.
  sample::write_file(dir / "y.tra", "@1 = ~eins~ @3 = #7");
  sample::write_file(dir / "z.tra", "@5 = ~a~ @2 = @1 @1 = ~b~ @3 = ~c~");
  run_result r = run(dir, {"--nogame", "--tcmp-from", "x.tra", "--tcmp-to", "y.tra"});
  // x.tra defines 5 before 2, but the missing numbers are reported in ascending order.
  EXPECT_EQ(r.out, greeting() +
                       "[x.tra] parsed (4 translation strings)\n"
                       "[y.tra] parsed (2 translation strings)\n"
                       "\nStrings in [x.tra] that are not in [y.tra]:\n       2       5\n\n");
  r = run(dir, {"--nogame", "--tcmp-from", "x.tra", "--tcmp-to", "z.tra"});
  EXPECT_NE(r.out.find("\nAll Strings in [x.tra] are also in [z.tra]\n"), std::string::npos)
      << r.out;

  // Directories: regular files only, each against the file of the same name.
  platform::make_directory(dir / "from");
  platform::make_directory(dir / "from/sub");
  platform::make_directory(dir / "to");
  sample::write_file(dir / "from/a.tra", "@1 = ~a~ @2 = ~b~");
  sample::write_file(dir / "from/b.tra", "@1 = ~a~");
  sample::write_file(dir / "from/c.tra", "@1 = ~a~ @");
  sample::write_file(dir / "from/sub/d.tra", "@1 = ~a~");
  sample::write_file(dir / "to/a.tra", "@2 = ~b~");
  sample::write_file(dir / "to/c.tra", "@1 = ~a~");
  // A plain file with the name of the subdirectory, so `sub` has a partner and its absence from
  // the output comes from its being a directory in `from`.
  sample::write_file(dir / "to/sub", "");
  // --string belongs to a later step. With --nogame its invalid-strref message serves as the sign
  // that the run got past the failed pairs.
  r = run(dir, {"--nogame", "--tcmp-from", "from", "--tcmp-to", "to", "--textout", "report.txt",
                "--string", "0"});
  std::string report = read_text_output(dir / "report.txt");
  EXPECT_NE(report.find("\nStrings in [from/a.tra] that are not in [to/a.tra]:\n       1\n\n"),
            std::string::npos)
      << report;
  // The four line ends are those of the a.tra section: the blank line before it, its heading, the
  // number and the blank line after it. The messages on skipped pairs therefore stay out of the
  // report.
  EXPECT_EQ(count(report, "\n"), 4u) << report;
  EXPECT_NE(r.out.find("Skipping [from/b.tra] and [to/b.tra] : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[from/c.tra] LEXER ERROR at line 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipping [from/c.tra] and [to/c.tra] : "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("sub"), std::string::npos) << r.out;
  // The failures were per pair: the run went on to the next steps.
  EXPECT_NE(r.out.find("String #0 is <Invalid Strref 0>\n"), std::string::npos) << r.out;

  // A missing first name stops the run.
  r = run(dir, {"--nogame", "--tcmp-from", "nothing", "--tcmp-to", "to"});
  EXPECT_NE(r.out.find("\nERROR: cannot examine [nothing]: "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orvan::driver_test
