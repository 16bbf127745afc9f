// The parts the script-family lexers (IDS, BCS, BAF) share: a cursor over the text of a
// lexer buffer that skips blanks, line feeds and comments ("//" to the end of the line,
// nested "/*" ... "*/") while keeping its source's line and column up to date, and
// the character classes and integer conversion they have in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "syntax/source.hpp"

namespace orvan::script_lex {

inline bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Letters, digits and '_', '.', '-', '#': the characters after a word's first one in IDS
// and BCS text.
inline bool is_word_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '-' || c == '#';
}

// The kind of a single-character token in a lexer's table of them; `none` when c is not
// one of them.
template <typename Kind, std::size_t N>
constexpr Kind single_char_kind(char c, const std::pair<char, Kind> (&table)[N], Kind none) {
  for (const auto& [ch, kind] : table)
    if (ch == c) return kind;
  return none;
}

// The 32-bit value of a script number: values from -2^31 to 2^32 - 1 are accepted, those
// above 2^31 - 1 standing for the same 32 bits (so 0xFFFFFFFF is -1). nullopt outside.
std::optional<std::int32_t> to_int32(std::int64_t v);

struct cursor {
  syntax::source* src;
  std::string_view text;  // the source's text
  std::size_t pos = 0;

  explicit cursor(syntax::source& s) : src(&s), text(s.text) {}

  bool at_end() const { return pos >= text.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos + ahead < text.size() ? text[pos + ahead] : '\0';
  }
  std::string_view slice(std::size_t start) const { return text.substr(start, pos - start); }

  // Skips blanks, carriage returns, form feeds, tabs, line feeds and comments. A "/*"
  // comment left open at the end of the text is the LEXER error "unterminated comment".
  void skip_blanks();
  // Moves over [start, pos) as the current token, on one line.
  void advance_from(std::size_t start) const { syntax::advance(*src, start, pos); }
  // Moves over [start, pos) as a token that may span lines.
  void advance_multiline_from(std::size_t start) const {
    syntax::advance_multiline(*src, start, pos);
  }

  // Takes n characters as the current token and returns them.
  std::string_view take(std::size_t n) {
    std::size_t start = pos;
    pos += n;
    advance_from(start);
    return slice(start);
  }
  // Takes the characters at pos for which keep holds, as the current token.
  template <typename Pred>
  std::string_view take_while(Pred keep) {
    std::size_t start = pos;
    while (!at_end() && keep(text[pos])) ++pos;
    advance_from(start);
    return slice(start);
  }

  // An optional '-' followed by a digit starts a number.
  bool at_number() const { return is_digit(peek()) || (peek() == '-' && is_digit(peek(1))); }
  // Takes a number as the current token: an optional '-' and decimal digits or, when
  // allow_hex is set, "0x" and hexadecimal digits. Its value must fit in 32 bits (see
  // to_int32), else the LEXER error "number out of range [%s]".
  std::int32_t number(bool allow_hex, std::string_view* written = nullptr);

  // Takes one character as the current token and fails with "invalid character [%s]".
  [[noreturn]] void invalid_character();
  // Reads a string delimited by the character at pos (no escapes, may span lines) and
  // returns the text between the delimiters; "unterminated string" at the end of the text.
  std::string_view delimited_string();
};

}  // namespace orvan::script_lex
