// The parts the script-family lexers (IDS, BCS, BAF) share: a cursor over a text that skips
// blanks, line feeds and comments ("//" to the end of the line, nested "/*" ... "*/") while
// keeping the line and column up to date (in the current parse context, or in a position the
// lexer owns), and the character classes and integer conversion they have in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/util.hpp"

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

// The position kept in the innermost parse context of the common machinery, as the IDS and
// BCS lexers keep it.
struct context_position {
  void newline() const { util::pos_newline(); }
  void tab() const { util::pos_tab(); }
  void advance(std::size_t start, std::size_t end) const { util::pos_advance(start, end); }
  void advance_multiline(std::size_t start, std::size_t end) const {
    util::pos_advance_multiline(start, end);
  }
  [[noreturn]] void lex_error(const std::string& message) const { util::lex_error(message); }
};

// Where a token lies: the line and column after it and its width, as the common report
// counts them (columns from 0 on the first line, from 1 after a line feed; a tab moves to the
// next multiple of 8), and its bytes [start, end) in the text.
struct position_mark {
  int line = 1;
  int column = 0;
  int token_length = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

// A position a lexer keeps for itself over a named text, with the report of the common
// machinery at any token it has marked.
struct own_position {
  std::string_view text;
  std::string name;
  bool warn_only = false;
  position_mark at;

  void newline() {
    ++at.line;
    at.column = 1;
    at.token_length = 0;
  }
  void tab() { at.column = at.column - (at.column % 8) + 8; }
  void advance(std::size_t start, std::size_t end) {
    at.start = start;
    at.end = end;
    at.token_length = static_cast<int>(end - start);
    at.column += at.token_length;
  }
  // The width counts from the token's own first byte, and restarts on each of its lines.
  void advance_multiline(std::size_t start, std::size_t end);

  // Prints the common report at a token (kind "LEXER", "PARSE" or "").
  void report(const position_mark& m, const std::string& kind, const std::string& message) const;
  // The same, then the syntax-error failure.
  [[noreturn]] void fail(const position_mark& m, const std::string& kind,
                         const std::string& message) const;
  [[noreturn]] void lex_error(const std::string& message) const { fail(at, "LEXER", message); }
};

template <typename Position>
struct basic_cursor {
  std::string_view text;
  std::size_t pos = 0;
  Position position;

  basic_cursor(std::string_view t, Position p) : text(t), position(std::move(p)) {}

  bool at_end() const { return pos >= text.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos + ahead < text.size() ? text[pos + ahead] : '\0';
  }
  std::string_view slice(std::size_t start) const { return text.substr(start, pos - start); }

  // Skips blanks, carriage returns, form feeds, tabs, line feeds and comments. A "/*"
  // comment left open at the end of the text is the LEXER error "unterminated comment".
  void skip_blanks();
  // Moves over [start, pos) as the current token, on one line.
  void advance_from(std::size_t start) { position.advance(start, pos); }
  // Moves over [start, pos) as a token that may span lines.
  void advance_multiline_from(std::size_t start) { position.advance_multiline(start, pos); }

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

extern template struct basic_cursor<context_position>;
extern template struct basic_cursor<own_position>;

// The cursor of the lexers that keep their position in the current parse context.
struct cursor : basic_cursor<context_position> {
  std::shared_ptr<util::lex_buffer> buffer;
  explicit cursor(std::shared_ptr<util::lex_buffer> b)
      : basic_cursor(b->text, context_position{}), buffer(std::move(b)) {}
};

}  // namespace orvan::script_lex
