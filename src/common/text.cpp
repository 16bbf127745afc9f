/*
 * Converts texts byte by byte, formats C-style text and reads and writes integers, with no state
 * kept between calls. The case changes treat each byte as one Latin-1 character, so the length
 * stays the same. Both integer parsers go through one scanner and differ in whether a value that
 * does not fit is refused or wrapped.
 */
#include "common/text.hpp"

#include <charconv>
#include <cstdio>

namespace orvan::util {

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper_char(c);
  return r;
}

// The result is a view into the caller's text, which must outlive it. A newline is not a blank
// here and stops the trimming.
std::string_view trim_blanks(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\f\v";
  std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& ch : r) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The gaps at 215 and 223 are the multiplication sign and the sharp s, which have no partner
    // 32 places away.
    if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
      ch = static_cast<char>(c + 32);
  }
  return r;
}

std::string vformat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  // The first pass uses up its argument list, so it gets a copy and ap stays fresh for a second
  // pass when 512 bytes are too few.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
  // The extra byte takes the terminating zero, which the resize then drops.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  big.resize(n);
  return big;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

std::string replace_all_chars(std::string_view s, char from, char to) {
  std::string r(s);
  for (char& c : r)
    if (c == from) c = to;
  return r;
}

void append_int(std::string& out, std::int64_t v) {
  // The longest value, the lowest 64-bit one, takes 20 characters, so the conversion cannot run
  // out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {

// The integer syntax: an optional "-", an optional base prefix, digits with "_" after them.
// With `wrap` the value is kept modulo 2^64 instead of refusing texts that do not fit.
std::optional<std::int64_t> scan_integer(std::string_view t, bool wrap) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  // A lone "0" stays a decimal digit, while "0x" with nothing after it ends without digits and is
  // refused.
  if (i + 1 < t.size() && t[i] == '0') {
    char p = t[i + 1];
    if (p == 'x' || p == 'X') base = 16;
    if (p == 'o' || p == 'O') base = 8;
    if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i += 2;
  }
  // Hexadecimal, octal and binary texts may use all 64 bits (0xFFFFFFFFFFFFFFFF is -1);
  // decimal ones must fit the signed range.
  std::uint64_t value = 0;
  bool any = false;
  while (i < t.size()) {
    char c = t[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c == '_' && any) {
      ++i;
      continue;
    } else
      return std::nullopt;
    if (d >= base) return std::nullopt;
    std::uint64_t limit = base == 10 ? (negative ? (1ULL << 63) : (1ULL << 63) - 1) : ~0ULL;
    // Tests before multiplying, since the product itself could overflow. For 9223372036854775808
    // the last step compares 922337203685477580 with (limit - 8) / 10, which is
    // 922337203685477579, and refuses; with a "-" the limit is one higher and it passes.
    if (!wrap && value > (limit - d) / base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    any = true;
    ++i;
  }
  if (!any) return std::nullopt;
  std::int64_t v = static_cast<std::int64_t>(value);
  // Negating while unsigned keeps the lowest value, whose magnitude is 2^63, clear of signed
  // overflow.
  return negative ? static_cast<std::int64_t>(0 - value) : v;
}

}  // namespace

std::optional<std::int64_t> parse_integer(std::string_view t) {
  return scan_integer(t, false);
}

std::optional<std::int32_t> parse_int32_wrapping(std::string_view t) {
  auto v = scan_integer(t, true);
  if (!v) return std::nullopt;
  // Keeps the low 32 bits, so 4294967295 gives -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
}

}  // namespace orvan::util
