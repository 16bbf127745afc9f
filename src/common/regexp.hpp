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
// starting point, and for an operation whose matches together spend more than its budget
// (below): a replacement pass, a split or a search over a table shares one budget among all
// the matches it makes, so a pattern that backtracks far at many places of a text fails as
// one that backtracks without end at one place does.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The backtracking one operation may spend, shared by the matches it makes. A match may take
// free_steps steps from each starting point without spending anything; one that needs more
// spends every step it takes from the budget: a fixed part and a part for each byte of text
// the operation searches, so that a search over a large table or file may backtrack as much
// on each of its lines as a search of one line may. A step is one return to a repetition or
// an alternative of the pattern. Each matching call given a budget adds the part of the text
// it is given (from its starting position); once the budget is spent the match fails with
// "match limit exceeded".
struct budget {
  static constexpr std::uint32_t free_steps = 1000;
  static constexpr std::uint64_t fixed_steps = 10000000;
  static constexpr std::uint64_t steps_per_byte = 1000;
  std::uint64_t steps_left = fixed_steps;
  void add_text(std::size_t bytes) { steps_left += steps_per_byte * bytes; }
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
// The same, spending from an operation's budget (the forms above have one of their own).
std::optional<match> search(const regex& re, std::string_view text, std::size_t from, budget& b);
bool contains(const regex& re, std::string_view text, budget& b);
std::optional<match> match_at(const regex& re, std::string_view text, std::size_t at, budget& b);
bool matches_whole(const regex& re, std::string_view text, budget& b);

// Expands a replacement template: "\0".."\9" the match and its groups, "\\" a backslash.
std::string expand(std::string_view templ, std::string_view text, const match& m);
// Replaces every match, leftmost first; after an empty match the next search starts one
// character further on. The matches of one pass share a budget (the caller's, when given,
// for passes over many texts that make one operation). A result longer than max_size fails
// with "replacing [%s] would make a text longer than %zu bytes", naming the pattern.
std::string replace_all(const regex& re, std::string_view templ, std::string_view text);
std::string replace_all(const regex& re, std::string_view templ, std::string_view text, budget& b,
                        std::size_t max_size = SIZE_MAX);
// Replaces the first match only.
std::string replace_first(const regex& re, std::string_view templ, std::string_view text);
// Splits at every match, the matches sharing one budget; a delimiter at the start or the end
// gives no empty piece.
std::vector<std::string> split(const regex& re, std::string_view text);

// Replaces every occurrence of `search` (literal, case-sensitive) by the template, expanded as
// for a match without groups ("\0" the occurrence, "\1".."\9" nothing). An empty search
// text occurs at every position, as an empty pattern matches. A result longer than
// max_size fails with "replacing [%s] would make a text longer than %zu bytes".
std::string replace_literal(std::string_view text, std::string_view search, std::string_view templ,
                            std::size_t max_size = SIZE_MAX);

}  // namespace orvan::regexp
