#include "common/regexp.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/failure.hpp"

namespace orvan::regexp {
namespace {

// The text of the failure f throws; empty when it throws none.
std::string failure_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const failure& e) {
    return e.what();
  }
  return "";
}

struct search_case {
  const char* pattern;
  const char* text;
  bool case_insensitive;
  // The leftmost match, or nullptr when nothing matches.
  const char* expected;
};

class SearchTable : public ::testing::TestWithParam<search_case> {};

TEST_P(SearchTable, FindsTheLeftmostMatch) {
  const auto& c = GetParam();
  regex re = compile(c.pattern, c.case_insensitive);
  std::string_view text = c.text;
  auto m = search(re, text);
  if (!c.expected) {
    EXPECT_FALSE(m) << "matched [" << (m ? text.substr(m->start(), m->end() - m->start()) : "")
                    << "]";
  } else {
    ASSERT_TRUE(m) << c.pattern << " on " << c.text;
    EXPECT_EQ(text.substr(m->start(), m->end() - m->start()), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialect, SearchTable,
    ::testing::Values(
        // any character but newline
        search_case{"a.c", "xxabcxx", false, "abc"}, search_case{"a.c", "a\nc", false, nullptr},
        // greedy postfix operators
        search_case{"ab*", "abbbc", false, "abbb"}, search_case{"ab+", "ac abb", false, "abb"},
        search_case{"colou?r", "color", false, "color"},
        // a second operator applies to the repeated atom, never making it lazy
        search_case{"ab*?", "abbb", false, "abbb"}, search_case{"a+*", "aaa", false, "aaa"},
        search_case{"ab+?c", "xac", false, "ac"}, search_case{"ab?+c", "abbc", false, "abbc"},
        search_case{"ab??c", "abbc", false, nullptr}, search_case{"ab++c", "abbc", false, "abbc"},
        // an operator with nothing to repeat stands for itself
        search_case{"*a", "x*a", false, "*a"}, search_case{"\\(*\\)", "*", false, "*"},
        // sets, ranges, complement, ']' first, '-' first or last
        search_case{"[a-c]+", "xxcabz", false, "cab"},
        search_case{"[^a-c]+", "abcxyzabc", false, "xyz"},
        search_case{"[]a]+", "x]a]x", false, "]a]"}, search_case{"[^]a]+", "]]xy]", false, "xy"},
        search_case{"[-a]+", "b-a-b", false, "-a-"}, search_case{"[a-]+", "b-a-b", false, "-a-"},
        search_case{"[.*]+", "ab.*c", false, ".*"}, search_case{"[\\]+", "a\\\\b", false, "\\\\"},
        // line anchors
        search_case{"^b", "ab\nbc", false, "b"}, search_case{"a$", "ba\nc", false, "a"},
        search_case{"^abc$", "x\nabc\ny", false, "abc"}, search_case{"^c", "abc", false, nullptr},
        // alternation and grouping
        search_case{"cat\\|dog", "hotdog", false, "dog"},
        search_case{"\\(ab\\)+", "xababab", false, "ababab"},
        search_case{"a\\(b\\|c\\)d", "acd", false, "acd"},
        // back references, also followed by a digit
        search_case{"\\(a+\\)b\\1", "aabaa", false, "aabaa"},
        search_case{"\\(x\\)\\10", "xx0", false, "xx0"},
        // word boundary
        search_case{"\\bcat\\b", "concat cat", false, "cat"},
        search_case{"\\bcat", "concat", false, nullptr},
        // escaped specials are literal
        search_case{"a\\.b", "axb a.b", false, "a.b"}, search_case{"\\$\\^", "x$^", false, "$^"},
        search_case{"\\*\\+\\?", "*+?", false, "*+?"}, search_case{"\\[x\\]", "[x]", false, "[x]"},
        search_case{"a\\\\b", "a\\b", false, "a\\b"},
        // characters the dialect treats as plain
        search_case{"f(x)", "f(x)", false, "f(x)"}, search_case{"a|b", "a|b", false, "a|b"},
        search_case{"a{2}", "a{2}", false, "a{2}"}, search_case{"a}", "a}", false, "a}"},
        // a trailing backslash stands for itself
        search_case{"a\\", "a\\", false, "a\\"},
        // case-insensitive compile
        search_case{"hello", "say HeLLo", true, "HeLLo"},
        search_case{"hello", "say HeLLo", false, nullptr},
        search_case{"[a-c]+", "xABCx", true, "ABC"},
        // the Latin-1 letters pair as the program upper-cases them: 224-254 with 192-222,
        // but for the signs 247 and 215; 223 and 255 have no pair
        search_case{"caf\xE9", "un CAF\xC9", true, "CAF\xC9"},
        search_case{"CAF\xC9", "un caf\xE9", true, "caf\xE9"},
        search_case{"caf\xE9", "un CAF\xC9", false, nullptr},
        search_case{"gr\xFC\xDF", "GR\xDC\xDF", true, "GR\xDC\xDF"},
        search_case{"\xC0\xDE", "\xE0\xFE", true, "\xE0\xFE"},
        search_case{"[\xE0-\xE5]+", "x\xC1\xC4\xE2x", true, "\xC1\xC4\xE2"},
        search_case{"\xF7", "\xD7", true, nullptr}, search_case{"\xD7", "\xF7", true, nullptr},
        search_case{"\xDF", "\xFF", true, nullptr}, search_case{"\xFF", "\xDF", true, nullptr},
        search_case{"\xE9", "\xC9", true, "\xC9"},
        // leftmost, not longest
        search_case{"a\\|ab", "ab", false, "a"}));

TEST(Regexp, MatchAtStartNeedNotReachTheEnd) {
  regex re = compile("AR01", true);
  EXPECT_TRUE(match_at(re, "AR0100.ARE"));
  EXPECT_TRUE(match_at(re, "ar01.wed"));
  EXPECT_FALSE(match_at(re, "XAR01.ARE"));
  regex items = compile(".*\\.ITM", true);
  EXPECT_TRUE(match_at(items, "SW1H01.ITM"));
  EXPECT_FALSE(match_at(items, "SW1H01.SPL"));
  EXPECT_TRUE(matches_whole(compile("a+"), "aaa"));
  EXPECT_FALSE(matches_whole(compile("a+"), "aaab"));
  // From a position: anchored there, not at the start of the text.
  EXPECT_TRUE(match_at(re, "xxAR01", 2));
  EXPECT_FALSE(match_at(re, "xxAR01", 1));
  auto m = match_at(compile("\\([0-9]+\\)"), "ab123c", 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(), 2u);
  EXPECT_EQ(m->group("ab123c", 1), "123");
}

// A pattern that backtracks without end fails, naming itself, in every kind of match.
TEST(Regexp, RunawayBacktrackingFailsNamingThePattern) {
  regex re = compile("\\(a\\|aa\\)*[bc]");
  std::string text(40, 'a');
  std::vector<std::function<void()>> uses = {
      [&] { search(re, text); },
      [&] { match_at(re, text); },
      [&] { matches_whole(re, text); },
      [&] { replace_all(re, "x", text); },
  };
  for (const auto& use : uses) {
    try {
      use();
      ADD_FAILURE() << "no failure";
    } catch (const failure& e) {
      EXPECT_EQ(std::string(e.what()), "matching [\\(a\\|aa\\)*[bc]]: match limit exceeded");
    }
  }
  // Backtracking over a long line stays within the limit.
  std::string line = std::string(200000, 'a') + "X" + std::string(100, 'a');
  regex greedy = compile("\\(.*\\)[XY]");
  auto m = search(greedy, line);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(line, 1).size(), 200000u);
  EXPECT_TRUE(matches_whole(compile("\\(.*\\)[XY]a*"), line));
}

// A pass, a split or a search over many texts shares one budget: a pattern that backtracks
// far before each of its matches fails as a whole, though each match alone is found. The
// budget grows with the text searched, so a large text of cheap matches passes.
TEST(Regexp, OneBudgetForAWholeOperation) {
  regex re = compile("\\(a\\|aa\\)*b");
  const std::string block = std::string(20, 'a') + "cb";  // 150,000 steps before its "b"
  EXPECT_EQ(replace_all(re, "X", block), std::string(20, 'a') + "cX");
  std::string blocks;
  for (int i = 0; i < 680; ++i) blocks += block;
  const std::string limit = "matching [\\(a\\|aa\\)*b]: match limit exceeded";
  std::vector<std::function<void()>> operations = {
      [&] { replace_all(re, "X", blocks); },
      [&] { split(re, blocks); },
      [&] {
        budget b;
        for (int i = 0; i < 680; ++i) contains(re, block, b);
      },
  };
  for (const auto& operation : operations) {
    try {
      operation();
      ADD_FAILURE() << "no failure";
    } catch (const failure& e) {
      EXPECT_EQ(std::string(e.what()), limit);
    }
  }
  // Matches that take few steps from each starting point spend nothing.
  budget cheap;
  const budget untouched = cheap;
  EXPECT_EQ(split(compile("a+"), blocks).size(), 680u);
  EXPECT_TRUE(contains(compile("a*c"), blocks, cheap));
  EXPECT_EQ(cheap.steps_left, untouched.steps_left + budget::steps_per_byte * blocks.size());
  // A megabyte of lines that each backtrack over their commas spends more than the fixed
  // part, which its own length pays for.
  std::string lines;
  for (int i = 0; i < 10000; ++i) {
    for (int j = 0; j < 50; ++j) lines += "a,";
    lines += "\n";
  }
  budget b;
  EXPECT_EQ(replace_all(compile("^\\(.*\\),\\(.*\\)X"), "", lines, b), lines);
  EXPECT_LT(b.steps_left, budget::steps_per_byte * lines.size());
}

TEST(Regexp, ReplaceAllWithTemplate) {
  struct {
    const char* pattern;
    const char* templ;
    const char* text;
    const char* expected;
  } cases[] = {
      {"\\([a-z]+\\)=\\([0-9]+\\)", "\\2:\\1", "a=1 bb=22", "1:a 22:bb"},
      {"x", "\\0\\0", "axbx", "axxbxx"},
      {"x", "\\\\", "axb", "a\\b"},
      {"b*", "X", "abc", "XaXXcX"},  // empty matches advance by one character
      {"%NAME%", "Bob", "Hi %NAME%, %NAME%!", "Hi Bob, Bob!"},
      {"^", "> ", "one\ntwo", "> one\n> two"},
      {"\\(a\\)\\|b", "[\\1]", "ab", "[a][]"},  // a group that did not take part is empty
  };
  for (const auto& c : cases)
    EXPECT_EQ(replace_all(compile(c.pattern), c.templ, c.text), c.expected) << c.pattern;
  EXPECT_EQ(replace_first(compile("o"), "0", "foo"), "f0o");
}

// Literal replacement: the template without groups, an empty search text at every position,
// and both kinds of replacement stop at their limit before the text grows past it.
TEST(Regexp, ReplaceLiteralAndTheLimitOfAResult) {
  struct {
    const char* search;
    const char* templ;
    const char* text;
    const char* expected;
  } cases[] = {
      {"a.b", "[\\0]", "a.b aXb", "[a.b] aXb"},
      {"x", "\\1\\\\", "axb", "a\\b"},
      {"", "-", "ab", "-a-b-"},
      {"ab", "", "abab c", " c"},
      {"zz", "y", "abc", "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replace_literal(c.text, c.search, c.templ), c.expected) << c.search;
  EXPECT_EQ(replace_literal("aaaa", "a", "bb", 8), "bbbbbbbb");
  const std::string longer = "replacing [a] would make a text longer than 7 bytes";
  EXPECT_EQ(failure_text([] { replace_literal("aaaa", "a", "bb", 7); }), longer);
  budget b;
  EXPECT_EQ(replace_all(compile("a"), "bb", "aaaa", b, 8), "bbbbbbbb");
  EXPECT_EQ(failure_text([&] { replace_all(compile("a"), "bb", "aaaa", b, 7); }), longer);
  EXPECT_EQ(failure_text([&] { replace_all(compile(""), "xy", std::string(100, 'a'), b, 200); }),
            "replacing [] would make a text longer than 200 bytes");
}

TEST(Regexp, Split) {
  struct {
    const char* pattern;
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {";", "a;b;c", {"a", "b", "c"}},
      {";", ";a;;b;", {"a", "", "b"}},  // leading and trailing delimiters give no piece
      {"[ \t]+", "  one two\tthree ", {"one", "two", "three"}},
      {"\r?\n", "l1\r\nl2\nl3", {"l1", "l2", "l3"}},
      {";", "", {}},
      {"x*", "abc", {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(compile(c.pattern), c.text), c.expected);
}

TEST(Regexp, GroupsAndPositions) {
  regex re = compile("CD[0-9]+.*=\\([^\r\n]*\\)");
  std::string text = "[Alias]\nCD1:=C:\\cd1;D:\\x\r\nHD0:=C:\\\n";
  auto m = search(re, text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(text, 1), "C:\\cd1;D:\\x");
  EXPECT_FALSE(search(re, text, m->start() + 1));
}

TEST(Regexp, QuoteMatchesLiterally) {
  std::string s = "a.b*c[d]\\e$^+?";
  regex re = compile(quote(s));
  EXPECT_TRUE(matches_whole(re, s));
  EXPECT_FALSE(matches_whole(re, "aXb*c[d]\\e$^+?"));
}

// Stacked operators repeat their atom once, so a pattern with many of them matches as fast
// as one with a single operator, also where the engine cannot use its compiled form.
TEST(Regexp, StackedOperatorsMatchInLinearTime) {
  regex re = compile("x" + std::string(40, '*') + std::string(20, '+') + "#");
  std::string text(5000, 'x');
  EXPECT_FALSE(matches_whole(re, text));
  EXPECT_FALSE(match_at(re, text));
  EXPECT_TRUE(matches_whole(re, text + "#"));
  // The input that showed it: a literal "*" repeated by nine stacked stars, ignoring case.
  EXPECT_FALSE(matches_whole(compile("**********", true), "************#"));
}

TEST(Regexp, BadPatternsFailNamingThePattern) {
  for (const char* p : {"[abc", "\\(ab", "ab\\)", "\\1\\(a\\)", "[z-a]"}) {
    try {
      compile(p);
      ADD_FAILURE() << p << " compiled";
    } catch (const failure& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("[") + p + "]"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace orvan::regexp
