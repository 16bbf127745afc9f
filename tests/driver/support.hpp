// Helpers for the driver's tests: a temporary directory, small file reads and writes, and
// running the built program as a user would (arguments, standard input, TERM, a working
// directory), capturing its output and exit code.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/util.hpp"
#include "platform/platform.hpp"

namespace orvan::driver_test {

inline std::string read_text(const std::string& path) {
  if (!platform::exists(path) || util::file_size(path) == 0) return "";
  return util::load_file(path);
}

inline void write_text(const std::string& path, const std::string& text) {
  platform::out_file f = platform::open_write(path, true);
  platform::write(f, text);
  platform::close(f);
}

struct temp_dir {
  std::string path;
  temp_dir() {
    std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string p =
          platform::temp_directory() + "/orvan-driver-" + std::to_string(rng() % 1000000007);
      if (!platform::make_directory(p)) {
        path = p;
        return;
      }
    }
    throw failure("cannot create a temporary directory");
  }
  ~temp_dir() { platform::run_shell("rm -rf " + platform::quote_for_shell(path)); }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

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
};

// Runs the program in `dir` (which also receives the captured streams).
inline run_result run_program(const temp_dir& dir, const run_options& o) {
  write_text(dir / ".stdin", o.input);
  std::string command = "cd " + platform::quote_for_shell(dir.path) + " && env ";
  command += o.term ? "TERM=" + platform::quote_for_shell(*o.term) : std::string("-u TERM");
  command += " " + platform::quote_for_shell(o.program);
  for (const std::string& a : o.args) command += " " + platform::quote_for_shell(a);
  command += " <.stdin >.stdout 2>.stderr";
  run_result r;
  r.exit_code = platform::run_shell(command);
  r.out = read_text(dir / ".stdout");
  r.err = read_text(dir / ".stderr");
  return r;
}

// The usage listing as the program prints it, kept beside the tests.
inline std::string expected_listing() {
  return util::load_file(std::string(ORVAN_SOURCE_DIR) + "/tests/driver/usage_listing.txt");
}

inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

}  // namespace orvan::driver_test
