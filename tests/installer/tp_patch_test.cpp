/*
 * Runs the steps that change a file's bytes and checks the bytes, the variables and the messages
 * they leave. The first tests call the building blocks directly: expression values, the body of a
 * compiled script, and named offsets. The PatchTest cases then send whole patch lists through
 * patched(), which makes the READ pass before applying the patches, as both work on one
 * environment. That environment holds the variables, the dialog strings and the translations, and
 * it lasts for one test, so later calls in a test see what earlier ones stored.
 */
#include "installer/tp_patch.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "common/bytes.hpp"
#include "common/var.hpp"
#include "dialog/tra.hpp"
#include "game/sample_support.hpp"
#include "installer/tp_builders.hpp"
#include "installer/tp_table.hpp"

namespace orvan::tp {
namespace {

using namespace tp_test;
using testing_support::console_of;
using testing_support::failure_of;

TEST(EvalExpr, ThirtyTwoBitValues) {
  bare_env b;
  // Binds the environment so that the rows need only an expression. The call inside has to be
  // qualified with tp::, because the lambda's own name hides the function.
  auto eval_expr = [&](const tp_expr& e) { return tp::eval_expr(b.env, e); };
  var::set_variable(b.run.variables, "v", "5");
  struct row {
    expr_ptr e;
    std::int32_t value;
  };
  // Literals and results wrap to 32 bits: 4294967295 is -1, and even a literal too long for 64
  // bits keeps its low 32. Division by zero gives 0, and -7 / 2 is cut towards zero to -3. INT_MIN
  // / -1 wraps back to INT_MIN, a case that plain int division in C++ leaves undefined. AND and OR
  // give 0 or 1, not an operand: 2 AND 3 is 1.
  const row rows[] = {
      {leaf("1_000"), 1000},
      {leaf("0x10"), 16},
      {leaf("-0b101"), -5},
      {leaf("4294967295"), -1},
      {leaf("0x100000001"), 1},
      {leaf("99999999999999999999"), 0x630FFFFF},
      {op(binop::add, leaf("2147483647"), leaf("1")), INT_MIN},
      {op(binop::sub, leaf("-2147483648"), leaf("1")), INT_MAX},
      {op(binop::mul, leaf("65536"), leaf("65536")), 0},
      {op(binop::div, leaf("10"), leaf("0")), 0},
      {op(binop::div, leaf("-7"), leaf("2")), -3},
      {op(binop::div, leaf("-2147483648"), leaf("-1")), INT_MIN},
      {op(binop::eq, leaf("%v%"), leaf("5")), 1},
      {op(binop::add, leaf("%v%"), leaf("1")), 6},
      {op(binop::gt, leaf("-1"), leaf("0")), 0},
      {op(binop::gte, leaf("3"), leaf("3")), 1},
      {op(binop::lt, leaf("-1"), leaf("0")), 1},
      {op(binop::lte, leaf("4"), leaf("3")), 0},
      {not_(leaf("0")), 1},
      {not_(leaf("7")), 0},
      // The right side of AND and OR is not evaluated when the left decides: "x" would fail.
      {op(binop::and_, leaf("0"), leaf("x")), 0},
      {op(binop::or_, leaf("2"), leaf("x")), 1},
      {op(binop::and_, leaf("2"), leaf("3")), 1},
      {op(binop::or_, leaf("0"), leaf("0")), 0},
  };
  for (const auto& r : rows) EXPECT_EQ(eval_expr(*r.e), r.value);
  // With 1 on the left, AND has to look at its right side, and so the bad leaf is reached.
  EXPECT_EQ(failure_of([&] { eval_expr(*op(binop::and_, leaf("1"), leaf("x"))); }).message,
            "[x] is not an integer");
  // A variable that was never set is left in the text as %w%, and the number reader then refuses
  // it under that name.
  EXPECT_EQ(failure_of([&] { eval_expr(*leaf("%w%")); }).message, "[%w%] is not an integer");
}

// The outer SC lines go, and so does the line break before the closing one, so a body can be
// searched for inside a larger script. Empty input and an empty block both give an empty body.
TEST(StripCompiledBlock, BodyWithoutItsLastLineBreak) {
  orvan::run r;
  EXPECT_EQ(strip_compiled_block(r, ""), "");
  EXPECT_EQ(strip_compiled_block(r, "SC\nCR\nCO\nCO\nCR\nSC\n"), "CR\nCO\nCO\nCR");
  EXPECT_EQ(strip_compiled_block(r, "SC\nSC\n"), "");
  // Even "S\n", which has both a line feed and a capital S, is refused. The message appears twice:
  // in the exception and, after "ERROR: ", on the console.
  for (const char* bad : {"no line feed", "\nno capital s", "S\n"}) {
    auto f = failure_of([&] { strip_compiled_block(r, bad); });
    EXPECT_EQ(f.message, "not a BCS script") << bad;
    EXPECT_EQ(f.console, "ERROR: not a BCS script\n");
  }
}

TEST(ResolveLocation, NamesAndNumbers) {
  orvan::run r;
  EXPECT_EQ(symbolic_locations().size(), 82u);
  // Two names may share an offset, as NAME2 and STORE_NAME do. A location that is a number is read
  // as decimal or, after 0x, as hexadecimal.
  EXPECT_EQ(resolve_location(r, "NAME2"), 0x0C);
  EXPECT_EQ(resolve_location(r, "STORE_NAME"), 0x0C);
  EXPECT_EQ(resolve_location(r, "BIO"), 0x1CC);
  EXPECT_EQ(resolve_location(r, "INSULT"), 0x154);
  EXPECT_EQ(resolve_location(r, "COMPLIMENT1"), 0x160);
  EXPECT_EQ(resolve_location(r, "0x0c"), 12);
  EXPECT_EQ(resolve_location(r, "100"), 100);
  // Names are matched with their letter case, so name2 is unknown although NAME2 exists.
  auto f = failure_of([&] { resolve_location(r, "name2"); });
  EXPECT_EQ(f.message, "unknown symbolic patch location [name2]");
  // rfind with position 0 returns 0 only if the console text starts with this string, which also
  // pins the order of the first two names.
  EXPECT_EQ(f.console.rfind("ERROR: unknown symbolic patch location [name2]\n"
                            "\tKnown symbolic location [NAME1] means 0x8\n"
                            "\tKnown symbolic location [NAME2] means 0xc\n",
                            0),
            0u);
  EXPECT_NE(f.console.find("\tKnown symbolic location [BIO] means 0x1cc\n"), std::string::npos);
  std::size_t lines = 0;
  for (char c : f.console) lines += c == '\n';
  // One line for the error and one for each of the 82 known names.
  EXPECT_EQ(lines, 83u);
}

// Gives each test a fresh environment with a two-string dialog. tr_ is an alias into b_, so b_ has
// to stay declared before it.
class PatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b_.game.dialog = {sample::text("Hello"), sample::text("Sword")};
    // The number the next new string receives. It has to equal the size of the dialog above, or
    // new strings would clash with entries 0 and 1 or leave a gap.
    b_.translations.next = 2;
  }
  // The contents after the patches (with the READ pass first), or the failure's text.
  std::string patched(std::string contents, const std::vector<tp_patch>& patches) {
    std::string result;
    console_of([&] {
      try {
        // The READ pass goes over the whole list before a byte is changed. Made after
        // apply_patches, it would read patched bytes and set the variables too late for the writes
        // that use them.
        read_pass(b_.env, contents, patches);
        apply_patches(b_.env, contents, patches);
        // Reached only when both passes succeed, so a failure never returns partly patched
        // contents.
        result = contents;
      } catch (const failure& e) {
        result = std::string("failed: ") + e.what();
      }
    });
    return result;
  }
  bare_env b_;
  tra::translations& tr_ = b_.translations;
};

TEST_F(PatchTest, WritesAndTheirBounds) {
  using namespace std::string_literals;
  // The s suffix makes a std::string of the literal's full length. Expected results such as
  // "\1\2\3\4\0\0" would end at their first zero byte without it.
  std::string four = "\1\2\3\4"s;
  struct row {
    std::vector<tp_patch> patches;
    std::string result;
  };
  // WRITE_BYTE refuses values outside 0 to 255, while WRITE_SHORT keeps the low 16 bits: 70000 is
  // 0x11170, so the bytes 0x70 0x11 are written, low byte first. Inserting at offset 4, the very
  // end, is allowed and 5 is not; deleting 0 bytes at the end is allowed as well.
  const row rows[] = {
      {{patch_write{1, "0", leaf("255")}}, "\xff\2\3\4"s},
      {{patch_write{1, "0", leaf("256")}}, "failed: WRITE_BYTE value 256 is not between 0 and 255"},
      {{patch_write{1, "0", leaf("-1")}}, "failed: WRITE_BYTE value -1 is not between 0 and 255"},
      {{patch_write{2, "1", leaf("70000")}}, "\1\x70\x11\4"s},
      {{patch_write{4, "0", leaf("-2")}}, "\xfe\xff\xff\xff"s},
      {{patch_write{2, "3", leaf("1")}},
       "failed: WRITE_SHORT of 2 bytes at offset 3 is outside the file of 4 bytes"},
      {{patch_write{4, "-1", leaf("1")}},
       "failed: WRITE_LONG of 4 bytes at offset -1 is outside the file of 4 bytes"},
      {{patch_write_ascii{"1", "ab"}}, "\1ab\4"s},
      {{patch_write_ascii{"3", "ab"}},
       "failed: WRITE_ASCII of 2 bytes at offset 3 is outside the file of 4 bytes"},
      {{patch_insert_bytes{4, 2}}, "\1\2\3\4\0\0"s},
      {{patch_insert_bytes{0, 1}}, "\0\1\2\3\4"s},
      {{patch_insert_bytes{5, 1}},
       "failed: INSERT_BYTES of 1 bytes at offset 5 is outside the file of 4 bytes"},
      {{patch_insert_bytes{0, -1}},
       "failed: INSERT_BYTES of -1 bytes at offset 0 is outside the file of 4 bytes"},
      {{patch_delete_bytes{1, 2}}, "\1\4"s},
      {{patch_delete_bytes{4, 0}}, four},
      {{patch_delete_bytes{2, 3}},
       "failed: DELETE_BYTES of 3 bytes at offset 2 is outside the file of 4 bytes"},
      {{patch_delete_bytes{-1, 1}},
       "failed: DELETE_BYTES of 1 bytes at offset -1 is outside the file of 4 bytes"},
      // The READ pass sees the contents as loaded, whatever was written before it.
      {{patch_write{1, "0", leaf("9")}, patch_read{1, "0", "x"}, patch_write{1, "1", leaf("%x%")}},
       "\x09\1\3\4"s},
      {{patch_read{2, "2", "s"}, patch_read{4, "0", "l"},
        patch_write_ascii{"0", "%s%"}},  // WRITE_ASCII takes its text as written
       "%s%\4"s},
      {{patch_read{4, "1", "x"}},
       "failed: READ_LONG of 4 bytes at offset 1 is outside the file of 4 bytes"},
  };
  for (const auto& r : rows) EXPECT_EQ(patched(four, r.patches), r.result);
  patched(four, {patch_read{2, "2", "s"}, patch_read{4, "0", "l"}});
  // The low byte comes first: bytes 3 and 4 make 0x0403, which is 1027, and all four make
  // 0x04030201, which is 67305985. Variables hold the values as decimal text.
  EXPECT_EQ(var::value_of(b_.run.variables, "s"), "1027");
  EXPECT_EQ(var::value_of(b_.run.variables, "l"), "67305985");
}

TEST_F(PatchTest, SayAndReplaceResolveTheirTexts) {
  std::string sixteen(16, '\0');
  // SAY stores a four-byte string number. "Sword" is already entry 1, "New" becomes 2 and is added
  // once although it is said twice, and a Strref is written as it stands, without needing an entry
  // 7 in this dialog.
  std::string s = patched(sixteen, {patch_say{"NAME2", lit("Sword")}, patch_say{"0", lit("New")},
                                    patch_say{"4", dlg::Strref{7}}, patch_say{"8", lit("New")}});
  ASSERT_EQ(s.size(), 16u);
  EXPECT_EQ(util::read_int(s, 0x0C), 1);  // the existing entry
  EXPECT_EQ(util::read_int(s, 0), 2);     // the first new string
  EXPECT_EQ(util::read_int(s, 4), 7);
  EXPECT_EQ(util::read_int(s, 8), 2);  // the same new string again
  ASSERT_EQ(tr_.added.size(), 1u);
  EXPECT_EQ(tr_.added[0].first.male_text, "New");
  // Offset 13 plus 4 bytes ends at 17, one past the file.
  EXPECT_EQ(patched(sixteen, {patch_say{"13", lit("Sword")}}),
            "failed: SAY of 4 bytes at offset 13 is outside the file of 16 bytes");
  EXPECT_EQ(patched(sixteen, {patch_say{"name2", lit("Sword")}}),
            "failed: unknown symbolic patch location [name2]");

  // This patch puts the string's number into the text in decimal, and "Hello" is entry 0.
  EXPECT_EQ(patched("a STR b STR", {patch_replace{"STR", lit("Hello")}}), "a 0 b 0");
  var::set_variable(b_.run.variables, "who", "world");
  // The search text is a pattern whose dot matches any character, so xzy is replaced too. In the
  // replacement %who% is expanded and two backslashes become one.
  EXPECT_EQ(patched("x.y x.y xzy", {patch_replace_textually{"x.y", "%who%\\\\"}}),
            "world\\ world\\ xzy");
  // An empty search text is found at every position, so a replacement multiplies the file:
  // a file that would grow past the largest the program reads fails.
  std::vector<tp_patch> growing(10, patch_replace_textually{"", std::string(100, 'a')});
  EXPECT_EQ(patched("ab", growing),
            "failed: replacing [] would make a text longer than 16777211 bytes");
}

TEST_F(PatchTest, ReplaceBcsBlockSwapsTheBodies) {
  sample::temp_dir dir;
  sample::write_file(dir / "old.bcs", "SC\nCR\nOLD\nCR\nSC\n");
  sample::write_file(dir / "new.bcs", "SC\nCR\nNEW\nCR\nSC\n");
  sample::write_file(dir / "empty.bcs", "SC\nSC\n");
  std::string script = "SC\nCR\nA\nCR\nCR\nOLD\nCR\nSC\n";
  // The files' SC lines are stripped before the search, so the body of old.bcs is found in the
  // middle of the script. The block with A and the outer SC lines stay as they were.
  EXPECT_EQ(patched(script, {patch_replace_bcs_block{dir / "old.bcs", dir / "new.bcs"}}),
            "SC\nCR\nA\nCR\nCR\nNEW\nCR\nSC\n");
  // Calls apply_patch directly because patched() drops the console text, and the warnings are what
  // is checked here. A block that is not found is no failure: the contents stay the same and the
  // patch only warns.
  std::string console = console_of([&] {
    std::string c = script;
    apply_patch(b_.env, c, patch_replace_bcs_block{dir / "new.bcs", dir / "old.bcs"});
    EXPECT_EQ(c, script);
    // An empty block is never looked for: it would match between every two bytes.
    apply_patch(b_.env, c, patch_replace_bcs_block{dir / "empty.bcs", dir / "old.bcs"});
    EXPECT_EQ(c, script);
  });
  // The warning names the file of the block that was searched for, not that of the replacement.
  EXPECT_NE(console.find("WARNING: cannot find block matching [" + (dir / "new.bcs") + "]\n"),
            std::string::npos);
  EXPECT_NE(console.find("WARNING: cannot find block matching [" + (dir / "empty.bcs") + "]\n"),
            std::string::npos);
}

}  // namespace
}  // namespace orvan::tp
