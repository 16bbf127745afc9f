// The 2DA table actions over arbitrary table text. The input is the entries of a column
// (as APPEND_COL reads them, "$" standing for an empty one), a line feed, a line for
// APPEND, a line feed, then the table; the first byte is also the column the entries are set
// in. Appending a line gives the table's lines and then the line's; appending or setting a
// column (with the entries repeated to one per line) keeps the number of lines and puts each
// entry where it belongs; the row and column numbers of ADD_KIT are read from the table.
#include <cstdlib>

#include "installer/tp_parser.hpp"
#include "installer/tp_text.hpp"
#include "tp_fuzz_support.hpp"

namespace {

using namespace orvan;

bool is_plain_word(std::string_view w) {
  return !w.empty() && w.find_first_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::bytes_of(data, size);
  std::size_t a = input.find('\n');
  if (a == std::string_view::npos) return 0;
  std::size_t b = input.find('\n', a + 1);
  if (b == std::string_view::npos) return 0;
  std::int64_t column = static_cast<std::uint8_t>(input[0]) % 32;
  std::vector<std::string> given = tp::column_entries(input.substr(0, a));
  std::string_view line = input.substr(a + 1, b - a - 1);
  std::string_view table = input.substr(b + 1);

  std::vector<std::string_view> lines = tp::table_lines(table);
  std::vector<std::string_view> expected = lines;
  for (auto l : tp::table_lines(line)) expected.push_back(l);
  std::string appended = tp::appended_line(table, line);
  if (tp::table_lines(appended) != expected) std::abort();

  bool plain_entries = true;
  for (const std::string& g : given) plain_entries &= g.find('\r') == std::string::npos;
  if (!given.empty() && !lines.empty() && plain_entries) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) entries.push_back(given[i % given.size()]);
    std::string with_column = tp::appended_column(lines, entries);
    std::vector<std::string_view> out = tp::table_lines(with_column);
    if (out.size() != lines.size()) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (out[i] != std::string(lines[i]) + " " + entries[i]) std::abort();

    std::string set = tp::set_column_text(lines, entries, column);
    out = tp::table_lines(set);
    if (out.size() != lines.size()) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!is_plain_word(entries[i])) continue;
      std::vector<std::string_view> before = tp::table_words(lines[i]);
      std::vector<std::string_view> words = tp::table_words(out[i]);
      std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(column), before.size());
      if (at >= words.size() || words[at] != entries[i]) std::abort();
    }
  }
  fuzz::run_reader([&] { tp::next_row_number_of(table); });
  fuzz::run_reader([&] { tp::column_count_of(table); });
  return 0;
}
