#include "script/script_lex.hpp"

#include <algorithm>

namespace orvan::script_lex {

std::optional<std::int32_t> to_int32(std::int64_t v) {
  if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

template <typename Position>
void basic_cursor<Position>::skip_blanks() {
  while (!at_end()) {
    char c = text[pos];
    if (c == ' ' || c == '\r' || c == '\f') {
      std::size_t start = pos;
      while (!at_end() && (text[pos] == ' ' || text[pos] == '\r' || text[pos] == '\f')) ++pos;
      advance_from(start);
    } else if (c == '\t') {
      ++pos;
      position.tab();
    } else if (c == '\n') {
      ++pos;
      position.newline();
    } else if (c == '/' && peek(1) == '/') {
      std::size_t start = pos;
      while (!at_end() && text[pos] != '\n') ++pos;
      advance_from(start);
    } else if (c == '/' && peek(1) == '*') {
      std::size_t start = pos;
      pos += 2;
      int depth = 1;
      while (depth > 0) {
        if (at_end()) {
          advance_multiline_from(start);
          position.lex_error("unterminated comment");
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
        position.newline();
        start = i + 1;
      }
      advance_from(start);
    } else {
      return;
    }
  }
}

template <typename Position>
std::int32_t basic_cursor<Position>::number(bool allow_hex, std::string_view* written) {
  std::size_t start = pos;
  bool negative = peek() == '-';
  if (negative) ++pos;
  // The magnitude is accumulated while scanning; anything beyond 2^32 is out of range, so
  // it stops growing there.
  constexpr std::int64_t cap = std::int64_t(1) << 33;
  std::int64_t magnitude = 0;
  if (allow_hex && !negative && peek() == '0' && peek(1) == 'x' && is_hex_digit(peek(2))) {
    pos += 2;
    for (; !at_end() && is_hex_digit(text[pos]); ++pos) {
      char c = text[pos];
      int d = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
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
  if (!v32) position.lex_error("number out of range [" + std::string(t) + "]");
  return *v32;
}

template <typename Position>
void basic_cursor<Position>::invalid_character() {
  std::size_t start = pos++;
  advance_from(start);
  // A NUL byte would end the message text; it is shown as \0.
  char c = text[start];
  position.lex_error("invalid character [" + (c == '\0' ? std::string("\\0") : std::string(1, c)) +
                     "]");
}

template <typename Position>
std::string_view basic_cursor<Position>::delimited_string() {
  std::size_t start = pos;
  char delimiter = text[pos++];
  std::size_t close = text.find(delimiter, pos);
  if (close == std::string_view::npos) {
    pos = text.size();
    advance_multiline_from(start);
    position.lex_error("unterminated string");
  }
  pos = close + 1;
  advance_multiline_from(start);
  return text.substr(start + 1, close - start - 1);
}

void own_position::advance_multiline(std::size_t start, std::size_t end) {
  at.start = start;
  at.end = end;
  at.token_length = 0;
  for (std::size_t i = start; i < end; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
      at.token_length = 0;
    } else {
      ++at.column;
      ++at.token_length;
    }
  }
}

void own_position::report(const position_mark& m, const std::string& kind,
                          const std::string& message) const {
  std::size_t s = std::min(m.start, text.size());
  std::size_t e = std::min(std::max(m.end, s), text.size());
  util::print_parse_report(name, kind, warn_only, m.line, m.column, m.token_length,
                           text.substr(s, e - s), message);
}

void own_position::fail(const position_mark& m, const std::string& kind,
                        const std::string& message) const {
  report(m, kind, message);
  throw failure(util::syntax_error_text);
}

template struct basic_cursor<context_position>;
template struct basic_cursor<own_position>;

}  // namespace orvan::script_lex
