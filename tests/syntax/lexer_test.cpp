#include "syntax/lexer.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/run.hpp"
#include "platform/platform.hpp"

namespace orvan::syntax {
namespace {

std::string describe(const token& t) {
  switch (t.kind) {
    case tok::STRING:
      return "STRING(" + std::string(t.text) + ")";
    case tok::SOUND:
      return "SOUND(" + std::string(t.text) + ")";
    case tok::STRING_REF:
      return std::string("#").append(std::to_string(t.number));
    case tok::FORCED_STRING_REF:
      return std::string("!").append(std::to_string(t.number));
    case tok::TRANS_REF:
      return std::string("@").append(std::to_string(t.number));
    default:
      return std::string(token_name(t.kind));
  }
}

struct lexed {
  std::string tokens;                          // the tokens read, blank-separated
  std::string printed;                         // what the lexer printed
  std::string failure;                         // the failure's text, when it failed
  int line = 0, column = 0, token_length = 0;  // the source after the last token
};

// `d_language`: the lexer of D source.
lexed lex_all(const std::string& text, bool d_language = false) {
  orvan::run rs;
  lexed r;
  source src = make_source(rs, "test.d", text);
  lexer lx = make_lexer(src);
  lx.d_language = d_language;
  testing::internal::CaptureStdout();
  try {
    for (token t = next_token(lx); t.kind != tok::eof; t = next_token(lx)) {
      if (!r.tokens.empty()) r.tokens += ' ';
      r.tokens += describe(t);
      if (d_language && t.kind == tok::STRING && t.word) r.tokens += "w";  // a bare word
      r.line = src.line;
      r.column = src.column;
      r.token_length = src.token_length;
    }
  } catch (const failure& f) {
    r.failure = f.what();
  }
  r.printed = testing::internal::GetCapturedStdout();
  return r;
}

TEST(Lexer, Tokens) {
  struct {
    const char* input;
    const char* tokens;
  } cases[] = {
      {"BEGIN begin Begin", "BEGIN STRING(begin) STRING(Begin)"},
      {"CHAIN CHAIN3 A_S_T EXTEND EXTEND_BOTTOM I_C_T R_B_B I_S_I",
       "CHAIN3 CHAIN3 ADD_STATE_TRIGGER EXTEND_BOTTOM EXTEND_BOTTOM INTERJECT_COPY_TRANS "
       "REPLACE_BCS_BLOCK IF_SIZE_IS"},
      {"~~ [] ~~~abc~~~", "STRING() SOUND() STRING() STRING(abc) STRING()"},
      {"\"a~b\" ~a\"b~ [SND01]", "STRING(a~b) STRING(a\"b) SOUND(SND01)"},
      {"~two\nlines~", "STRING(two\nlines)"},
      {"#-1 !7 !-3 @12 #0", "#-1 !7 !-3 @12 #0"},
      {"#-2147483648 #2147483647", "#-2147483648 #2147483647"},
      {"12abc #12abc X#Y A.B a-b_c",
       "STRING(12abc) #12 STRING(abc) STRING(X#Y) STRING(A.B) "
       "STRING(a-b_c)"},
      {"-5 +x", "- STRING(5) + STRING(x)"},
      {"== = >= > <= < ( ) + - * /", "== = >= > <= < ( ) + - * /"},
      {"a/b", "STRING(a) / STRING(b)"},
      {"/* a /* b */ c */ SAY", "SAY"},
      {"/**/x/* **/y", "STRING(x) STRING(y)"},
      {"// note\nSAY // trailing", "SAY"},
      {"\r\f \t", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    lexed r = lex_all(c.input);
    EXPECT_EQ(r.tokens, c.tokens) << c.input;
    EXPECT_EQ(r.failure, "") << c.input;
  }
}

// Editors on Windows start a file with the UTF-8 byte-order mark; anywhere else its bytes
// are text as ever.
TEST(Lexer, ByteOrderMarkAtTheStartOfAFile) {
  const std::string bom = "\xEF\xBB\xBF";
  struct {
    std::string input;
    const char* tokens;
    const char* failure;
  } cases[] = {
      {bom + "BEGIN ~X~\nIF ~True()~ THEN BEGIN a SAY @1 END",
       "BEGIN STRING(X) IF STRING(True()) "
       "THEN BEGIN STRING(a) SAY @1 END",
       ""},  // D
      {bom + "BACKUP ~mod/backup~\nAUTHOR ~me~", "BACKUP STRING(mod/backup) AUTHOR STRING(me)",
       ""},                                                 // TP2
      {bom + "/* note */ @1 = ~a~", "@1 = STRING(a)", ""},  // TRA
      {"~" + bom + "~ " + bom, "STRING(\xEF\xBB\xBF)", "syntax error"},
      {bom + bom + "X", "", "syntax error"},
  };
  for (const auto& c : cases) {
    lexed r = lex_all(c.input);
    EXPECT_EQ(r.tokens, c.tokens) << c.input;
    EXPECT_EQ(r.failure, c.failure) << c.input;
  }
  EXPECT_EQ(lex_all(bom + "SAY").column, 4);  // the mark takes no column
  // A text embedded in a file is not the start of one.
  orvan::run rs;
  source outer = make_source(rs, "outer.tp2", "X");
  source inner = embedded_source(outer, "outer.tp2", bom + "SAY");
  lexer lx = make_lexer(inner);
  testing::internal::CaptureStdout();
  EXPECT_THROW(next_token(lx), failure);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid character [\xEF]"),
            std::string::npos);
}

TEST(Lexer, KeywordTable) {
  EXPECT_EQ(keyword_count(), 93u);
  EXPECT_EQ(keyword("R_S_T"), tok::REPLACE_STATE_TRIGGER);
  EXPECT_EQ(keyword("FILE_EXISTS_IN_GAME"), tok::FILE_EXISTS_IN_GAME);
  EXPECT_EQ(keyword("CHAIN"), tok::CHAIN3);
  EXPECT_EQ(keyword("chain"), std::nullopt);
  EXPECT_EQ(keyword("STRING"), std::nullopt);
  EXPECT_EQ(token_name(tok::CHAIN3), "CHAIN3");
  EXPECT_EQ(token_name(tok::EQUALSEQUALS), "==");
}

// The context after the last token: line, column and the width of that token.
TEST(Lexer, Positions) {
  struct {
    const char* input;
    int line, column, token_length;
  } cases[] = {
      // Columns count from 1 on every line.
      {"  SAY", 1, 6, 3},        {"abc\tX", 1, 10, 1},  // a TAB at column 4 moves to 9
      {"abcdefgh\tX", 1, 18, 1},                        // a TAB at column 9 moves to 17
      {"~a\nb\nc~ X", 3, 5, 1},                         // a string over three lines
      {"X ~ab~", 1, 7, 4},                              // a string's width is its own
      {"X ~a\nbc~", 2, 4, 3},     // only the last line of a string counts into its width
      {"[a\nb] X", 2, 5, 1},      // a sound over two lines
      {"/* a\n b */X", 2, 7, 1},  // comments count lines
      {"/* \t */X", 1, 9, 1},     // a TAB inside a comment is one column
      {"// c\nX", 2, 2, 1},       // a line comment ends with its line
      {"X\r\nY", 2, 2, 1},
  };
  for (const auto& c : cases) {
    lexed r = lex_all(c.input);
    EXPECT_EQ(r.failure, "") << c.input;
    EXPECT_EQ(r.line, c.line) << c.input;
    EXPECT_EQ(r.column, c.column) << c.input;
    EXPECT_EQ(r.token_length, c.token_length) << c.input;
  }
}

TEST(Lexer, ErrorReports) {
  struct {
    const char* input;
    const char* tokens;  // read before the error
    const char* printed;
  } cases[] = {
      {"SAY %", "SAY",
       "\n[test.d] LEXER ERROR at line 1 column 5-5\nNear Text: %\n\tinvalid character [%]\n"},
      {"@-1", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-1\nNear Text: @\n\tinvalid character [@]\n"},
      {"x !", "STRING(x)",
       "\n[test.d] LEXER ERROR at line 1 column 3-3\nNear Text: !\n\tinvalid character [!]\n"},
      {"\n\t_x", "",
       "\n[test.d] LEXER ERROR at line 2 column 9-9\nNear Text: _\n\tinvalid character [_]\n"},
      {"a;", "STRING(a)",
       "\n[test.d] LEXER ERROR at line 1 column 2-2\nNear Text: ;\n\tinvalid character [;]\n"},
      {"x\n  \"abc\ndef", "STRING(x)",
       "\n[test.d] LEXER ERROR at line 2 column 3-3\nNear Text: \"\n\tunterminated string\n"},
      {"~abc", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-1\nNear Text: ~\n\tunterminated string\n"},
      {"[abc", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-1\nNear Text: [\n\tinvalid character [[]\n"},
      {"ok \xe9", "STRING(ok)",
       "\n[test.d] LEXER ERROR at line 1 column 4-4\nNear Text: \xe9\n\tinvalid character "
       "[\xe9]\n"},
      // Texts and comments left open are reported where they open.
      {"/* a /* b */\nc", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-2\nNear Text: /*\n\tunterminated comment\n"},
      {"#99999999999999999999", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-21\nNear Text: #99999999999999999999\n\tnumber "
       "out of range [#99999999999999999999]\n"},
      {"@2147483648", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-11\nNear Text: @2147483648\n\tnumber out of "
       "range [@2147483648]\n"},
      {"!-2147483649", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-12\nNear Text: !-2147483649\n\tnumber out of "
       "range [!-2147483649]\n"},
  };
  for (const auto& c : cases) {
    lexed r = lex_all(c.input);
    EXPECT_EQ(r.tokens, c.tokens) << c.input;
    EXPECT_EQ(r.printed, c.printed) << c.input;
    EXPECT_EQ(r.failure, syntax_error_text) << c.input;
  }
}

// In D source a word may start with "_", and %NAME% is named as an installer variable;
// elsewhere both stay invalid characters (above). Words are told from delimited texts.
TEST(Lexer, DSourceWordsAndVariables) {
  struct {
    const char* input;
    const char* tokens;
    const char* printed;
  } cases[] = {
      {"BEGIN _BIMOEN x_y ~BRANCH~ BRANCH",
       "BEGIN STRING(_BIMOEN)w STRING(x_y)w STRING(BRANCH) "
       "STRING(BRANCH)w",
       ""},
      {"EXTERN %IMOEN_DLG% 5", "EXTERN",
       "\n[test.d] LEXER ERROR at line 1 column 8-18\nNear Text: %IMOEN_DLG%\n\tinstaller "
       "variable [%IMOEN_DLG%]: D files cannot use installer variables\n"},
      {"50% off", "STRING(50)w",
       "\n[test.d] LEXER ERROR at line 1 column 3-3\nNear Text: %\n\tinvalid character [%]\n"},
      {"%%", "",
       "\n[test.d] LEXER ERROR at line 1 column 1-1\nNear Text: %\n\tinvalid character [%]\n"},
  };
  for (const auto& c : cases) {
    lexed r = lex_all(c.input, true);
    EXPECT_EQ(r.tokens, c.tokens) << c.input;
    EXPECT_EQ(r.printed, c.printed) << c.input;
    EXPECT_EQ(r.failure, *c.printed ? syntax_error_text : "") << c.input;
  }
}

// Alone, a byte is a token or blank space exactly when it is a letter, a digit, blank space
// or a symbol; every other byte, the lone markers and delimiters included, is invalid.
TEST(Lexer, EveryLoneByte) {
  const std::string accepted = " \t\n\r\f/=><()+-*";
  for (int b = 0; b < 256; ++b) {
    // The console's capture reads back in text mode on Windows, where this byte ends a text.
    if (platform::windows && b == 0x1A) continue;
    std::string input(1, static_cast<char>(b));
    lexed r = lex_all(input);
    bool valid = std::isalnum(b) || accepted.find(static_cast<char>(b)) != std::string::npos;
    if (valid) {
      EXPECT_EQ(r.failure, "") << "byte " << b;
    } else {
      // The report prints the token with %s, so a NUL byte shows as nothing there. A lone
      // string delimiter opens a text that never ends.
      std::string near = b == 0 ? "" : input;
      std::string shown = b == 0 ? "\\0" : input;
      std::string message =
          b == '~' || b == '"' ? "unterminated string" : "invalid character [" + shown + "]";
      EXPECT_EQ(r.printed, "\n[test.d] LEXER ERROR at line 1 column 1-1\nNear Text: " + near +
                               "\n\t" + message + "\n")
          << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace orvan::syntax
