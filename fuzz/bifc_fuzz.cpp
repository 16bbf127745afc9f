// Compressed archives: the input follows the signature and the size field, so every
// mutation reaches the blocks; inflated copies are removed after each input.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  std::string bytes = std::string("BIFCV1.0\0\0\0\0", 12);
  bytes.append(fuzz::bytes_of(data, size));
  std::string path = fuzz::to_temp_file(bytes, ".bif");
  fuzz::read_archive_file(path);
  return 0;
}
