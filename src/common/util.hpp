// Common services: the output operations and the debug log, whole-file reading, writing
// with backups and numbered backup sets, little-endian encoding and integer syntax. The
// state they work on belongs to the run (common/run.hpp), which every call is given:
//
//   util::log_and_print(r, "WARNING: [%s] is a 0 byte file\n", name.c_str());
//   std::string bytes = util::load_file(r, name);
//   platform::out_file f = util::open_for_writing(r, name, true);  // close() writes it
//
// (Sources and parse reports: syntax/.)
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
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "platform/file_system.hpp"
#include "platform/platform.hpp"

#define ORVAN_PRINTF(f, a) __attribute__((format(ORVAN_PRINTF_DIALECT, f, a)))

namespace orvan {
struct run;
}

namespace orvan::util {

inline constexpr const char* version = "104";
inline constexpr const char* version_name = "ask_every_component";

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

// The debug log of a run and what its header names.
struct output {
  std::vector<std::string> args;  // the argument vector (the program path first)
  std::optional<platform::out_file> log;
  std::string log_name;
  // Logs opened before the current one: left open, no longer written.
  std::vector<platform::out_file> retired;
};

// The run's console, then its debug log when it is open.
void log_and_print(run& r, const char* fmt, ...) ORVAN_PRINTF(2, 3);
// The debug log when it is open, otherwise the console.
void log_or_print(run& r, const char* fmt, ...) ORVAN_PRINTF(2, 3);
// The debug log only.
void log_only(run& r, const char* fmt, ...) ORVAN_PRINTF(2, 3);
// Opens the debug log (truncated) and writes its header.
void init_log(run& r, const std::string& name);
bool log_is_open(const run& r);
// Writes raw text to the debug log when it is open.
void log_write(run& r, std::string_view text);
// Closes the debug log; a failure to write it out is reported on the console.
void close_log(run& r);

// ---- files ----

inline constexpr std::int64_t max_file_size = 16777211;

// The whole file. Size 0 warns and gives an empty buffer; a missing file, a negative size
// or one above max_file_size reports and fails.
std::string load_file(run& r, const std::string& name);
// Writes the bytes to a temporary file beside the target and renames it over the target
// once it is complete. A failure names the file and the reason, leaves the target as it
// was and removes the temporary file.
void write_file_atomically(const platform::file_system& fs, const std::string& name,
                           std::string_view bytes);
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

// The backup set of a run (r.backups): where copies of overwritten files go, the files
// handled in the current set, and its list file UNINSTALL.n (rewritten whole after each new
// name). Files are read, copied and written through the run's file system.
//
//   util::set_backup_dir(r, "mymod/backup", 3);
//   platform::out_file f = util::open_for_writing(r, "override/X.ITM", true);
//   platform::write(f, bytes);
//   platform::close(f);                              // written beside, renamed over
struct backup_set {
  std::optional<std::string> dir;
  std::unordered_set<std::string> handled;  // names with "/" as "\", upper-cased
  // Upper-cased file name -> how many listed files of the set had it so far.
  std::unordered_map<std::string, int> name_counts;
  std::optional<std::string> list_path;  // UNINSTALL.n of the current set
  std::string list;                      // its lines
};

// Copies the file's old contents into the backup directory (beside, then renamed), then
// lists it in the current set. A copy or a list that cannot be written fails, and the file
// is then neither listed nor handled.
void backup_if_needed(run& r, const std::string& name);
// A file written whole when it is closed, after backing it up: its bytes go to a temporary
// file beside it that is renamed over it (write_file_atomically).
platform::out_file open_for_writing(run& r, const std::string& name, bool binary);
// Starts the numbered backup set directory/n with its list file UNINSTALL.n.
void set_backup_dir(run& r, const std::string& directory, int n);
// Makes dir itself the backup directory, without a number or list file.
void set_plain_backup_dir(backup_set& b, const std::string& dir);
// Forgets the list of the current set and the backup directory.
void end_backup_set(backup_set& b);
// The backup copy names, relative to the set's directory, for the files of a list in
// list order. The first file with a given file name keeps that name; later, different files
// with the same file name get their copy in a numbered sub-directory ("2/NAME", "3/NAME").
std::vector<std::string> backup_copy_names(const std::vector<std::string>& listed);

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

}  // namespace orvan::util
