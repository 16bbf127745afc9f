// Run timing: a tree of labelled entries that accumulate processor time, reported into
// the debug log at the end of a run. The tree belongs to the run (run.timings); time() is
// in common/run.hpp.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/seams.hpp"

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
  // The last processor time read from the system clock, and when (steady clock) it was read.
  double processor = 0.0;
  std::chrono::steady_clock::time_point read_at{};
  timings() = default;
  timings(const timings&) = delete;
  timings& operator=(const timings&) = delete;
};

// Enters the child of the current entry with this label (creating it in front) and
// returns it; leave() pops it again, adding the time when `completed`.
entry* enter(timings& t, const std::string& label);
void leave(timings& t, entry* e, double started, double now, bool completed);
// The processor time in seconds by the clock. The system's clock is read at most every 100
// microseconds of wall time (a read costs a system call, more than many timed steps take)
// and otherwise repeated: a step shorter than that is credited the time since the last read
// when one falls at its end, which on average is its own time. Any other clock (a test's)
// is read each time, so its times stay exact.
double processor_seconds(timings& t, const platform::clock& c);

// The heading, then the tree depth-first, children by decreasing time.
std::string timings_text(timings& t, const std::string& heading);

}  // namespace orvan::stats
