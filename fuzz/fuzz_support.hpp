// Shared pieces of the fuzz targets: the input as bytes, and running a reader so that only
// the program's own failures count as handled; anything else escapes and is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/util.hpp"
#include "platform/platform.hpp"

namespace orvan::fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

template <typename F>
void run_reader(F&& f) {
  try {
    f();
  } catch (const failure&) {
  } catch (const not_found&) {
  }
  // Parsers leave their contexts behind when they fail mid-way; start each input clean.
  while (util::has_context()) util::pop_context();
}

// A sink for listings.
inline platform::out_file& null_channel() {
  static platform::out_file f = platform::open_write("/dev/null", true);
  return f;
}

// Writes the input to a fresh temporary file and returns its path.
inline std::string to_temp_file(std::string_view bytes, const char* suffix) {
  auto t = platform::create_temp_file(platform::temp_directory(), "orvan_fuzz_", 12, suffix, 100);
  platform::write(t.file, bytes);
  platform::close(t.file);
  return t.path;
}

}  // namespace orvan::fuzz
