/*
 * Binds the console, clock and shell structs to the real process, to nothing or to a script; all
 * but the scripted one are statics, built on first use and shared.
 */
#include "platform/seams.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/failure.hpp"
#include "platform/platform.hpp"

namespace orvan::platform {

namespace {

void write_stream(std::FILE* f, const char* name, std::string_view text) {
  // Empty text skips the write but still flushes what stdio had buffered.
  bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fflush(f) != 0 || !ok)
    throw failure(std::string("cannot write to [") + name + "]: " + std::strerror(errno));
}

}  // namespace

const console& system_console() {
  static const console c{
      [](std::string_view t) { write_stream(stdout, "(stdout)", t); },
      [](std::string_view t) { write_stream(stderr, "(stderr)", t); },
      [] { return read_console_line(); },
      [](console_stream s) -> std::optional<int> {
        if (!is_terminal(0) || !is_terminal(1)) return std::nullopt;
        // Standard error is tested only here: when it goes to a file, err gives nullopt while out
        // still gives the height.
        return terminal_rows(s == console_stream::out ? 1 : 2);
      },
  };
  return c;
}

const console& silent_console() {
  static const console c{[](std::string_view) {}, [](std::string_view) {},
                         [] { return std::optional<std::string>(); },
                         [](console_stream) { return std::optional<int>(); }};
  return c;
}

// The functions keep a reference to s, so it must outlive the returned console and its copies.
console scripted(scripted_console& s) {
  return console{
      [&s](std::string_view t) { s.out.append(t); },
      [&s](std::string_view t) { s.err.append(t); },
      [&s]() -> std::optional<std::string> {
        // With two lines of input, the third read gives nullopt and next stays at 2.
        if (s.next >= s.input.size()) return std::nullopt;
        return s.input[s.next++];
      },
      [&s](console_stream) { return s.rows; },
  };
}

const clock& system_clock() {
  static const clock c{[] { return cpu_seconds(); }};
  return c;
}

const shell& system_shell() {
  static const shell s{[](const std::string& command) { return run_shell(command); }};
  return s;
}

}  // namespace orvan::platform
