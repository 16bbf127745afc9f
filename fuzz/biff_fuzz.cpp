// Plain archives, read from a file as the game's are: the tables and every entry.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  std::string path = fuzz::to_temp_file(fuzz::bytes_of(data, size), ".bif");
  fuzz::read_archive_file(path);
  return 0;
}
