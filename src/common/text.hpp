// Text helpers: the program's upper-casing, C-style formatting, decimal digits and the
// integer syntax of number texts, and the version texts.
//
//   std::string key = util::upper(name);
//   std::string line = util::format("[%s] %d bytes\n", name.c_str(), n);
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.hpp"  // ORVAN_PRINTF_DIALECT

#define ORVAN_PRINTF(f, a) __attribute__((format(ORVAN_PRINTF_DIALECT, f, a)))

namespace orvan::util {

// The visitor of std::visit over several lambdas, one per alternative.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// A map keyed by std::string that is searched with string views, without a copy of the key.
struct string_hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};
template <typename T>
using string_map = std::unordered_map<std::string, T, string_hash, std::equal_to<>>;

inline constexpr const char* version = "104";
inline constexpr const char* version_name = "ask_every_component";

// ASCII a-z and the Latin-1 letters 224-246 and 248-254 shifted down by 32.
inline char upper_char(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
    return static_cast<char>(c - 32);
  return ch;
}
std::string upper(std::string_view s);
// The inverse shift, for the few places that lower-case.
std::string lower(std::string_view s);
// C-style formatting into a string.
std::string format(const char* fmt, ...) ORVAN_PRINTF(1, 2);
std::string vformat(const char* fmt, va_list ap);
std::string replace_all_chars(std::string_view s, char from, char to);
// The text without the blanks (spaces, tabs, carriage returns, form feeds) around it.
std::string_view trim_blanks(std::string_view s);
// Appends the decimal digits of v (with a "-" when negative).
void append_int(std::string& out, std::int64_t v);

// An optional "-", an optional 0x/0o/0b prefix (either case), then digits of that base,
// each optionally followed by "_" characters. nullopt when the text is not an integer or
// does not fit in 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text);
// The same syntax with no overflow check: the value modulo 2^32, read as a signed 32-bit
// number (the installer's expressions).
std::optional<std::int32_t> parse_int32_wrapping(std::string_view text);

}  // namespace orvan::util
