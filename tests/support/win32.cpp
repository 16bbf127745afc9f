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

}  // namespace orvan::test_system
