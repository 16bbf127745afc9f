// Common services: the output operations and the debug log, whole-file reading, writing
// with backups and numbered backup sets, little-endian encoding, integer syntax, and
// clean-up actions run at program exit. (Sources, parse reports: syntax/.)
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "platform/platform.hpp"

#define ORVAN_PRINTF(f, a) __attribute__((format(ORVAN_PRINTF_DIALECT, f, a)))

namespace orvan::util {

inline constexpr const char* version = "104";
inline constexpr const char* version_name = "ask_every_component";

// The visitor of std::visit over several lambdas, one per alternative.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// ---- text helpers ----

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
// Appends the decimal digits of v (with a "-" when negative).
void append_int(std::string& out, std::int64_t v);

// ---- output ----

// The argument vector of the run (the program path first), for the log's header line.
void set_arguments(std::vector<std::string> args);
const std::vector<std::string>& arguments();

// Console, then the debug log when it is open.
void log_and_print(const char* fmt, ...) ORVAN_PRINTF(1, 2);
// The debug log when it is open, otherwise the console.
void log_or_print(const char* fmt, ...) ORVAN_PRINTF(1, 2);
// The debug log only.
void log_only(const char* fmt, ...) ORVAN_PRINTF(1, 2);
// Opens the debug log (truncated) and writes its header.
void init_log(const std::string& name);
bool log_is_open();
const std::string& log_name();
// Writes raw text to the debug log when it is open.
void log_write(std::string_view text);
void close_log();

// ---- files ----

inline constexpr std::int64_t max_file_size = 16777211;

// The whole file. Size 0 warns and gives an empty buffer; a missing file, a negative size
// or one above max_file_size reports and fails.
std::string load_file(const std::string& name);
// Size in bytes; 0 when the file cannot be examined.
std::int64_t file_size(const std::string& name);
bool is_directory(const std::string& name);
// (base, extension) split at the last "." of the whole name.
std::pair<std::string, std::string> split_extension(std::string_view name);
// The part after the last "/" or "\".
std::string file_name_part(std::string_view name);
// The names in a directory, "." and ".." included, in the reverse of the system's order;
// empty when it cannot be read.
std::vector<std::string> directory_entries(const std::string& dir);
// Fills buf with exactly size bytes from the handle, starting at offset.
void read_exactly(const platform::in_file& f, std::int64_t offset, char* buf, std::size_t size,
                  const std::string& name);

// ---- writing with backups ----

// Lists the file in the current backup set and copies its old contents first.
void backup_if_needed(const std::string& name);
// Writes the bytes to a new file beside `name` and renames it over `name` once complete, so
// the file holds either its old or its new contents; failures name the file.
void replace_file(const std::string& name, std::string_view bytes);
// Opens a file for writing (truncated) after backing it up.
platform::out_file open_for_writing(const std::string& name, bool binary);
// Starts the numbered backup set directory/n with its list file UNINSTALL.n.
void set_backup_dir(const std::string& directory, int n);
// Makes dir itself the backup directory, without a number or list file.
void set_plain_backup_dir(const std::string& dir);
// Closes the list of the current set and forgets the backup directory.
void end_backup_set();
std::optional<std::string> current_backup_dir();
// The backup copy names, relative to the set's directory, for the files of a list in
// list order. The first file with a given file name keeps that name; later, different files
// with the same file name get their copy in a numbered sub-directory ("2/NAME", "3/NAME").
std::vector<std::string> backup_copy_names(const std::vector<std::string>& listed);

// ---- clean-up at exit ----

// Actions run by run_exit_actions, in the order registered.
void at_exit(std::function<void()> action);
void run_exit_actions();

// ---- binary encoding (little-endian) ----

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

// ---- integer syntax ----

// An optional "-", an optional 0x/0o/0b prefix (either case), then digits of that base,
// each optionally followed by "_" characters. nullopt when the text is not an integer or
// does not fit in 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text);
// The same syntax with no overflow check: the value modulo 2^32, read as a signed 32-bit
// number (the installer's expressions).
std::optional<std::int32_t> parse_int32_wrapping(std::string_view text);

}  // namespace orvan::util
