// The state of one run, passed to whatever prints, times, reads or writes files, backs
// files up, substitutes variables or registers exit commands. Nothing of it lives in a
// process-wide variable: a test makes its own run (with scripted seams when it wants).
//
//   orvan::run r;                                  // the system's console, disk, clock, shell
//   util::log_and_print(r, "[%s] parsed\n", name.c_str());
//   std::string bytes = util::load_file(r, "x.itm");
//   auto v = stats::time(r, "parsing .d files", [&] { return parse(); });
//   platform::out_file f = util::open_for_writing(r, "override/X.ITM", true);  // backed up
//   var::set_variable(r.variables, "MOD_FOLDER", "mymod");
//
//   platform::scripted_console script{.input = {"Y"}};
//   platform::console c = platform::scripted(script);
//   r.console = &c;                                // script.out now holds the output
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/backups.hpp"
#include "common/output.hpp"
#include "common/stats.hpp"
#include "common/var.hpp"
#include "platform/file_system.hpp"
#include "platform/platform.hpp"
#include "platform/seams.hpp"

namespace orvan {

struct run {
  // The seams.
  const platform::file_system* files = &platform::disk();
  const platform::console* console = &platform::system_console();
  const platform::clock* clock = &platform::system_clock();
  const platform::shell* shell = &platform::system_shell();

  util::output out;  // the debug log and the argument vector
  stats::timings timings;
  util::backup_set backups;
  var::variables variables;
  // Commands run at the end of the run: no duplicates, newest first.
  std::vector<std::string> exit_commands;
};

}  // namespace orvan

namespace orvan::stats {

// Runs f under the label; the time of a run that fails is not added.
template <typename F>
auto time(run& r, const std::string& label, F&& f) -> decltype(f()) {
  entry* e = enter(r.timings, label);
  double started = processor_seconds(r.timings, *r.clock);
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      leave(r.timings, e, started, processor_seconds(r.timings, *r.clock), true);
    } else {
      auto result = f();
      leave(r.timings, e, started, processor_seconds(r.timings, *r.clock), true);
      return result;
    }
  } catch (...) {
    leave(r.timings, e, started, processor_seconds(r.timings, *r.clock), false);
    throw;
  }
}

}  // namespace orvan::stats
