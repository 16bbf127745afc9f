// Run timing: a tree of labelled entries that accumulate processor time, reported into
// the debug log at the end of a run. The tree belongs to the run (run.timings); time() is
// in common/run.hpp.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace orvan::stats {

struct entry {
  std::string label;
  double seconds = 0.0;
  std::vector<entry*> children;  // newest first
};

struct timings {
  std::deque<entry> storage;  // stable addresses
  entry root{"TOTAL", 0.0, {}};
  std::vector<entry*> stack{&root};
  timings() = default;
  timings(const timings&) = delete;
  timings& operator=(const timings&) = delete;
};

// Enters the child of the current entry with this label (creating it in front) and
// returns it; leave() pops it again, adding the time when `completed`.
entry* enter(timings& t, const std::string& label);
void leave(timings& t, entry* e, double started, double now, bool completed);

// The heading, then the tree depth-first, children by decreasing time.
std::string timings_text(timings& t, const std::string& heading);

}  // namespace orvan::stats
