// The program's one pattern dialect, compiled once and matched by PCRE2 (with its JIT
// where the machine supports it).
//
// Dialect: "." any character but newline; postfix "*", "+", "?" (greedy); "[...]" sets with
// ranges, a leading "^" to complement, "]" first standing for itself and "-" first or last
// standing for itself; "^" and "$" at line starts and ends; "\|" alternation; "\(" "\)"
// groups; "\1".."\9" back references; "\b" word boundary; a backslash before any of
// $^.*+?[]\ makes it literal. Every other character, "(", ")", "|", "{" and "}" included,
// stands for itself.
//
// Matching throws failure "matching [%s]: <the engine's reason>" naming the pattern: "match
// limit exceeded" for a match that needs more than a million backtracking steps from one
// starting point, which only a pattern that backtracks without end does.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::regexp {

struct compiled;  // the engine's compiled form

struct regex {
  std::string pattern;  // as written in the dialect
  bool case_insensitive = false;
  std::shared_ptr<compiled> code;
};

// A successful match: group 0 is the whole match; a group that did not take part is
// (npos, npos).
struct match {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  std::size_t start() const { return groups[0].first; }
  std::size_t end() const { return groups[0].second; }
  bool has_group(std::size_t i) const {
    return i < groups.size() && groups[i].first != std::string_view::npos;
  }
  std::string_view group(std::string_view text, std::size_t i) const {
    if (!has_group(i)) return {};
    return text.substr(groups[i].first, groups[i].second - groups[i].first);
  }
};

// The dialect in the engine's own syntax; throws failure naming the pattern when the
// dialect text is malformed.
std::string translate(std::string_view pattern);

// Compiles a pattern; throws failure "invalid regular expression [%s]: %s" naming it.
regex compile(std::string_view pattern, bool case_insensitive = false);
// A pattern that matches the text literally.
std::string quote(std::string_view text);

// The leftmost match starting at or after `from`.
std::optional<match> search(const regex& re, std::string_view text, std::size_t from = 0);
bool contains(const regex& re, std::string_view text);
// A match that starts exactly at `at` (it need not reach the end of the text).
std::optional<match> match_at(const regex& re, std::string_view text, std::size_t at = 0);
// Whether the whole text matches.
bool matches_whole(const regex& re, std::string_view text);

// Expands a replacement template: "\0".."\9" the match and its groups, "\\" a backslash.
std::string expand(std::string_view templ, std::string_view text, const match& m);
// Replaces every match, leftmost first; after an empty match the next search starts one
// character further on.
std::string replace_all(const regex& re, std::string_view templ, std::string_view text);
// Replaces the first match only.
std::string replace_first(const regex& re, std::string_view templ, std::string_view text);
// Splits at every match; a delimiter at the start or the end gives no empty piece.
std::vector<std::string> split(const regex& re, std::string_view text);

}  // namespace orvan::regexp
