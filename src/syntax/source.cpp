/*
 * Tracks where a lexer stands in a text and turns that position into printed reports and failures.
 * The moving functions leave the column just past the token and store its byte range and width, so
 * a report finds the first column by subtracting the width. A source built for an embedded text
 * takes its starting line and column from the outer position. The error functions print their
 * report first and then throw, so a handler must not print it again unless the failure is marked
 * as only warned.
 */
#include "syntax/source.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/text.hpp"

namespace orvan::syntax {

std::string_view source::last_token() const {
  // Both ends are clamped to the text, since substr throws when its start lies past the end; a
  // range outside the text gives an empty view.
  std::size_t s = std::min(token_start, text.size());
  std::size_t e = std::min(std::max(token_end, s), text.size());
  return std::string_view(text).substr(s, e - s);
}

source make_source(orvan::run& r, std::string name, std::string text) {
  source s;
  // Only the pointer is kept, so the run must outlive the source.
  s.run = &r;
  s.name = std::move(name);
  s.text = std::move(text);
  return s;
}

source text_in_file(orvan::run& r, const text_position& at, std::string text) {
  source s = make_source(r, at.file, std::move(text));
  s.line = at.line;
  s.column = at.column;
  s.inside_file = true;
  return s;
}

source embedded_source(const source& outer, std::string name, std::string text) {
  source s = make_source(*outer.run, std::move(name), std::move(text));
  s.line = outer.line;
  // The outer column is already past the token: a 5-byte token at column 3 leaves column 8, and 8
  // - 5 gives 3 again.
  s.column = outer.column - outer.token_length;
  s.warn_only = true;
  return s;
}

void newline(source& s) {
  s.line += 1;
  s.column = 1;
  s.token_length = 0;
}

void tab(source& s) {
  // Columns 1 to 8 all move to 9: from 8, 8 - 7 + 8 = 9. Column 9 moves to 17.
  s.column = s.column - ((s.column - 1) % 8) + 8;
}

void advance(source& s, std::size_t start, std::size_t end) {
  s.token_start = start;
  s.token_end = end;
  int len = static_cast<int>(end - start);
  s.column += len;
  s.token_length = len;
}

void advance_multiline(source& s, std::size_t start, std::size_t end) {
  s.token_start = start;
  s.token_end = end;
  // The width counts from the token's own first byte, so an error names its columns.
  s.token_length = 0;
  std::string_view t = s.last_token();
  // Each line feed starts a new line at column 1; the bytes after the last one count.
  std::size_t last = t.rfind('\n');
  // For "ab\ncd" the line grows by 1, the column becomes 3 and the width 2, so a report names
  // columns 1-2 of the new line.
  if (last != std::string_view::npos) {
    s.line += static_cast<int>(std::count(t.begin(), t.begin() + last + 1, '\n'));
    s.column = 1;
    t.remove_prefix(last + 1);
  }
  s.column += static_cast<int>(t.size());
  s.token_length = static_cast<int>(t.size());
}

std::string strip_delimiters(std::string_view text) {
  // Below two bytes, size() - 2 would wrap around to a huge length.
  if (text.size() < 2) return std::string();
  return std::string(text.substr(1, text.size() - 2));
}

void report(const source& s, const std::string& kind, const std::string& message) {
  const char* level = s.warn_only ? "WARNING" : "ERROR";
  std::string token(s.last_token());
  if (token.empty() && s.token_start >= s.text.size()) {
    if (s.inside_file) {
      util::log_and_print(*s.run, "\n[%s] %s %s at line %d column %d, end of the text\n\t%s\n",
                          s.name.c_str(), kind.c_str(), level, s.line, s.column, message.c_str());
      return;
    }
    // The lines are all read: the last one is the line of the last character.
    int last_line = s.line;
    if (!s.text.empty() && s.text.back() == '\n' && last_line > 1) --last_line;
    util::log_and_print(*s.run, "\n[%s] %s %s at line %d, end of file\n\t%s\n", s.name.c_str(),
                        kind.c_str(), level, last_line, message.c_str());
    return;
  }
  if (token.empty()) {
    util::log_and_print(*s.run, "\n[%s] %s %s at line %d column %d\n\t%s\n", s.name.c_str(),
                        kind.c_str(), level, s.line, s.column, message.c_str());
    return;
  }
  util::log_and_print(*s.run, "\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n",
                      s.name.c_str(), kind.c_str(), level, s.line, s.column - s.token_length,
                      s.column - 1, token.c_str(), message.c_str());
}

void report_parse_error(const source& s, const std::string& kind, const std::string& message) {
  report(s, kind, message);
  throw syntax_error(s.warn_only);
}

void lex_error(const source& s, const std::string& message) {
  report_parse_error(s, "LEXER", message);
}
void invalid_character_error(const source& s, char c) {
  lex_error(s, "invalid character [" + (c == '\0' ? std::string("\\0") : std::string(1, c)) + "]");
}
void parse_error(const source& s, const std::string& message) {
  report_parse_error(s, "PARSE", message);
}

std::int64_t int_of_token(const source& s, std::string_view text) {
  auto v = util::parse_integer(text);
  if (!v) parse_error(s, "Not An Integer");
  return *v;
}

}  // namespace orvan::syntax
