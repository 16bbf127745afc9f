#include "common/output.hpp"

#include "common/failure.hpp"
#include "common/run.hpp"

namespace orvan::util {

namespace {

// A console that cannot be written to has nobody left to tell at this point: the first
// failure is kept for the end of the run.
void to_console(run& r, std::string_view text) {
  try {
    r.console->out(text);
  } catch (const std::exception& e) {
    if (!r.out.console_failure) r.out.console_failure = e.what();
  }
}

// A debug log that can no longer be written is reported once and written no more.
void to_log(run& r, std::string_view text) {
  auto& l = r.out.log;
  if (!l) return;
  try {
    platform::write(*l, text);
    platform::flush(*l);
  } catch (const std::exception& e) {
    l.reset();
    to_console(r, format("ERROR: the debug log [%s] cannot be written: %s\n",
                         r.out.log_name.c_str(), e.what()));
  }
}

}  // namespace

void log_and_print(run& r, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  to_console(r, s);
  to_log(r, s);
}

void log_or_print(run& r, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  if (r.out.log)
    to_log(r, s);
  else
    to_console(r, s);
}

void log_only(run& r, const char* fmt, ...) {
  if (!r.out.log) return;
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  to_log(r, s);
}

void log_write(run& r, std::string_view text) {
  to_log(r, text);
}

void init_log(run& r, const std::string& name) {
  try {
    platform::out_file f = platform::open_write(name, false);
    // A second log leaves the first one open but no longer written.
    if (r.out.log) r.out.retired.push_back(std::move(*r.out.log));
    r.out.log = std::move(f);
    r.out.log_name = name;
  } catch (const std::exception& e) {
    to_console(r, format("WARNING: unable to open log file [%s]: %s", name.c_str(), e.what()));
    return;
  }
  log_only(r, "Orvan v %s Log\n\n", version);
  for (const auto& a : r.out.args) log_only(r, " %s", a.c_str());
  log_only(r, "\n");
}

bool log_is_open(const run& r) {
  return r.out.log.has_value();
}

void close_log(run& r) {
  auto& l = r.out.log;
  if (!l) return;
  try {
    platform::close(*l);
  } catch (const std::exception& e) {
    to_console(r, format("ERROR: the debug log [%s] cannot be written: %s\n",
                         r.out.log_name.c_str(), e.what()));
  }
  l.reset();
}

void report_and_rethrow(run& r, const std::string& what, const std::exception& e) {
  if (is_reported(e)) throw;
  std::string description = describe(e);
  log_and_print(r, "ERROR: %s: %s\n", what.c_str(), description.c_str());
  throw reported_failure(description);
}

}  // namespace orvan::util
