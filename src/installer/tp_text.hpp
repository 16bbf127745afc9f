// The 2DA text tables as the installer's table actions see them: lines separated by runs of
// CR and LF (so empty lines do not count), words separated by runs of blanks and tabs, and
// the text transforms of APPEND, APPEND_COL and the column setting of ADD_KIT.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::tp {

// The lines, without their line ends; no empty piece at the start or the end.
std::vector<std::string_view> table_lines(std::string_view text);
// The words of a text, without empty pieces.
std::vector<std::string_view> table_words(std::string_view text);

// contents + CR LF with every run of CR and LF turned into one CR LF, then the line, then
// CR LF.
std::string appended_line(std::string_view contents, std::string_view line);
// Each line, a blank, its entry, CR LF. The counts must agree.
std::string appended_column(const std::vector<std::string_view>& lines,
                            const std::vector<std::string>& entries);
// Each line's words padded to 20 characters, word number `column` replaced by the line's
// entry (written after the last word when the line is shorter), then CR LF.
std::string set_column_text(const std::vector<std::string_view>& lines,
                            const std::vector<std::string>& entries, std::int64_t column);

// The number after the last row number: the first word of the last line that starts with a
// digit, plus 1. Fails when there is no such line or its word is not an integer.
std::int64_t next_row_number_of(std::string_view text);
// The number of words of line 6, minus 1. Fails when the table has fewer lines.
std::int64_t column_count_of(std::string_view text);

}  // namespace orvan::tp
