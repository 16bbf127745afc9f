#include "installer/tp_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "game/sample_support.hpp"
#include "installer/tp_copy.hpp"

namespace orvan::tp {
namespace {

using testing_support::failure_of;

TEST(TableText, LinesAndWords) {
  auto lines = table_lines("\r\n2DA V1.0\r\n\r\n0\n\nA  B\tC \r");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2DA V1.0");
  EXPECT_EQ(lines[2], "A  B\tC ");
  auto words = table_words(" A  B\t\tC ");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[2], "C");
}

TEST(TableText, AppendedLine) {
  // A last line without its break gets one; blank lines of the old contents are gone.
  EXPECT_EQ(appended_line("2DA V1.0\n\n0\r\nA 1", "B 2"), "2DA V1.0\r\n0\r\nA 1\r\nB 2\r\n");
  EXPECT_EQ(appended_line("A 1\r\n\r\n", "B 2"), "A 1\r\nB 2\r\n");
  EXPECT_EQ(appended_line("", "B 2"), "\r\nB 2\r\n");
}

TEST(TableText, AppendedAndSetColumns) {
  std::vector<std::string_view> lines = {"2DA V1.0", "0", "  X Y", "R1 1 2"};
  EXPECT_EQ(appended_column(lines, {"", "", "Z", "3"}),
            "2DA V1.0 \r\n0 \r\n  X Y Z\r\nR1 1 2 3\r\n");
  std::string pad(20, ' ');
  EXPECT_EQ(set_column_text({"A B C", "LONGER_THAN_TWENTY_CHARS x"}, {"N", "M"}, 1),
            "A                   N                   C                   \r\n"
            "LONGER_THAN_TWENTY_CHARS M                   \r\n");
  // A word of 20 characters or more keeps one blank after it, so that no two words join.
  EXPECT_EQ(set_column_text({"TWENTY_CHARACTERS_XX 2"}, {"N"}, 2),
            "TWENTY_CHARACTERS_XX 2                   N                   \r\n");
  // Column 5 of a line of three words: the entry becomes its fourth word.
  EXPECT_EQ(
      set_column_text({"A B C"}, {"N"}, 5),
      "A                   B                   C                   N" + pad.substr(1) + "\r\n");
  EXPECT_EQ(set_column_text({"A"}, {""}, 3), "A" + pad.substr(1) + pad + "\r\n");
}

TEST(TableText, RowAndColumnNumbers) {
  EXPECT_EQ(next_row_number_of("2DA V1.0\n0\n  A B\n46 X Y\n47 X Y\n  trailing words\n"), 48);
  EXPECT_EQ(next_row_number_of("2DA V1.0\r\n0\r\n  A\r\n0 X\r\n1\r\n"), 2);
  EXPECT_EQ(failure_of([] { next_row_number_of("2DA V1.0\n  A B\n"); }).message, "no numbered row");
  EXPECT_EQ(failure_of([] { next_row_number_of("x\n4x y\n"); }).message,
            "row number [4x] is not an integer");
  EXPECT_EQ(column_count_of("2DA V1.0\n0\n  A B C\nR1 1 2 3\nR2 1 2 3\nR3 1 2 3 4\n"), 4);
  EXPECT_EQ(failure_of([] { column_count_of("2DA V1.0\n0\n  A B C\nR1 1 2 3\n"); }).message,
            "the table has no line 6");
}

TEST(RandomShuffle, SameSeedSameOrder) {
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) files.push_back("F" + std::to_string(i));
  std::mt19937 a(7), b(7), c(8);
  auto first = random_shuffle(files, a);
  EXPECT_EQ(random_shuffle(files, b), first);
  EXPECT_NE(random_shuffle(files, c), first);
  EXPECT_NE(first, files);
  auto sorted = first;
  std::sort(sorted.begin(), sorted.end());
  auto expected = files;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);  // a permutation
  // One draw per comparison: a merge of two single items asks once.
  std::mt19937 d(7), e(7);
  random_shuffle({"A", "B"}, d);
  e.discard(1);
  EXPECT_EQ(d(), e());
}

}  // namespace
}  // namespace orvan::tp
