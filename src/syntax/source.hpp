// The text a lexer reads and where it stands in it: the name shown in reports, the bytes,
// the line and column (both counted from 1), the extent and width of the last token, and
// whether reports about it only warn. Each lexer has one source of its own; a text embedded
// in a file gets a source of its own that starts where the embedding token stands
// (embedded_source), or at the text's own first character (text_in_file), so that reports
// give the file's own positions.
//
//   syntax::source src = syntax::make_source(r, "x.d", text);   // reports go to run r
//   syntax::advance(src, start, end);          // a token on one line
//   syntax::newline(src);                      // at a line feed
//   syntax::lex_error(src, "unterminated comment");   // report, then fail
//   syntax::report(src, "PARSE", "a note");           // report only (warnings)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/failure.hpp"

namespace orvan {
struct run;
}

namespace orvan::syntax {

struct source {
  orvan::run* run = nullptr;  // where reports are printed
  std::string name;           // shown in reports
  std::string text;
  int line = 1;
  int column = 1;  // where the next character stands
  int token_length = 0;
  std::size_t token_start = 0;  // the last token is text[token_start, token_end)
  std::size_t token_end = 0;
  bool warn_only = false;  // reports say WARNING instead of ERROR
  // A text that lies inside a file (a trigger or action text of a dialogue): its end is
  // the end of that text, not of the file.
  bool inside_file = false;

  std::string_view last_token() const;
};

source make_source(orvan::run& r, std::string name, std::string text);
// A text embedded in the token the outer source has just read: it starts at that token's
// line and first column, and reports about it only warn.
source embedded_source(const source& outer, std::string name, std::string text);

// Where a text starts in the file it was read from: the file's name, and the line and
// column of the text's first character.
struct text_position {
  std::string file;
  int line = 1;
  int column = 1;
};
// A source over a text that lies at `at` in a file: reports name the file and give the
// file's own lines and columns.
source text_in_file(orvan::run& r, const text_position& at, std::string text);

// Position updates called by the lexers.
void newline(source& s);
// The column moves to the next tab stop (columns 9, 17, 25, ...).
void tab(source& s);
// Moves over the token [start, end) on one line.
void advance(source& s, std::size_t start, std::size_t end);
// Moves over the token [start, end), which may span lines.
void advance_multiline(source& s, std::size_t start, std::size_t end);

// The text without its first and last character.
std::string strip_delimiters(std::string_view text);

// The text a syntax error fails with, so callers handle lexer and parser errors alike.
inline constexpr const char* syntax_error_text = "syntax error";

// The failure of a lexer or parser error, raised once its report has been printed; a
// report about a text that only warns has not said ERROR yet.
struct syntax_error : failure {
  bool warned_only = false;
  explicit syntax_error(bool warned) : failure(syntax_error_text), warned_only(warned) {}
};

// Prints the common report "\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n"
// about the last token of the source. At the end of the input there is no token to show:
// "\n[%s] %s %s at line %d, end of file\n\t%s\n" with the file's last line (for a text
// inside a file: "at line %d column %d, end of the text").
void report(const source& s, const std::string& kind, const std::string& message);
// The report, then the syntax_error failure.
[[noreturn]] void report_parse_error(const source& s, const std::string& kind,
                                     const std::string& message);
[[noreturn]] void lex_error(const source& s, const std::string& message);
// The LEXER error "invalid character [%c]" about character c of the last token; a NUL byte,
// which would end the message text, is shown as \0.
[[noreturn]] void invalid_character_error(const source& s, char c);
[[noreturn]] void parse_error(const source& s, const std::string& message);
// The integer value of a token; parse_error "Not An Integer" otherwise.
std::int64_t int_of_token(const source& s, std::string_view text);

}  // namespace orvan::syntax
