/*
 * Cuts table text into lines and words and builds changed tables as new strings with CR LF line
 * ends. The pieces are views into the text passed in, which must outlive them. Lines and their new
 * entries are paired by position.
 */
#include "installer/tp_text.hpp"

#include "common/failure.hpp"
#include "common/text.hpp"

namespace orvan::tp {

namespace {

bool is_line_end(char c) {
  return c == '\r' || c == '\n';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

template <typename Sep>
std::vector<std::string_view> split_runs(std::string_view text, Sep is_separator) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    // Separators at the end leave start at the end of the text; this test keeps them from adding
    // an empty piece.
    if (i > start) pieces.push_back(text.substr(start, i - start));
  }
  return pieces;
}

}  // namespace

std::vector<std::string_view> table_lines(std::string_view text) {
  return split_runs(text, is_line_end);
}

std::vector<std::string_view> table_words(std::string_view text) {
  return split_runs(text, is_blank);
}

std::string appended_line(std::string_view contents, std::string_view line) {
  std::string out;
  // The 4 covers the two CR LF pairs added around the line; single LFs that grow to CR LF may need
  // more, and the string then grows by itself.
  out.reserve(contents.size() + line.size() + 4);
  std::size_t i = 0;
  while (i < contents.size()) {
    if (is_line_end(contents[i])) {
      while (i < contents.size() && is_line_end(contents[i])) ++i;
      out += "\r\n";
    } else {
      out += contents[i++];
    }
  }
  // The CR LF after the old contents joins a run the contents end with.
  if (contents.empty() || !is_line_end(contents.back())) out += "\r\n";
  // "a", LF plus "b" becomes "a", CR LF, "b", CR LF; empty contents give a leading CR LF before
  // the line.
  out += line;
  out += "\r\n";
  return out;
}

std::string appended_column(const std::vector<std::string_view>& lines,
                            const std::vector<std::string>& entries) {
  std::string out;
  // Stops at the shorter list, so a line without an entry would be dropped from the result.
  for (std::size_t i = 0; i < lines.size() && i < entries.size(); ++i) {
    out += lines[i];
    out += ' ';
    out += entries[i];
    out += "\r\n";
  }
  return out;
}

std::string set_column_text(const std::vector<std::string_view>& lines,
                            const std::vector<std::string>& entries, std::int64_t column) {
  std::string out;
  // Left-aligned in 20 characters; a longer word keeps one blank after it, so that it is
  // not joined to the next one.
  auto padded = [&out](std::string_view w) {
    out += w;
    // A word of 5 characters gets 15 blanks; one of exactly 20 gets 1.
    out.append(w.size() < 20 ? 20 - w.size() : 1, ' ');
  };
  for (std::size_t i = 0; i < lines.size() && i < entries.size(); ++i) {
    std::vector<std::string_view> words = table_words(lines[i]);
    for (std::size_t k = 0; k < words.size(); ++k)
      padded(static_cast<std::int64_t>(k) == column ? std::string_view(entries[i]) : words[k]);
    // A negative column also lands here. Column 5 on a line of three words makes the entry the
    // fourth word, as no empty columns are filled in.
    if (column < 0 || static_cast<std::uint64_t>(column) >= words.size()) padded(entries[i]);
    out += "\r\n";
  }
  return out;
}

std::int64_t next_row_number_of(std::string_view text) {
  std::size_t p = std::string_view::npos;
  // Searches backwards and stops at index 1, so text[i - 1] exists and a digit at the very start
  // of the text does not count. With last rows "7 B" and "x", the result is 8.
  for (std::size_t i = text.size(); i-- > 1;)
    if (text[i] >= '0' && text[i] <= '9' && is_line_end(text[i - 1])) {
      p = i - 1;
      break;
    }
  if (p == std::string_view::npos) throw failure("no numbered row");
  std::string_view rest = text.substr(p + 1);
  // The row's first word ends at a blank, a tab or the end of its line.
  std::size_t end = rest.find_first_of(" \t\r\n");
  std::string_view word = rest.substr(0, end);
  auto n = util::parse_integer(word);
  if (!n) throw failure("row number [" + std::string(word) + "] is not an integer");
  return *n + 1;
}

std::int64_t column_count_of(std::string_view text) {
  std::vector<std::string_view> lines = table_lines(text);
  if (lines.size() < 6) throw failure("the table has no line 6");
  // For a sixth line "0 A B C" the result is 3: the first word is not counted. Empty lines do not
  // count towards the six.
  return static_cast<std::int64_t>(table_words(lines[5]).size()) - 1;
}

}  // namespace orvan::tp
