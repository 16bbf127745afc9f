// Helpers for the driver's tests: a temporary directory, small file reads and writes, and
// running the built program as a user would (arguments, standard input, TERM, a working
// directory), capturing its output and exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "platform/platform.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::driver_test {

using sample::temp_dir;

// The file's contents; empty when there is no such file.
inline std::string read_text(const std::string& path) {
  return platform::exists(path) ? sample::read_file(path) : std::string();
}

struct run_result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

struct run_options {
  std::vector<std::string> args;
  std::string input;                          // standard input
  std::optional<std::string> term = "xterm";  // nullopt: TERM unset
  std::string program = ORVAN_BINARY;         // the path the program is invoked by
  std::vector<std::string> env = {};          // further NAME=value settings
};

// Runs the program in `dir` (which also receives the captured streams).
inline run_result run_program(const temp_dir& dir, const run_options& o) {
  sample::write_file(dir / ".stdin", o.input);
  std::string command = "cd ";
  command.append(platform::quote_for_shell(dir.path)).append(" && env ");
  if (o.term)
    command.append("TERM=").append(platform::quote_for_shell(*o.term));
  else
    command.append("-u TERM");
  for (const std::string& e : o.env) command.append(" ").append(platform::quote_for_shell(e));
  command.append(" ").append(platform::quote_for_shell(o.program));
  for (const std::string& a : o.args) command.append(" ").append(platform::quote_for_shell(a));
  command += " <.stdin >.stdout 2>.stderr";
  run_result r;
  r.exit_code = platform::run_shell(command);
  r.out = read_text(dir / ".stdout");
  r.err = read_text(dir / ".stderr");
  return r;
}

// The usage listing as the program prints it, kept beside the tests.
inline std::string expected_listing() {
  orvan::run rs;
  return util::load_file(rs, std::string(ORVAN_SOURCE_DIR) + "/tests/driver/usage_listing.txt");
}

inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

}  // namespace orvan::driver_test
