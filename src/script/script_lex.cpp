/*
 * Moves a cursor over script text, skipping blanks and nested comments and taking numbers, stray
 * characters and delimited strings. Methods move pos first and then pass the covered range to the
 * source, so a report raised afterwards names the token just taken. Returned text is a view into
 * the source's text, which must outlive it.
 */
#include "script/script_lex.hpp"

#include <algorithm>

namespace orvan::script_lex {

// The range check runs in 64 bits before narrowing, so nothing wraps unnoticed: 2147483648 becomes
// -2147483648, while 4294967296 gives nullopt.
std::optional<std::int32_t> to_int32(std::int64_t v) {
  if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

void cursor::skip_blanks() {
  while (!at_end()) {
    char c = text[pos];
    if (c == ' ' || c == '\r' || c == '\f') {
      std::size_t start = pos;
      while (!at_end() && (text[pos] == ' ' || text[pos] == '\r' || text[pos] == '\f')) ++pos;
      advance_from(start);
    } else if (c == '\t') {
      ++pos;
      syntax::tab(*src);
    } else if (c == '\n') {
      ++pos;
      syntax::newline(*src);
    } else if (c == '/' && peek(1) == '/') {
      std::size_t start = pos;
      while (!at_end() && text[pos] != '\n') ++pos;
      advance_from(start);
    } else if (c == '/' && peek(1) == '*') {
      std::size_t start = pos;
      pos += 2;
      // The source is told nothing until the comment closes, so when the text ends first its line
      // and column are still those of the opening.
      int depth = 1;
      while (depth > 0) {
        if (at_end()) {
          // Reported where the comment opens.
          pos = start + 2;
          advance_from(start);
          syntax::lex_error(*src, "unterminated comment");
        }
        if (text[pos] == '/' && peek(1) == '*') {
          ++depth;
          pos += 2;
        } else if (text[pos] == '*' && peek(1) == '/') {
          --depth;
          pos += 2;
        } else {
          ++pos;
        }
      }
      // Comments count their lines; the column continues after the comment's last line.
      for (std::size_t i = start; i < pos; ++i) {
        if (text[i] != '\n') continue;
        syntax::newline(*src);
        start = i + 1;
      }
      advance_from(start);
    } else {
      return;
    }
  }
}

std::int32_t cursor::number(bool allow_hex, std::string_view* written) {
  std::size_t start = pos;
  bool negative = peek() == '-';
  if (negative) ++pos;
  // The magnitude is accumulated while scanning; anything beyond 2^32 is out of range, so
  // it stops growing there.
  constexpr std::int64_t cap = std::int64_t(1) << 33;
  std::int64_t magnitude = 0;
  // A hex digit must follow "0x"; otherwise "0x" reads as the number 0 and the "x" stays for the
  // next token.
  if (allow_hex && !negative && peek() == '0' && peek(1) == 'x' && is_hex_digit(peek(2))) {
    pos += 2;
    for (; !at_end() && is_hex_digit(text[pos]); ++pos) {
      char c = text[pos];
      int d = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      // The cap lies outside the accepted range under either sign, and one more digit on top of it
      // still fits in 64 bits.
      magnitude = std::min(cap, magnitude * 16 + d);
    }
  } else {
    for (; !at_end() && is_digit(text[pos]); ++pos)
      magnitude = std::min(cap, magnitude * 10 + (text[pos] - '0'));
  }
  advance_from(start);
  std::string_view t = slice(start);
  if (written) *written = t;
  std::optional<std::int32_t> v32 = to_int32(negative ? -magnitude : magnitude);
  if (!v32) syntax::lex_error(*src, "number out of range [" + std::string(t) + "]");
  return *v32;
}

void cursor::invalid_character() {
  std::size_t start = pos++;
  advance_from(start);
  syntax::invalid_character_error(*src, text[start]);
}

std::string_view cursor::delimited_string() {
  std::size_t start = pos;
  char delimiter = text[pos++];
  std::size_t close = text.find(delimiter, pos);
  if (close == std::string_view::npos) {
    // Reported where the string opens.
    advance_from(start);
    syntax::lex_error(*src, "unterminated string");
  }
  pos = close + 1;
  advance_multiline_from(start);
  return text.substr(start + 1, close - start - 1);
}

}  // namespace orvan::script_lex
