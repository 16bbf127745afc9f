/*
 * Checks how a source keeps its line, column and token width, and how error reports turn these
 * into text. The tests move a source by hand with advance, tab and newline in place of a lexer,
 * then compare the captured console output exactly. A report shows the columns from column -
 * token_length to column - 1. The last test runs the parse routine around a callback to show how a
 * failure inside an embedded source reaches the file's own source.
 */
#include "syntax/source.hpp"

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "game/sample_support.hpp"
#include "syntax/parse.hpp"

namespace orvan::syntax {
namespace {

using testing_support::console_of;

// With column 0 and width 0 the range runs from 0 to 0 - 1, which prints as "0--1".
TEST(Source, ErrorBeforeAnyTokenReportsLineOneColumnZeroToMinusOne) {
  orvan::run rs;
  source s = make_source(rs, "test.d", "BEGIN foo");
  std::string out = console_of([&] { EXPECT_THROW(parse_error(s, "unexpected"), failure); });
  EXPECT_EQ(out, "\n[test.d] PARSE ERROR at line 1 column 0--1\nNear Text: \n\tunexpected\n");
}

TEST(Source, PositionsFollowTokensTabsAndLines) {
  orvan::run rs;
  source s = make_source(rs, "f.tra", "abc\tdefg ~x\ny~");
  advance(s, 0, 3);  // abc
  EXPECT_EQ(s.column, 3);
  tab(s);  // column 3 -> 8
  EXPECT_EQ(s.column, 8);
  tab(s);  // column 8 -> 16
  EXPECT_EQ(s.column, 16);
  // Sets the column back by hand to 4, the offset of defg, so the report below should give 4-7.
  s.column = 4;
  advance(s, 4, 8);  // defg
  EXPECT_EQ(s.column, 8);
  EXPECT_EQ(s.token_length, 4);
  std::string out = console_of([&] { EXPECT_THROW(lex_error(s, "bad"), failure); });
  EXPECT_EQ(out, "\n[f.tra] LEXER ERROR at line 1 column 4-7\nNear Text: defg\n\tbad\n");
  advance_multiline(s, 9, 11);  // "~x": the width is the token's own, not added to "defg"
  EXPECT_EQ(s.token_length, 2);
  // The call above was only for the width, so the column returns to the start of the string before
  // the whole of it is passed over.
  s.column = 9;
  advance_multiline(s, 9, 14);  // ~x\ny~
  EXPECT_EQ(s.line, 2);
  // After the line feed the column restarts at 1, and the two characters "y~" bring it to 3. Only
  // the first line of a file starts at column 0.
  EXPECT_EQ(s.column, 3);
  newline(s);
  EXPECT_EQ(s.line, 3);
  EXPECT_EQ(s.column, 1);
  EXPECT_EQ(s.token_length, 0);
}

TEST(Source, EmbeddedTextsOnlyWarnAndEmptyKindKeepsTwoBlanks) {
  orvan::run rs;
  source outer = make_source(rs, "x.tp2", "COPY ~a~ ~b~");
  advance(outer, 0, 4);
  // The blank at offset 4 is never passed to advance, so the column is 4 + 3 = 7, not 8.
  advance(outer, 5, 8);  // column 7, token length 3
  source inner = embedded_source(outer, "x.tp2", "IF ~~ THEN");
  EXPECT_EQ(inner.line, 1);
  // An embedded source starts where the outer one's last token began: 7 - 3 = 4.
  EXPECT_EQ(inner.column, 4);
  // The empty kind leaves the blanks on both sides of it. The embedded text turns ERROR into
  // WARNING, but the call still throws.
  std::string out = console_of([&] { EXPECT_THROW(report_parse_error(inner, "", "m"), failure); });
  EXPECT_EQ(out, "\n[x.tp2]  WARNING at line 1 column 4-3\nNear Text: \n\tm\n");
  // A report alone does not fail: warnings go on.
  std::string warned = console_of([&] { report(outer, "PARSE", "w"); });
  EXPECT_EQ(warned, "\n[x.tp2] PARSE ERROR at line 1 column 4-6\nNear Text: ~a~\n\tw\n");
}

TEST(Source, IntOfTokenFailsWithNotAnInteger) {
  orvan::run rs;
  source s = make_source(rs, "n.d", "x");
  EXPECT_EQ(int_of_token(s, "0x10"), 16);
  // The whole token must be a number; a valid start such as the 1 here is not enough.
  std::string out = console_of([&] { EXPECT_THROW(int_of_token(s, "1x"), failure); });
  EXPECT_NE(out.find("PARSE ERROR"), std::string::npos);
  EXPECT_NE(out.find("\tNot An Integer\n"), std::string::npos);
  EXPECT_EQ(strip_delimiters("~abc~"), "abc");
}

// The parse routine reports a failure at the position of the file's own source, whatever
// embedded source the parser made, and names the file again.
TEST(ParseRoutine, FailureIsReportedAtTheFilesOwnSource) {
  orvan::run rs;
  std::string out = console_of([&] {
    // The lambda needs its "-> int" because it has no return statement: lex_error always leaves it
    // by throwing.
    EXPECT_THROW(parse_string(rs, "m.tp2", "COPY ~a~", "parsing .tp2 files",
                              [](source& s) -> int {
                                // The file's own source stays on COPY, columns 0-3, which is where
                                // the second report points.
                                advance(s, 0, 4);
                                source inner = embedded_source(s, "m.tp2", "X");
                                advance(inner, 0, 1);
                                lex_error(inner, "bad");
                              }),
                 failure);
  });
  EXPECT_EQ(out,
            "\n[m.tp2] LEXER WARNING at line 1 column 0-0\nNear Text: X\n\tbad\n"
            "\n[m.tp2]  ERROR at line 1 column 0-3\nNear Text: COPY\n\tsyntax error\n"
            "ERROR: parsing [m.tp2]: syntax error\n");
  std::string ok = console_of([&] {
    // The callback's result is passed through, and an empty text counts as parsed.
    EXPECT_EQ(parse_string(rs, "n.d", "", "parsing .d files", [&](source&) { return 7; }), 7);
  });
  EXPECT_EQ(ok, "[n.d] parsed\n");
}

}  // namespace
}  // namespace orvan::syntax
