// Reading and writing BCS text: both object layouts byte for byte, the meaning of the
// optional parts, and clean failures on damaged input.
#include <gtest/gtest.h>

#include <string>

#include "common/failure.hpp"
#include "game/sample_support.hpp"
#include "script/bcs.hpp"

using namespace orvan;

namespace {

// A script in the exact form the writer produces, 12-number objects.
const std::string short_layout_text =
    "SC\n"
    "CR\nCO\n"
    "TR\n16439 0 1 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 21 0 0 0 0 \"\"OB\nTR\n"
    "TR\n16399 3 0 -1 7 \"GLOBALfoo\" \"x\" OB\n2 0 1 0 0 0 0 0 0 0 0 0 \"Imoen\"OB\nTR\n"
    "CO\nRS\n"
    "RE\n100AC\n30OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
    "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
    "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
    "1 0 0 0 0\"GLOBALfoo\" \"\" AC\n"
    "AC\n7OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
    "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
    "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
    "0 -1 -1 2147483647 -2147483648\"ogre01\" \"\" AC\n"
    "RE\n"
    "RE\n25RE\n"
    "RS\nCR\n"
    "CR\nCO\nCO\nRS\nRS\nCR\n"
    "SC\n";

// The same kind of script with 13-number objects, rectangles and extras.
const std::string long_layout_text =
    "SC\n"
    "CR\nCO\n"
    "TR\n16439 0 0 0 0 \"\" \"\" OB\n0 0 0 5 0 0 0 0 21 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\nTR\n"
    "CO\nRS\n"
    "RE\n80AC\n3OB\n2 0 2 3 4 5 6 7 8 9 10 11 12 [10.20.30.40] \"Viconia\" 1 -2 OB\n"
    "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n"
    "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n"
    "0 0 0 0 0\"Viconia\" \"\" AC\n"
    "RE\n"
    "RS\nCR\n"
    "SC\n";

// The console output is swallowed, so a test that needs the messages calls parse_bcs itself. A
// failure is not caught here and ends the calling test.
bcs::script parse_quietly(const std::string& text) {
  orvan::run rs;
  bcs::script s;
  testing_support::console_of([&] { s = bcs::parse_bcs(rs, "test.bcs", text); });
  return s;
}

// Parses text expected to fail and returns what was printed.
std::string failure_output(const std::string& text) {
  // Each call uses a fresh run, so nothing carries over from one damaged text to the next. The
  // thrown message is the same for every fault; what went wrong is found only in the returned
  // console text.
  orvan::run rs;
  auto f = testing_support::failure_of([&] { bcs::parse_bcs(rs, "bad.bcs", text); });
  EXPECT_EQ(f.message, "syntax error") << text;
  return f.console;
}

// A minimal script around one trigger and one action written by the caller.
std::string with_block(const std::string& triggers, const std::string& actions) {
  // The 1 is the weight of the single response and stands directly before the actions, as in the
  // writer's own form. Either argument may be empty.
  return "SC\nCR\nCO\n" + triggers + "CO\nRS\nRE\n1" + actions + "RE\nRS\nCR\nSC\n";
}

// An empty object in the 12-number layout, for places where the object itself does not matter.
const std::string ob12 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";

}  // namespace

// Parsing needs no hint about the layout, while writing does: bcs_text is told by its argument and
// save_script by the game's flag. Both ways must give back the text that was read.
TEST(Bcs, WritesBackEachLayoutByteForByte) {
  for (bool with_subrace : {false, true}) {
    const std::string& text = with_subrace ? long_layout_text : short_layout_text;
    bcs::script s = parse_quietly(text);
    EXPECT_EQ(bcs::bcs_text(s, with_subrace), text);
    // save_script takes the layout from the game.
    load::game g;
    g.has_subrace_ids = with_subrace;
    EXPECT_EQ(testing_support::channel_text(
                  [&](platform::out_file& out) { bcs::save_script(g, out, s); }),
              text);
  }
}

TEST(Bcs, ReadsTheFieldsOfBothLayouts) {
  bcs::script s = parse_quietly(short_layout_text);
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(s[0].triggers.size(), 2u);
  const bcs::trigger& t = s[0].triggers[1];
  EXPECT_EQ(t.id, 16399);
  EXPECT_EQ(t.param1, 3);
  EXPECT_FALSE(t.negated);
  EXPECT_EQ(t.param2, -1);
  EXPECT_EQ(t.param3, 7);
  EXPECT_EQ(t.string1, "GLOBALfoo");
  EXPECT_EQ(t.string2, "x");
  EXPECT_EQ(t.object.ea, 2);
  EXPECT_EQ(t.object.race, 1);
  EXPECT_EQ(t.object.name, "Imoen");
  // 21 is the eighth number of the short object. No subrace stands before it there, so it lands in
  // identifier1, which is field 8.
  EXPECT_EQ(s[0].triggers[0].object.identifier1, 21);
  ASSERT_EQ(s[0].responses.size(), 2u);
  EXPECT_EQ(s[0].responses[0].weight, 100);
  EXPECT_EQ(s[0].responses[1].weight, 25);
  EXPECT_TRUE(s[0].responses[1].actions.empty());
  const bcs::action& a = s[0].responses[0].actions[1];
  EXPECT_EQ(a.id, 7);
  // The five numbers after the objects are int1, the two coordinates of the point, int2 and int3,
  // here 0 -1 -1 2147483647 -2147483648.
  EXPECT_EQ(a.int1, 0);
  EXPECT_EQ(a.point, (bcs::point{-1, -1}));
  EXPECT_EQ(a.int2, 2147483647);
  // The lowest 32-bit value is written as a subtraction because 2147483648 without its sign does
  // not fit a 32-bit int.
  EXPECT_EQ(a.int3, -2147483647 - 1);
  EXPECT_EQ(a.string1, "ogre01");
  EXPECT_TRUE(s[1].triggers.empty() && s[1].responses.empty());

  // 13 numbers are fields 0 to 12 in order; the numbers after the name are the extras.
  bcs::script l = parse_quietly(long_layout_text);
  const bcs::script_object& o = l[0].responses[0].actions[0].actor;
  // In the sample the numbers from the third on equal their own index, so a swapped or shifted
  // field shows at once. Only the first two, 2 and 0, differ from theirs.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(bcs::object_field(o, i), i == 0 ? 2 : i == 1 ? 0 : i);
  EXPECT_EQ(o.rect, (std::array<std::int32_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(o.name, "Viconia");
  EXPECT_EQ(o.extra1, 1);
  EXPECT_EQ(o.extra2, -2);
  EXPECT_EQ(l[0].triggers[0].object.subrace, 5);
}

// On reading, a 12-number object gets subrace 0 and its fourth number becomes class_id. Writing
// with subrace then inserts that 0 after race and adds the default rectangle and extras, without
// moving any other value.
TEST(Bcs, ShortLayoutWrittenWithSubraceGetsTheLongLayout) {
  bcs::script s = parse_quietly(
      with_block("TR\n1 2 0 0 0 \"\" \"\" OB\n1 2 3 4 5 6 7 8 9 10 11 12 \"n\"OB\nTR\n", ""));
  const bcs::script_object& o = s[0].triggers[0].object;
  EXPECT_EQ(o.subrace, 0);
  EXPECT_EQ(o.class_id, 4);
  EXPECT_EQ(o.identifier5, 12);
  EXPECT_EQ(bcs::bcs_text(s, true),
            with_block("TR\n1 2 0 0 0 \"\" \"\" OB\n1 2 3 0 4 5 6 7 8 9 10 11 12 "
                       "[-1.-1.-1.-1] \"n\" 0 0 OB\nTR\n",
                       ""));
}

TEST(Bcs, OptionalPartsAndTheirDefaults) {
  orvan::run rs;
  struct {
    const char* what;
    std::string text;
    bool negated;
    std::int32_t param2;
    const char* string1;
  } triggers[] = {
      {"flags 1 is negated", "TR\n5 0 1 2 3 \"a\" \"b\" " + ob12 + "TR\n", true, 2, "a"},
      {"flags 3 is not", "TR\n5 0 3 2 3 \"a\" \"b\" " + ob12 + "TR\n", false, 2, "a"},
      {"no flags group", "TR\n5 9 " + ob12 + "TR\n", false, 0, ""},
      {"tilde strings over lines", "TR\n5 0 1 2 3 ~a\nb~ ~~ " + ob12 + "TR\n", true, 2, "a\nb"},
  };
  // Negation depends on the whole flags value being 1: 3 also has the lowest bit set but does not
  // negate. Without the flags group the later numbers are 0 and the strings empty.
  for (const auto& c : triggers) {
    bcs::script s = parse_quietly(with_block(c.text, ""));
    const bcs::trigger& t = s.at(0).triggers.at(0);
    EXPECT_EQ(t.negated, c.negated) << c.what;
    EXPECT_EQ(t.param2, c.param2) << c.what;
    EXPECT_EQ(t.string1, c.string1) << c.what;
  }

  // Missing strings of an action are the names of its first and second objects.
  std::string named1 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"first\"OB\n";
  // An action lists its actor first, so named1 is its first argument object and named2 its second.
  std::string named2 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"second\"OB\n";
  bcs::action a =
      parse_quietly(with_block("", "AC\n3" + ob12 + named1 + named2 + "1 2 3 4 5\"given\" AC\n"))[0]
          .responses[0]
          .actions[0];
  // The fallback works for each string separately: the one given string fills string1, and string2
  // still takes the name of the second object.
  EXPECT_EQ(a.string1, "given");
  EXPECT_EQ(a.string2, "second");
  a = parse_quietly(with_block("", "AC\n3" + ob12 + named1 + named2 + "1 2 3 4 5 AC\n"))[0]
          .responses[0]
          .actions[0];
  EXPECT_EQ(a.string1, "first");

  // A missing fifth integer is reported and read as 0; the parse goes on.
  bcs::script s;
  std::string printed = testing_support::console_of([&] {
    s = bcs::parse_bcs(rs, "w.bcs",
                       with_block("", "AC\n3" + ob12 + ob12 + ob12 + "1 2 3 4\"s\" AC\n"));
  });
  EXPECT_NE(printed.find("non-optional ACTION parameter omitted, defaulting to 0"),
            std::string::npos);
  EXPECT_NE(printed.find("[w.bcs] parsed"), std::string::npos);
  // The omitted number is the last one, so the four given keep their places: int2 is 4 and only
  // int3 falls back to 0.
  EXPECT_EQ(s[0].responses[0].actions[0].int3, 0);
  EXPECT_EQ(s[0].responses[0].actions[0].int2, 4);

  // Comments anywhere; the empty text and a bare SC pair are empty scripts.
  EXPECT_TRUE(parse_quietly("").empty());
  EXPECT_TRUE(parse_quietly("SC\nSC\n").empty());
  EXPECT_TRUE(parse_quietly(" // nothing\n/* a /* nested */ one */ SC SC").empty());
}

// Lexical faults name the offending text, and a wrong object reports how many numbers it had. A
// trigger's optional group is all or nothing: with 0 0 after param1 but no third number and no
// strings, the result is a plain syntax error.
TEST(Bcs, DamagedInputIsReportedAndFails) {
  struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"SC\nCR\nCO\nXY", "invalid keyword [XY]"},
      {"SC\nsc\n", "invalid keyword [sc]"},
      {"SC @", "invalid character [@]"},
      {"SC /* open /* */ SC", "unterminated comment"},
      {"SC CR CO TR 1 2 3 4 5 \"abc\nSC\n", "unterminated string"},
      {"SC 99999999999 SC", "number out of range [99999999999]"},
      {with_block("TR\n5 0 OB\n0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\n", ""), "OB list has 11 entries"},
      {with_block("TR\n5 0 OB\n\"\"OB\nTR\n", ""), "OB list has 0 entries"},
      {with_block("TR\n5 0 0 0 " + ob12 + "TR\n", ""), "syntax error"},
      {"SC\nSC\nSC\n", "syntax error"},
      {"SC ( SC", "syntax error"},
  };
  for (const auto& c : cases) {
    std::string printed = failure_output(c.text);
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.text << "\n" << printed;
    EXPECT_NE(printed.find("ERROR: parsing [bad.bcs]"), std::string::npos) << printed;
  }
}

TEST(Bcs, ReportsTheLineAndColumnOfTheFault) {
  std::string printed = failure_output("SC\nCR\n  CO\n\tXY\n");
  // A tab moves to column 9.
  EXPECT_NE(printed.find("[bad.bcs] LEXER ERROR at line 4 column 9-10\nNear Text: XY\n"
                         "\tinvalid keyword [XY]\n"),
            std::string::npos)
      << printed;
  // Lines inside strings and comments count too.
  printed = failure_output("SC\n/* a\nb */ CR CO TR 1 2 3 4 5 \"x\ny\" \"\" OB 1 OB");
  EXPECT_NE(printed.find("at line 4"), std::string::npos) << printed;
  EXPECT_NE(printed.find("OB list has 1 entries"), std::string::npos) << printed;
}

TEST(Bcs, DamagedScriptsFailCleanly) {
  orvan::run rs;
  for (const std::string& text : {short_layout_text, long_layout_text}) {
    // Cutting off the final "SC\n" or anything before it leaves an incomplete script.
    for (std::size_t n = 1; n + 2 < text.size(); ++n) {
      // The empty text is a valid script, so the cuts start at one byte. The longest leaves off
      // just the closing SC and its line end.
      auto f =
          testing_support::failure_of([&] { bcs::parse_bcs(rs, "cut.bcs", text.substr(0, n)); });
      EXPECT_EQ(f.message, "syntax error") << n;
    }
    // Any byte replaced: the text still parses, or fails with the parse failure.
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Characters that can change how the text is split up: a zero byte, the start of a string,
      // the start of a rectangle, a digit and the first letter of a keyword.
      for (char c : {'\0', '"', '[', '9', 'O'}) {
        std::string damaged = text;
        damaged[i] = c;
        // Both outcomes are accepted, but only the failure type is caught. Any other exception
        // would leave the lambda and fail the test.
        testing_support::console_of([&] {
          try {
            bcs::parse_bcs(rs, "damaged.bcs", damaged);
          } catch (const failure& f) {
            EXPECT_STREQ(f.what(), "syntax error") << i << " " << c;
          }
        });
      }
    }
  }
}

// Emptiness covers the name and twelve of the thirteen numbers, and an object holding only the
// ignored parts still counts as empty.
TEST(Bcs, EmptyObject) {
  bcs::script_object o = bcs::empty_object();
  EXPECT_EQ(o.rect, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
  EXPECT_TRUE(bcs::is_empty_object(o));
  // Subrace, rectangle and extras do not count; every other field does.
  o.subrace = 3;
  o.rect = {1, 2, 3, 4};
  o.extra1 = o.extra2 = 9;
  EXPECT_TRUE(bcs::is_empty_object(o));
  for (int i = 0; i < 13; ++i) {
    // Field 3 is subrace, already shown above not to count.
    if (i == 3) continue;
    bcs::script_object f = bcs::empty_object();
    bcs::object_field(f, i) = 1;
    EXPECT_FALSE(bcs::is_empty_object(f)) << i;
  }
  bcs::script_object named = bcs::empty_object();
  named.name = "x";
  EXPECT_FALSE(bcs::is_empty_object(named));
}
