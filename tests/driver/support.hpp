// Helpers for the driver's tests: a temporary directory, small file reads and writes, and
// running the built program as a user would (arguments, standard input, TERM, a working
// directory), capturing its output and exit code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "game/sample_support.hpp"
#include "platform/platform.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::driver_test {

using sample::temp_dir;

// The file's contents; empty when there is no such file.
inline std::string read_text(const std::string& path) {
  return platform::exists(path) ? sample::read_file(path) : std::string();
}

// A file the program writes in text mode, as testing_support::text_read_back gives it; empty
// when there is no such file.
inline std::string read_text_output(const std::string& path) {
  return platform::exists(path) ? testing_support::read_text_file(path) : std::string();
}

struct run_result {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::string raw_out;  // standard output as written
};

struct run_options {
  std::vector<std::string> args;
  std::string input;                          // standard input
  std::optional<std::string> term = "xterm";  // nullopt: TERM unset
  std::string program = ORVAN_BINARY;         // the path the program is invoked by
  std::vector<std::string> env = {};          // further NAME=value settings
};

// A program's file name on this system: with ".exe" on Windows.
inline std::string program_name(const std::string& name) {
  return platform::windows ? name + ".exe" : name;
}

// A copy of a program, with its permissions (so executable where that is a permission).
inline void copy_program_file(const std::string& from, const std::string& to) {
  sample::write_file(to, sample::read_file(from));
  std::filesystem::permissions(to, std::filesystem::status(from).permissions());
}

// Runs the program in `dir` (which also receives the captured streams). On Windows the
// standard streams are in text mode: their CR LF line ends are read back as LF, and
// `raw_out` keeps the bytes as written.
inline run_result run_program(const temp_dir& dir, const run_options& o) {
  sample::write_file(dir / ".stdin", o.input);
  platform::process_request p;
  p.program = o.program;
  p.args = o.args;
  p.directory = dir.path;
  p.environment.emplace_back("TERM", o.term);
  for (const std::string& e : o.env) {
    auto eq = e.find('=');
    p.environment.emplace_back(e.substr(0, eq), e.substr(eq + 1));
  }
  p.input = dir / ".stdin";
  p.output = dir / ".stdout";
  p.errors = dir / ".stderr";
  run_result r;
  r.exit_code = platform::run_process(p);
  r.raw_out = read_text(dir / ".stdout");
  r.out = platform::text_mode_read(r.raw_out);
  r.err = platform::text_mode_read(read_text(dir / ".stderr"));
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
