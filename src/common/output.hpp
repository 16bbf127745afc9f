// The output operations and the debug log of a run: log_and_print (console, then log),
// log_or_print (log when open, else console), log_only (log only).
//
//   util::log_and_print(r, "WARNING: [%s] is a 0 byte file\n", name.c_str());
//   util::init_log(r, "OSETUP.DEBUG");
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "platform/platform.hpp"

namespace orvan {
struct run;
}

namespace orvan::util {

// The debug log of a run and what its header names.
struct output {
  std::vector<std::string> args;  // the argument vector (the program path first)
  std::optional<platform::out_file> log;
  std::string log_name;
  // Logs opened before the current one: left open, no longer written.
  std::vector<platform::out_file> retired;
  // Why the console's standard output could not be written, the first time it failed; the
  // end of the run reports it on the error stream.
  std::optional<std::string> console_failure;
};

// The run's console, then its debug log when it is open.
void log_and_print(run& r, const char* fmt, ...) ORVAN_PRINTF(2, 3);
// The debug log when it is open, otherwise the console.
void log_or_print(run& r, const char* fmt, ...) ORVAN_PRINTF(2, 3);
// The debug log only.
void log_only(run& r, const char* fmt, ...) ORVAN_PRINTF(2, 3);
// Opens the debug log (truncated) and writes its header.
void init_log(run& r, const std::string& name);
bool log_is_open(const run& r);
// Writes raw text to the debug log when it is open.
void log_write(run& r, std::string_view text);
// Closes the debug log; a failure to write it out is reported on the console.
void close_log(run& r);

// For a handler of `e` (call it inside the handler): prints "ERROR: <what>: <description>\n"
// with log_and_print and throws the failure on as reported; a failure reported already is
// thrown on as it is, without a second line.
[[noreturn]] void report_and_rethrow(run& r, const std::string& what, const std::exception& e);

}  // namespace orvan::util
