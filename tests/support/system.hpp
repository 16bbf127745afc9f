// What a few tests need of the system beyond the platform layer (named pipes and their
// descriptors), with an implementation for each system (posix.cpp, win32.cpp), and the way a
// test that cannot apply on Windows is skipped there, its reason printed.
//
//   ORVAN_SKIP_ON_WINDOWS("a FIFO: Windows has no named pipes in the file system");
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace orvan::test_system {

// Makes a FIFO; false where the system has none (Windows) or refuses.
bool make_fifo(const std::string& path);
// Opens a file for reading and writing without waiting (a FIFO's writer); -1 on failure.
int open_nonblocking(const std::string& path);
void close_descriptor(int fd);

// Runs argv (the program path first) in `dir` with the lines of `input` as standard input,
// in a child process over the disk with the file system seam's crash planned at change n
// (0: none), as a process killed there would leave the disk. The number of changes the run
// made up to its end or the crash; nullopt when the child did not end as planned, and on
// Windows, which has no fork.
std::optional<std::size_t> run_with_crash(const std::string& dir,
                                          const std::vector<std::string>& argv,
                                          const std::string& input, std::size_t n);

// Starts the built program with `args` in `dir` in a child process: `input` becomes its
// standard input, the file `output` (made anew) its standard output and errors, and
// `close_in_child` (when not -1) is closed in the child, as the end of a pipe that the test
// writes. The child's process id; -1 on failure, and on Windows, which has no fork.
long start_program_child(const std::string& dir, const std::vector<std::string>& args, int input,
                         const std::string& output, int close_in_child = -1);

}  // namespace orvan::test_system

#define ORVAN_SKIP_ON_WINDOWS(reason)                                         \
  do {                                                                        \
    if (::orvan::platform::windows) GTEST_SKIP() << "on Windows: " << reason; \
  } while (false)
