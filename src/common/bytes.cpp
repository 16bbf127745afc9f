/*
 * Holds the string-returning forms of the encoders, which append to an empty string through the
 * put_ functions so that both forms give the same bytes, and the fixed-size name routines.
 */
#include "common/bytes.hpp"

#include "common/failure.hpp"
#include "common/text.hpp"

namespace orvan::util {

void out_of_range(std::size_t offset, std::size_t size, std::size_t length) {
  throw failure(format("read of %zu bytes at offset %zu is outside the data (%zu bytes)", size,
                       offset, length));
}

std::string write_int(std::int64_t v) {
  std::string s;
  put_int(s, v);
  return s;
}

std::string write_short(std::int64_t v) {
  std::string s;
  // Only the low 16 bits are kept: 65537 gives the bytes 01 00.
  put_short(s, v);
  return s;
}

std::string fixed_string(std::string_view text, std::size_t n) {
  std::string s;
  put_fixed_string(s, text, n);
  return s;
}

void put_fixed_string(std::string& out, std::string_view text, std::size_t n) {
  // Capping k at n keeps the unsigned n - k below from wrapping. "AB" with n = 4 gets two NULs;
  // text of n bytes or more gets no terminator.
  std::size_t k = std::min(text.size(), n);
  out.append(text.data(), k);
  out.append(n - k, '\0');
}

std::string read_fixed_string(std::string_view buf, std::size_t offset, std::size_t n) {
  check_range(buf, offset, n);
  std::string_view s = buf.substr(offset, n);
  auto nul = s.find('\0');
  return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

}  // namespace orvan::util
