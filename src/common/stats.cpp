/*
 * Builds and reports a tree of timed steps. The top of the stack in timings is the step now
 * running: enter finds or creates a child beneath it and pushes it, and leave credits the elapsed
 * time and pops it, so calls must come in nested pairs. timings_text then totals the tree and
 * prints it.
 */
#include "common/stats.hpp"

#include <algorithm>
#include <chrono>

#include "common/text.hpp"

namespace orvan::stats {

namespace {

void write_entry(std::string& out, const entry& e, int depth) {
  std::string label = std::string(2 * depth, ' ') + e.label;
  out += util::format("%-30s          %6.3f s\n", label.c_str(), e.seconds);
  std::vector<entry*> kids = e.children;
  std::stable_sort(kids.begin(), kids.end(),
                   [](const entry* a, const entry* b) { return a->seconds > b->seconds; });
  for (const entry* k : kids) write_entry(out, *k, depth + 1);
}

}  // namespace

entry* enter(timings& t, const std::string& label) {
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

double processor_seconds(timings& t, const platform::clock& c) {
  if (&c != &platform::system_clock()) return c.cpu_seconds();
  auto now = std::chrono::steady_clock::now();
  if (now - t.read_at >= std::chrono::microseconds(100)) {
    t.processor = c.cpu_seconds();
    t.read_at = now;
  }
  return t.processor;
}

void leave(timings& t, entry* e, double started, double now, bool completed) {
  if (completed) e->seconds += now - started;
  // The root stays on the stack, since enter reads back() without testing for an empty stack.
  if (t.stack.size() > 1 && t.stack.back() == e) t.stack.pop_back();
}

std::string timings_text(timings& t, const std::string& heading) {
  double sum = 0.0;
  // Only the top level is added, because a parent's time already includes that of its children.
  for (const entry* c : t.root.children) sum += c->seconds;
  t.root.seconds = sum;
  std::string out = heading;
  write_entry(out, t.root, 0);
  return out;
}

}  // namespace orvan::stats
