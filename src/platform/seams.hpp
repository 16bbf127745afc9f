// The console, the processor-time clock and the command interpreter as plain structs of
// functions, so that tests can script them; the system's own are system_console(),
// system_clock() and system_shell().
//
//   platform::scripted_console script{.input = {"Y", "1"}};
//   platform::console c = platform::scripted(script);   // script.out collects the output
//   c.out("text");                                       // written and flushed
//   std::optional<std::string> line = c.read_line();     // nullopt at the end of input
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

enum class console_stream { out, err };

struct console {
  // Standard output and standard error, each call written and flushed; a failure throws.
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  // One line of standard input without its line end, after every output is flushed;
  // nullopt at the end of input.
  std::function<std::optional<std::string>()> read_line;
  // The height in rows of the terminal, when standard input, standard output and the given
  // stream are all that terminal (someone reads there and can answer); nullopt otherwise:
  // in a pipe, a redirection or a run without a terminal.
  std::function<std::optional<int>(console_stream)> terminal_rows;
};
const console& system_console();
// A console that shows nothing and reads only the end of input.
const console& silent_console();

// A console whose input is given and whose output is kept.
struct scripted_console {
  std::vector<std::string> input = {};  // the lines read, in order
  std::string out = {};
  std::string err = {};
  std::size_t next = 0;          // the next line of input
  std::optional<int> rows = {};  // a terminal of this height, for every stream
};
console scripted(scripted_console& s);

struct clock {
  std::function<double()> cpu_seconds;  // processor time used so far
};
const clock& system_clock();

struct shell {
  // Runs a command line and waits for it; returns its exit status.
  std::function<int(const std::string&)> run;
};
const shell& system_shell();

}  // namespace orvan::platform
