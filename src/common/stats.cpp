#include "common/stats.hpp"

#include <algorithm>
#include <chrono>
#include <deque>

#include "common/util.hpp"

namespace orvan::stats {

namespace {

struct timing_tree {
  std::deque<entry> storage;  // stable addresses
  entry root{"TOTAL", 0.0, {}};
  std::vector<entry*> stack{&root};
  // The last processor time read from the system, and when (steady clock) it was read.
  double processor = 0.0;
  std::chrono::steady_clock::time_point read_at{};
};

timing_tree& tree() {
  static timing_tree t;
  return t;
}

void write_entry(std::string& out, const entry& e, int depth) {
  std::string label = std::string(2 * depth, ' ') + e.label;
  out += util::format("%-30s          %6.3f s\n", label.c_str(), e.seconds);
  std::vector<entry*> kids = e.children;
  std::stable_sort(kids.begin(), kids.end(),
                   [](const entry* a, const entry* b) { return a->seconds > b->seconds; });
  for (const entry* k : kids) write_entry(out, *k, depth + 1);
}

}  // namespace

entry* enter(const std::string& label) {
  auto& t = tree();
  entry* parent = t.stack.back();
  entry* found = nullptr;
  for (entry* c : parent->children)
    if (c->label == label) {
      found = c;
      break;
    }
  if (!found) {
    t.storage.push_back(entry{label, 0.0, {}});
    found = &t.storage.back();
    parent->children.insert(parent->children.begin(), found);
  }
  t.stack.push_back(found);
  return found;
}

double processor_seconds() {
  auto& t = tree();
  auto now = std::chrono::steady_clock::now();
  if (now - t.read_at >= std::chrono::microseconds(100)) {
    t.processor = platform::cpu_seconds();
    t.read_at = now;
  }
  return t.processor;
}

void leave(entry* e, double started, bool completed) {
  auto& t = tree();
  if (completed) e->seconds += processor_seconds() - started;
  if (t.stack.size() > 1 && t.stack.back() == e) t.stack.pop_back();
}

std::string timings_text(const std::string& heading) {
  auto& t = tree();
  double sum = 0.0;
  for (const entry* c : t.root.children) sum += c->seconds;
  t.root.seconds = sum;
  std::string out = heading;
  write_entry(out, t.root, 0);
  return out;
}

void print_timings(platform::out_file& out, const std::string& heading) {
  platform::write(out, timings_text(heading));
  platform::flush(out);
}

void reset_timings() {
  auto& t = tree();
  t.root.children.clear();
  t.root.seconds = 0.0;
  t.stack.assign(1, &t.root);
}

}  // namespace orvan::stats
