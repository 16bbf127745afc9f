#include "driver/text_passes.hpp"

#include <algorithm>
#include <cstddef>
#include <list>
#include <unordered_map>

#include "driver/convert.hpp"

namespace orvan::driver {

namespace {

bool is_delimiter(char c) {
  return c == '~' || c == '"' || c == '[' || c == ']';
}

bool has_delimiter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), is_delimiter);
}

bool is_pair(char open, char close) {
  return (open == '~' && close == '~') || (open == '"' && close == '"') ||
         (open == '[' && close == ']');
}

// The text between two delimiters (or before the first, or after the last).
struct run {
  std::list<std::string_view> pieces;
  std::size_t length = 0;
  std::string flat;  // the whole run, kept while it is no longer than the longest pass text
  char right = 0;    // the delimiter after it; 0 for the last run
  int prev = -1;
  int next = -1;
  bool alive = true;
  int merged_in = -1;  // the pass whose replacement made this run
};

struct cut_text {
  std::vector<run> runs;
  std::size_t limit = 0;
  // Runs by their text (entries may be stale: they are checked when used).
  std::unordered_map<std::string, std::vector<int>> index;

  void refresh(int id) {
    run& r = runs[static_cast<std::size_t>(id)];
    r.flat.clear();
    if (r.length == 0 || r.length > limit) return;
    for (std::string_view p : r.pieces) r.flat.append(p);
    index[r.flat].push_back(id);
  }
};

}  // namespace

std::string apply_passes_one_by_one(std::string_view text, const std::vector<text_pass>& passes) {
  std::string out(text);
  for (const text_pass& p : passes) {
    std::string search = p.open + p.inner + p.close;
    out = replace_literally(out, search, p.prefix ? p.replacement + search : p.replacement);
  }
  return out;
}

std::string apply_passes(std::string_view text, const std::vector<text_pass>& passes) {
  // The cut holds only while no pass text or replacement holds a delimiter itself.
  std::size_t limit = 0;
  for (const text_pass& p : passes) {
    if (p.inner.empty() || !is_pair(p.open, p.close) || has_delimiter(p.inner) ||
        has_delimiter(p.replacement))
      return apply_passes_one_by_one(text, passes);
    limit = std::max(limit, p.inner.size());
  }
  cut_text t;
  t.limit = limit;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !is_delimiter(text[i])) continue;
    run r;
    if (i > start) r.pieces.push_back(text.substr(start, i - start));
    r.length = i - start;
    r.right = i < text.size() ? text[i] : 0;
    r.prev = static_cast<int>(t.runs.size()) - 1;
    r.next = i < text.size() ? static_cast<int>(t.runs.size()) + 1 : -1;
    t.runs.push_back(std::move(r));
    t.refresh(static_cast<int>(t.runs.size()) - 1);
    start = i + 1;
  }

  for (std::size_t n = 0; n < passes.size(); ++n) {
    const text_pass& p = passes[n];
    const int pass = static_cast<int>(n);
    auto found = t.index.find(p.inner);
    if (found == t.index.end()) continue;
    std::vector<int> candidates = found->second;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    int last_match = -1;
    for (int id : candidates) {
      run& r = t.runs[static_cast<std::size_t>(id)];
      // Runs keep their order by number: a merged run takes the number of its left part.
      if (!r.alive || r.merged_in == pass || r.flat != p.inner || r.prev < 0 || r.right != p.close)
        continue;
      run& left = t.runs[static_cast<std::size_t>(r.prev)];
      if (left.right != p.open) continue;
      if (p.prefix) {
        // An occurrence right after the last one would share its delimiter.
        if (last_match >= 0 && t.runs[static_cast<std::size_t>(last_match)].next == id) continue;
        if (!p.replacement.empty()) left.pieces.push_back(p.replacement);
        left.length += p.replacement.size();
        t.refresh(r.prev);
        last_match = id;
        continue;
      }
      // The delimiters go: the left run, the replacement and the right run become one.
      run& right = t.runs[static_cast<std::size_t>(r.next)];
      if (!p.replacement.empty()) left.pieces.push_back(p.replacement);
      left.pieces.splice(left.pieces.end(), right.pieces);
      left.length += p.replacement.size() + right.length;
      left.right = right.right;
      left.next = right.next;
      if (right.next >= 0) t.runs[static_cast<std::size_t>(right.next)].prev = r.prev;
      left.merged_in = pass;
      r.alive = false;
      right.alive = false;
      t.refresh(r.prev);
    }
  }

  std::string out;
  out.reserve(text.size());
  for (int id = 0; id >= 0;) {
    const run& r = t.runs[static_cast<std::size_t>(id)];
    for (std::string_view piece : r.pieces) out.append(piece);
    if (r.right) out.push_back(r.right);
    id = r.next;
  }
  return out;
}

}  // namespace orvan::driver
