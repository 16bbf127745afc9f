// Run timing: a tree of labelled entries that accumulate processor time, reported into
// the debug log at the end of a run.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace orvan::stats {

struct entry {
  std::string label;
  double seconds = 0.0;
  std::vector<entry*> children;  // newest first
};

// Enters the child of the current entry with this label (creating it in front) and
// returns it; leave() pops it again, adding the time when `completed`.
entry* enter(const std::string& label);
void leave(entry* e, double started, bool completed);
// The processor time in seconds, read from the system at most every 100 microseconds of
// wall time (a read costs a system call, more than many timed steps take) and otherwise
// repeated: a step shorter than that is credited the time since the last read when one
// falls at its end, which on average is its own time.
double processor_seconds();

// Runs f under the label; the time of a run that fails is not added.
template <typename F>
auto time(const std::string& label, F&& f) -> decltype(f()) {
  entry* e = enter(label);
  double started = processor_seconds();
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      leave(e, started, true);
    } else {
      auto result = f();
      leave(e, started, true);
      return result;
    }
  } catch (...) {
    leave(e, started, false);
    throw;
  }
}

// Writes the heading, then the tree depth-first, children by decreasing time.
void print_timings(platform::out_file& out, const std::string& heading);
// The same text, as a string.
std::string timings_text(const std::string& heading);
void reset_timings();

}  // namespace orvan::stats
