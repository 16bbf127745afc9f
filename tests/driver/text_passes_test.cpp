// The passes over a cut text give what the passes one by one over the whole text give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/text_passes.hpp"

namespace orvan::driver {
namespace {

TEST(TextPasses, CasesAtTheDelimiters) {
  struct row {
    std::string text;
    std::vector<text_pass> passes;
    std::string expected;
  };
  const std::vector<row> rows = {
      // Overlapping occurrences: the left one wins.
      {"~a~a~a~", {{'~', "a", '~', "@0"}}, "@0a@0"},
      {"~a~a~a~", {{'~', "a", '~', "!1 ", true}}, "!1 ~a~a!1 ~a~"},
      // The gap between two strings is an occurrence too.
      {"~x~ ~y~", {{'~', " ", '~', "@0"}}, "~x@0y~"},
      // A replacement joins its neighbours, and a later pass finds what they make.
      {"~~a~b~~", {{'~', "a", '~', ""}, {'~', "b", '~', "@1"}}, "@1~"},
      {"\"~b~\" ~a~",
       {{'~', "b", '~', "@0"}, {'"', "@0", '"', "X"}, {'~', "a", '~', "@2"}},
       "X @2"},
      {"SAY ~Hi~ [HI01] [HI01]", {{'~', "Hi", '~', "@0"}, {'[', "HI01", ']', ""}}, "SAY @0  "},
      {"[[a]]", {{'[', "a", ']', "z"}}, "[z]"},
      // A pass text holding a delimiter: the passes run one by one.
      {"\"a~b\" ~c~", {{'"', "a~b", '"', "@0"}, {'~', "c", '~', "@1"}}, "@0 @1"},
  };
  for (const row& c : rows) {
    EXPECT_EQ(apply_passes(c.text, c.passes), c.expected) << c.text;
    EXPECT_EQ(apply_passes_one_by_one(c.text, c.passes), c.expected) << c.text;
  }
}

TEST(TextPasses, AgreeWithThePassesOneByOneOnRandomTexts) {
  std::mt19937 rng(20261222);
  const std::string alphabet = "ab @~~~\"\"[]";
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto word = [&](std::size_t max, const std::string& letters) {
    std::string w;
    for (std::size_t k = 1 + pick(max); k > 0; --k) w += letters[pick(letters.size())];
    return w;
  };
  const char pairs[3][2] = {{'~', '~'}, {'"', '"'}, {'[', ']'}};
  for (int round = 0; round < 4000; ++round) {
    std::string text = word(30, alphabet);
    std::vector<text_pass> passes;
    for (std::size_t k = pick(8); k > 0; --k) {
      const char* pair = pairs[pick(3)];
      // Mostly texts without delimiters, as the literals of a parsed file are.
      std::string inner = word(3, pick(10) == 0 ? alphabet : std::string("ab @"));
      std::string replacement = pick(3) == 0 ? "" : word(2, "@0!");
      passes.push_back({pair[0], inner, pair[1], replacement, pick(4) == 0});
    }
    ASSERT_EQ(apply_passes(text, passes), apply_passes_one_by_one(text, passes))
        << "text [" << text << "] round " << round;
  }
}

}  // namespace
}  // namespace orvan::driver
