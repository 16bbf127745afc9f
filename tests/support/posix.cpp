#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/system.hpp"

namespace orvan::test_system {

bool make_fifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

int open_nonblocking(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_NONBLOCK);
}

void close_descriptor(int fd) {
  ::close(fd);
}

}  // namespace orvan::test_system
