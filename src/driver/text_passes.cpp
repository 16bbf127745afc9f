#include "driver/text_passes.hpp"

#include <algorithm>
#include <cstddef>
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

// A piece of the text: a part of the input or a replacement, and the next piece of its run.
struct piece {
  std::string_view text;
  int next = -1;
};

// The text between two delimiters (or before the first, or after the last).
struct run {
  int first = -1;  // pieces, linked
  int last = -1;
  std::size_t length = 0;
  // The whole run while it is no longer than the longest pass text: a view of its one
  // piece, or of `joined`.
  std::string_view flat;
  std::string joined;
  char right = 0;  // the delimiter after it; 0 for the last run
  int prev = -1;
  int next = -1;
  bool alive = true;
  int merged_in = -1;  // the pass whose replacement made this run
};

struct cut_text {
  std::vector<piece> pieces;
  std::vector<run> runs;
  std::size_t limit = 0;
  // The runs whose text is that of a pass, by that text (entries may be stale: they are
  // checked when used).
  std::unordered_map<std::string_view, std::vector<int>> index;

  void append(run& r, std::string_view text) {
    if (text.empty()) return;
    pieces.push_back({text, -1});
    int id = static_cast<int>(pieces.size()) - 1;
    if (r.last >= 0)
      pieces[static_cast<std::size_t>(r.last)].next = id;
    else
      r.first = id;
    r.last = id;
    r.length += text.size();
  }
  // The right run's pieces go to the end of the left one's.
  void join(run& left, run& right) {
    if (right.first < 0) return;
    if (left.last >= 0)
      pieces[static_cast<std::size_t>(left.last)].next = right.first;
    else
      left.first = right.first;
    left.last = right.last;
    left.length += right.length;
  }
  void refresh(int id) {
    run& r = runs[static_cast<std::size_t>(id)];
    r.flat = {};
    if (r.length == 0 || r.length > limit) return;
    if (r.first == r.last) {
      r.flat = pieces[static_cast<std::size_t>(r.first)].text;
    } else {
      r.joined.clear();
      for (int k = r.first; k >= 0; k = pieces[static_cast<std::size_t>(k)].next)
        r.joined.append(pieces[static_cast<std::size_t>(k)].text);
      r.flat = r.joined;
    }
    auto it = index.find(r.flat);
    if (it != index.end()) it->second.push_back(id);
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
  for (const text_pass& p : passes) t.index.try_emplace(p.inner);
  std::size_t delimiters =
      static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_delimiter));
  // No run is added after this: the views of the runs' joined texts stay where they are.
  t.runs.reserve(delimiters + 1);
  t.pieces.reserve(delimiters + 1 + passes.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !is_delimiter(text[i])) continue;
    run r;
    t.append(r, text.substr(start, i - start));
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
        t.append(left, p.replacement);
        t.refresh(r.prev);
        last_match = id;
        continue;
      }
      // The delimiters go: the left run, the replacement and the right run become one.
      run& right = t.runs[static_cast<std::size_t>(r.next)];
      t.append(left, p.replacement);
      t.join(left, right);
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
    for (int k = r.first; k >= 0; k = t.pieces[static_cast<std::size_t>(k)].next)
      out.append(t.pieces[static_cast<std::size_t>(k)].text);
    if (r.right) out.push_back(r.right);
    id = r.next;
  }
  return out;
}

}  // namespace orvan::driver
