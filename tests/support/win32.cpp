#include "support/system.hpp"

namespace orvan::test_system {

// Windows has no named pipes in the file system; the tests that need one are skipped there.
bool make_fifo(const std::string&) {
  return false;
}

int open_nonblocking(const std::string&) {
  return -1;
}

void close_descriptor(int) {}

// The crash is planned in a forked child, which Windows has not: the tests that need one are
// skipped there.
std::optional<std::size_t> run_with_crash(const std::string&, const std::vector<std::string>&,
                                          const std::string&, std::size_t) {
  return std::nullopt;
}

long start_program_child(const std::string&, const std::vector<std::string>&, int,
                         const std::string&, int) {
  return -1;
}

}  // namespace orvan::test_system
