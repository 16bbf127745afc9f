// Little-endian binary encoding of the game's files: reads that fail outside the buffer,
// writes and appends of integers and fixed-size names.
//
//   std::int32_t n = util::read_int(bytes, 8);
//   util::put_int(out, n);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orvan::util {

// Fails when the bytes at [offset, offset + size) are not inside the buffer.
[[noreturn]] void out_of_range(std::size_t offset, std::size_t size, std::size_t length);
inline void check_range(std::string_view buf, std::size_t offset, std::size_t size) {
  if (offset > buf.size() || size > buf.size() - offset) out_of_range(offset, size, buf.size());
}
inline std::int32_t read_int(std::string_view buf, std::size_t offset) {
  check_range(buf, offset, 4);
  std::uint32_t v;
  std::memcpy(&v, buf.data() + offset, 4);
  return static_cast<std::int32_t>(v);  // the file format is little-endian, as the host
}
inline std::int32_t read_int32(std::string_view buf, std::size_t offset) {
  return read_int(buf, offset);
}
// The same 4 bytes as an unsigned number, for counts, offsets and lengths.
inline std::uint32_t read_uint(std::string_view buf, std::size_t offset) {
  return static_cast<std::uint32_t>(read_int(buf, offset));
}
inline int read_short(std::string_view buf, std::size_t offset) {
  check_range(buf, offset, 2);
  return static_cast<unsigned char>(buf[offset]) |
         (static_cast<unsigned char>(buf[offset + 1]) << 8);
}
inline int read_byte(std::string_view buf, std::size_t offset) {
  check_range(buf, offset, 1);
  return static_cast<unsigned char>(buf[offset]);
}
std::string write_int(std::int64_t v);
inline std::string write_int32(std::int64_t v) {
  return write_int(v);
}
std::string write_short(std::int64_t v);
inline void put_int(std::string& out, std::int64_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
               static_cast<char>(u >> 24)};
  out.append(b, 4);
}
inline void put_short(std::string& out, std::int64_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  char b[2] = {static_cast<char>(u), static_cast<char>(u >> 8)};
  out.append(b, 2);
}
// Exactly n bytes: the text cut to n or padded with NUL bytes.
std::string fixed_string(std::string_view text, std::size_t n);
void put_fixed_string(std::string& out, std::string_view text, std::size_t n);
// The n bytes at offset, cut at the first NUL.
std::string read_fixed_string(std::string_view buf, std::size_t offset, std::size_t n);

}  // namespace orvan::util
