#include "syntax/source.hpp"

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "game/sample_support.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"

namespace orvan::syntax {
namespace {

using testing_support::console_of;

TEST(Source, ErrorBeforeAnyTokenReportsLineOneColumnOne) {
  orvan::run rs;
  source s = make_source(rs, "test.d", "BEGIN foo");
  std::string out = console_of([&] { EXPECT_THROW(parse_error(s, "unexpected"), failure); });
  EXPECT_EQ(out, "\n[test.d] PARSE ERROR at line 1 column 1\n\tunexpected\n");
}

// At the end of the input there is no token: the report says so, at the file's last line
// (the line of its last character), or where a text inside a file ends.
TEST(Source, EndOfInputIsTheEndOfTheFile) {
  orvan::run rs;
  struct {
    const char* text;
    int line;  // the file's last line
  } cases[] = {{"", 1}, {"BEGIN x", 1}, {"BEGIN x\nIF ~~ s\n", 2}, {"a\n\n\n", 3}};
  for (const auto& c : cases) {
    source s = make_source(rs, "e.d", c.text);
    lexer lx = make_lexer(s);
    while (next_token(lx).kind != tok::eof) {
    }
    std::string out = console_of([&] { EXPECT_THROW(parse_error(s, "expected END"), failure); });
    EXPECT_EQ(out, "\n[e.d] PARSE ERROR at line " + std::to_string(c.line) +
                       ", end of file\n\texpected END\n")
        << c.text;
  }
  source in_file = text_in_file(rs, {"x.d", 4, 16}, "Foo(");
  lexer lx = make_lexer(in_file);
  while (next_token(lx).kind != tok::eof) {
  }
  std::string out = console_of([&] { EXPECT_THROW(parse_error(in_file, "expected )"), failure); });
  EXPECT_EQ(out, "\n[x.d] PARSE ERROR at line 4 column 20, end of the text\n\texpected )\n");
}

TEST(Source, PositionsFollowTokensTabsAndLines) {
  orvan::run rs;
  source s = make_source(rs, "f.tra", "abc\tdefg ~x\ny~");
  EXPECT_EQ(s.column, 1);
  advance(s, 0, 3);  // abc
  EXPECT_EQ(s.column, 4);
  tab(s);  // column 4 -> 9
  EXPECT_EQ(s.column, 9);
  tab(s);  // column 9 -> 17
  EXPECT_EQ(s.column, 17);
  s.column = 5;
  advance(s, 4, 8);  // defg
  EXPECT_EQ(s.column, 9);
  EXPECT_EQ(s.token_length, 4);
  std::string out = console_of([&] { EXPECT_THROW(lex_error(s, "bad"), failure); });
  EXPECT_EQ(out, "\n[f.tra] LEXER ERROR at line 1 column 5-8\nNear Text: defg\n\tbad\n");
  advance_multiline(s, 9, 11);  // "~x": the width is the token's own, not added to "defg"
  EXPECT_EQ(s.token_length, 2);
  s.column = 10;
  advance_multiline(s, 9, 14);  // ~x\ny~
  EXPECT_EQ(s.line, 2);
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
  advance(outer, 5, 8);  // column 8, token length 3 (the blank is not counted here)
  source inner = embedded_source(outer, "x.tp2", "IF ~~ THEN");
  EXPECT_EQ(inner.line, 1);
  EXPECT_EQ(inner.column, 5);
  std::string out = console_of([&] { EXPECT_THROW(report_parse_error(inner, "", "m"), failure); });
  EXPECT_EQ(out, "\n[x.tp2]  WARNING at line 1 column 5\n\tm\n");
  // A report alone does not fail: warnings go on.
  std::string warned = console_of([&] { report(outer, "PARSE", "w"); });
  EXPECT_EQ(warned, "\n[x.tp2] PARSE ERROR at line 1 column 5-7\nNear Text: ~a~\n\tw\n");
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

// The parse routine reports an error once: a lexer or parser error where it happened, then
// one line naming the file. A failure without a report of its own, or one reported only as
// a warning about an embedded text, is reported at the position of the file's own source.
TEST(ParseRoutine, FailureIsReportedOnceAndTheFileNamed) {
  orvan::run rs;
  std::string out = console_of([&] {
    EXPECT_THROW(parse_string(rs, "m.tp2", "COPY ~a~", "parsing .tp2 files",
                              [](source& s) -> int {
                                advance(s, 0, 4);
                                source inner = embedded_source(s, "m.tp2", "X");
                                advance(inner, 0, 1);
                                lex_error(inner, "bad");
                              }),
                 failure);
  });
  EXPECT_EQ(out,
            "\n[m.tp2] LEXER WARNING at line 1 column 1-1\nNear Text: X\n\tbad\n"
            "\n[m.tp2]  ERROR at line 1 column 1-4\nNear Text: COPY\n\tsyntax error\n"
            "ERROR: parsing [m.tp2]: syntax error\n");
  out = console_of([&] {
    EXPECT_THROW(parse_string(rs, "m.d", "BEGIN ~a~", "parsing .d files",
                              [](source& s) -> int {
                                advance(s, 0, 5);
                                parse_error(s, "bad");
                              }),
                 reported_failure);
  });
  EXPECT_EQ(out,
            "\n[m.d] PARSE ERROR at line 1 column 1-5\nNear Text: BEGIN\n\tbad\n"
            "ERROR: parsing [m.d]: syntax error\n");
  out = console_of([&] {
    EXPECT_THROW(parse_string(rs, "m.d", "BEGIN ~a~", "parsing .d files",
                              [](source& s) -> int {
                                advance(s, 0, 5);
                                throw failure("no such dialogue");
                              }),
                 reported_failure);
  });
  EXPECT_EQ(out,
            "\n[m.d]  ERROR at line 1 column 1-5\nNear Text: BEGIN\n\tno such dialogue\n"
            "ERROR: parsing [m.d]: no such dialogue\n");
  std::string ok = console_of([&] {
    EXPECT_EQ(parse_string(rs, "n.d", "", "parsing .d files", [&](source&) { return 7; }), 7);
  });
  EXPECT_EQ(ok, "[n.d] parsed\n");
}

}  // namespace
}  // namespace orvan::syntax
