// The text a lexer reads and where it stands in it: the name shown in reports, the bytes,
// the line and column, the extent and width of the last token, and whether reports about
// it only warn. Each lexer has one source of its own; a text embedded in a file gets a
// source of its own that starts where the embedding token stands (embedded_source).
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

namespace orvan {
struct run;
}

namespace orvan::syntax {

struct source {
  orvan::run* run = nullptr;  // where reports are printed
  std::string name;           // shown in reports
  std::string text;
  int line = 1;
  int column = 0;
  int token_length = 0;
  std::size_t token_start = 0;  // the last token is text[token_start, token_end)
  std::size_t token_end = 0;
  bool warn_only = false;  // reports say WARNING instead of ERROR

  std::string_view last_token() const;
};

source make_source(orvan::run& r, std::string name, std::string text);
// A text embedded in the token the outer source has just read: it starts at that token's
// line and first column, and reports about it only warn.
source embedded_source(const source& outer, std::string name, std::string text);

// Position updates called by the lexers.
void newline(source& s);
// The column becomes the next multiple of 8.
void tab(source& s);
// Moves over the token [start, end) on one line.
void advance(source& s, std::size_t start, std::size_t end);
// Moves over the token [start, end), which may span lines.
void advance_multiline(source& s, std::size_t start, std::size_t end);

// The text without its first and last character.
std::string strip_delimiters(std::string_view text);

// The text a syntax error fails with, so callers handle lexer and parser errors alike.
inline constexpr const char* syntax_error_text = "syntax error";

// Prints the common report "\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n"
// about the last token of the source.
void report(const source& s, const std::string& kind, const std::string& message);
// The report, then the syntax-error failure.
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
