/*
 * Gathers the text, logging, file, backup, exit and byte-field helpers, with the log, the backup
 * set and the exit actions held in function-local statics shared by all callers. A write through
 * open_for_writing first passes through backup_if_needed, which loads the old contents, stores
 * them with replace_file and then lists the name. set_backup_dir has to come before such writes
 * for them to be both copied and listed. File loading reports to the log and is timed by stats.
 */
#include "common/util.hpp"

#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "common/stats.hpp"

namespace orvan::util {

// ---- text helpers ----

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper_char(c);
  return r;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& ch : r) {
    unsigned char c = static_cast<unsigned char>(ch);
    // 215 and 223 are left out because in Latin-1 they are the multiplication sign and the sharp
    // s, which have no partner 32 places away.
    if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
      ch = static_cast<char>(c + 32);
  }
  return r;
}

std::string vformat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  // With a too small buffer vsnprintf still returns the full length, which sizes the second
  // attempt exactly. A negative result is a formatting error and gives an empty string.
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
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
  // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
  // so the end comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// ---- output ----

namespace {

// args is kept apart from the log because init_log writes the arguments into the header of a log
// opened later. An empty log means that no log is open.
struct log_state {
  std::vector<std::string> args;
  std::optional<platform::out_file> log;
  std::string name;
};

// Created on first use, so it can be called even while other static objects are being initialized.
log_state& logs() {
  static log_state s;
  return s;
}

void to_console(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Closes an open stream, a failure to close it being of no further use, and forgets it.
void close_quietly(std::optional<platform::out_file>& f) {
  if (!f) return;
  try {
    platform::close(*f);
  } catch (const std::exception&) {
  }
  f.reset();
}

// Does nothing without an open log. Flushing after each write keeps earlier messages out of the
// stdio buffer, where an abrupt end of the program would lose them.
void to_log(std::string_view text) {
  auto& l = logs().log;
  if (!l) return;
  std::fwrite(text.data(), 1, text.size(), l->fp);
  std::fflush(l->fp);
}

}  // namespace

void set_arguments(std::vector<std::string> args) {
  logs().args = std::move(args);
}
const std::vector<std::string>& arguments() {
  return logs().args;
}

void log_and_print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  to_console(s);
  to_log(s);
}

// Text goes to one place only: the log when there is one, otherwise the console, so that it is not
// lost before init_log has succeeded.
void log_or_print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  if (logs().log)
    to_log(s);
  else
    to_console(s);
}

void log_only(const char* fmt, ...) {
  // Leaves before formatting, so a message costs almost nothing when no log is open.
  if (!logs().log) return;
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  to_log(s);
}

// Takes the text as it is, so a "%" in it is not read as a format directive.
void log_write(std::string_view text) {
  to_log(text);
}

// The new file is opened before the old log is touched, so a failure only prints a warning and an
// earlier log goes on being written. Call set_arguments first if the header is to show the
// arguments.
void init_log(const std::string& name) {
  try {
    platform::out_file f = platform::open_write(name, false);
    // A second log leaves the first one open but no longer written.
    static std::vector<platform::out_file> retired;
    if (logs().log) retired.push_back(std::move(*logs().log));
    logs().log = std::move(f);
    logs().name = name;
  } catch (const std::exception& e) {
    std::printf("WARNING: unable to open log file [%s]: %s", name.c_str(), e.what());
    std::fflush(stdout);
    return;
  }
  log_only("Orvan v %s Log\n\n", version);
  for (const auto& a : logs().args) log_only(" %s", a.c_str());
  log_only("\n");
}

bool log_is_open() {
  return logs().log.has_value();
}
const std::string& log_name() {
  return logs().name;
}

void close_log() {
  close_quietly(logs().log);
}

// ---- files ----

std::int64_t file_size(const std::string& name) {
  auto st = platform::status(name);
  return st ? st->size : 0;
}

bool is_directory(const std::string& name) {
  auto st = platform::status(name);
  return st && st->kind == platform::file_kind::directory;
}

std::pair<std::string, std::string> split_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

// Both separators count on every platform: "override\X.ITM" gives "X.ITM", and a name ending in a
// separator gives an empty string.
std::string file_name_part(std::string_view name) {
  auto sep = name.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? name : name.substr(sep + 1));
}

std::vector<std::string> directory_entries(const std::string& dir) {
  auto names = platform::list_directory(dir);
  if (!names) return {};
  // Hands the names back in the reverse of the order in which list_directory gave them. A
  // directory that cannot be listed gives the same empty result as an empty one.
  return std::vector<std::string>(names->rbegin(), names->rend());
}

// One read may return fewer bytes than asked for, so reading resumes at offset + done until the
// buffer is full. A read of 0 bytes before that means the data ended early and throws.
void read_exactly(const platform::in_file& f, std::int64_t offset, char* buf, std::size_t size,
                  const std::string& name) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t got =
        platform::read_at(f, offset + static_cast<std::int64_t>(done), buf + done, size - done);
    if (got == 0)
      throw failure(format("read %zu of %zu bytes from [%s]", done, size, name.c_str()));
    done += got;
  }
}

// Any failure, whether thrown here or by the platform calls, is logged with the file name by the
// outer handler and passed on, so callers need not report it again.
std::string load_file(const std::string& name) {
  try {
    return stats::time("loading files", [&]() -> std::string {
      std::string reason;
      auto st = platform::status(name, &reason);
      if (!st) throw failure("cannot examine [" + name + "]: " + reason);
      if (st->kind == platform::file_kind::directory)
        throw failure("[" + name + "] is a directory");
      // The size is checked before the buffer is allocated. It also fixes how much is read: a file
      // that shrinks in the meantime makes read_exactly throw, and bytes added later are not
      // loaded.
      std::int64_t size = st->size;
      if (size == 0) log_and_print("WARNING: [%s] is a 0 byte file\n", name.c_str());
      if (size < 0) {
        log_and_print("ERROR: [%s] has reported size %lld\n", name.c_str(),
                      static_cast<long long>(size));
        throw failure("error loading " + name);
      }
      if (size > max_file_size) {
        log_and_print("ERROR: [%s] has size %lld: TOO BIG FOR ORVAN (max %lld)\n", name.c_str(),
                      static_cast<long long>(size), static_cast<long long>(max_file_size));
        throw failure("error loading " + name);
      }
      std::string buf(static_cast<std::size_t>(size), '\0');
      platform::in_file f = platform::open_read(name);
      read_exactly(f, 0, buf.data(), buf.size(), name);
      platform::close(f);
      log_only("[%s] loaded, %zu bytes\n", name.c_str(), buf.size());
      return buf;
    });
  } catch (...) {
    log_and_print("ERROR: error loading [%s]\n", name.c_str());
    throw;
  }
}

// ---- backups ----

namespace {

// handled holds upper-cased full names with backslashes, so "override/x.itm" and "OVERRIDE\X.ITM"
// are one file. dir and list are independent: without dir nothing is copied, without list nothing
// is recorded.
struct backup_state {
  std::optional<std::string> dir;
  std::unordered_set<std::string> handled;
  // Upper-cased file name -> how many listed files of the set had it so far.
  std::unordered_map<std::string, int> name_counts;
  std::optional<platform::out_file> list;
};

backup_state& backups() {
  static backup_state s;
  return s;
}

// Files of the same name from different directories would overwrite each other in the flat backup
// directory, so the second and later ones go into numbered subdirectories.
std::string copy_name_for(const std::string& base, int ordinal) {
  if (ordinal <= 1) return base;
  return std::to_string(ordinal) + "/" + base;
}

}  // namespace

// Repeats the numbering of backup_if_needed from the list alone, so the two must change together.
// For "a/x.itm" and "b/X.ITM" the base names are equal once upper-cased, and the results are
// "x.itm" and "2/X.ITM".
std::vector<std::string> backup_copy_names(const std::vector<std::string>& listed) {
  std::unordered_map<std::string, int> counts;
  std::unordered_set<std::string> seen;
  std::vector<std::string> names;
  names.reserve(listed.size());
  for (const auto& f : listed) {
    std::string base = file_name_part(f);
    std::string key = upper(replace_all_chars(f, '/', '\\'));
    // A list names each file once; should it repeat one, the repeat shares the copy.
    int ordinal = seen.insert(key).second ? ++counts[upper(base)] : counts[upper(base)];
    names.push_back(copy_name_for(base, ordinal));
  }
  return names;
}

void backup_if_needed(const std::string& name) {
  auto& b = backups();
  std::string key = upper(replace_all_chars(name, '/', '\\'));
  // Only the first call for a name in a set makes a copy. A later one would find contents that the
  // run has already changed.
  if (!b.handled.insert(key).second) return;
  std::string base = file_name_part(name);
  int ordinal = ++b.name_counts[upper(base)];
  // The copy is complete before the file is listed, so that a listed file always has its
  // copy when it had contents; a file without contents leaves no copy of an earlier set
  // behind, which a restore would take for its own.
  if (b.dir) {
    std::string path = *b.dir + "/" + copy_name_for(base, ordinal);
    if (file_size(name) > 0) {
      std::string bytes = load_file(name);
      // The first file of a name lies directly in the backup directory and needs no subdirectory.
      if (ordinal > 1) platform::make_directory(*b.dir + "/" + std::to_string(ordinal));
      replace_file(path, bytes);
      log_or_print("[%s] backed up to [%s]\n", name.c_str(), path.c_str());
    } else if (platform::exists(path)) {
      platform::remove_file(path);
    }
  }
  if (b.list) {
    platform::write(*b.list, name + "\n");
    // Flushed for each name, so the entry is passed on before the caller starts to change the
    // file.
    platform::flush(*b.list);
  }
}

// Writes the bytes to a temporary file and renames it over the target, so a failed write leaves
// the old contents in place. Both failure paths remove the temporary file before throwing. No
// backup is made here, which lets backup_if_needed use it to store its copies.
void replace_file(const std::string& name, std::string_view bytes) {
  // The on-disk spelling of the directory, so the temporary file lies beside the target.
  std::string target = platform::resolve_for_write(name);
  auto slash = target.find_last_of("/\\");
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  platform::temp_file t =
      platform::create_temp_file(dir, "." + file_name_part(target) + ".", 6, ".tmp", 100);
  try {
    platform::write(t.file, bytes);
    // Closed before the rename, so that an error in writing out buffered data is caught while the
    // target is still untouched.
    platform::close(t.file);
  } catch (...) {
    platform::remove_file(t.path);
    throw;
  }
  if (auto err = platform::rename_file(t.path, target)) {
    platform::remove_file(t.path);
    throw failure("cannot replace [" + name + "]: " + *err);
  }
}

platform::out_file open_for_writing(const std::string& name, bool binary) {
  // Must come before the file is opened, while the old contents can still be read. If the backup
  // throws, the file is not opened at all.
  backup_if_needed(name);
  if (file_size(name) > 0) {
    // A failure here only warns; whether the file can be written is settled by open_write.
    if (auto err = platform::make_writable(name))
      log_or_print("WARNING: chmod %s : %s\n", name.c_str(), err->c_str());
  }
  return platform::open_write(name, binary);
}

// Starts a new set: directory "backup" with n = 3 puts the copies in "backup/3" and the list in
// "backup/3/UNINSTALL.3". If the list cannot be opened, files are still copied but not recorded.
void set_backup_dir(const std::string& directory, int n) {
  auto& b = backups();
  std::string dir = directory + "/" + std::to_string(n);
  b.dir = dir;
  platform::make_directory(dir);  // it may exist already
  close_quietly(b.list);
  // Forgetting the earlier names lets a file already saved in the last set be saved again in this
  // one, with numbering from 1.
  b.handled.clear();
  b.name_counts.clear();
  std::string list = format("%s/UNINSTALL.%d", dir.c_str(), n);
  try {
    b.list = platform::open_write(list, true);
  } catch (const std::exception& e) {
    log_and_print("WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n",
                  list.c_str(), e.what());
  }
}

void set_plain_backup_dir(const std::string& dir) {
  backups().dir = dir;
}

void end_backup_set() {
  close_quietly(backups().list);
  backups().dir.reset();
}

std::optional<std::string> current_backup_dir() {
  return backups().dir;
}

// ---- clean-up at exit ----

namespace {
std::vector<std::function<void()>>& exit_actions() {
  static std::vector<std::function<void()>> a;
  return a;
}
}  // namespace

void at_exit(std::function<void()> action) {
  exit_actions().push_back(std::move(action));
}

void run_exit_actions() {
  // The actions are moved out first, so one that calls at_exit does not disturb this loop; what it
  // adds waits for another call. They run in the order registered, and an exception from one does
  // not stop the rest.
  auto actions = std::move(exit_actions());
  exit_actions().clear();
  for (auto& a : actions) {
    try {
      a();
    } catch (...) {
    }
  }
}

// ---- binary encoding ----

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
  put_short(s, v);
  return s;
}

std::string fixed_string(std::string_view text, std::size_t n) {
  std::string s;
  put_fixed_string(s, text, n);
  return s;
}

// Appends exactly n bytes: "AB" with n = 4 gives A, B and two NULs, while a text of n bytes or
// more is cut to n and has no terminator.
void put_fixed_string(std::string& out, std::string_view text, std::size_t n) {
  std::size_t k = std::min(text.size(), n);
  out.append(text.data(), k);
  out.append(n - k, '\0');
}

std::string read_fixed_string(std::string_view buf, std::size_t offset, std::size_t n) {
  // Checked first because substr would quietly return fewer than n bytes near the end of the
  // buffer.
  check_range(buf, offset, n);
  std::string_view s = buf.substr(offset, n);
  auto nul = s.find('\0');
  return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

// ---- integer syntax ----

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
  if (i + 1 < t.size() && t[i] == '0') {
    char p = t[i + 1];
    if (p == 'x' || p == 'X') base = 16;
    if (p == 'o' || p == 'O') base = 8;
    if (p == 'b' || p == 'B') base = 2;
    // A "0" without a base letter stays a decimal digit, so "010" is 10. A bare "0x" has no digits
    // left after the prefix and is refused below.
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
    if (!wrap && value > (limit - d) / base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    any = true;
    ++i;
  }
  if (!any) return std::nullopt;
  std::int64_t v = static_cast<std::int64_t>(value);
  // The sign applies to the whole 64-bit pattern, so "-0xFFFFFFFFFFFFFFFF" gives 1.
  return negative ? static_cast<std::int64_t>(0 - value) : v;
}

}  // namespace

std::optional<std::int64_t> parse_integer(std::string_view t) {
  return scan_integer(t, false);
}

std::optional<std::int32_t> parse_int32_wrapping(std::string_view t) {
  auto v = scan_integer(t, true);
  if (!v) return std::nullopt;
  // Going through uint32_t keeps the low 32 bits: "0x100000005" gives 5 and "0xFFFFFFFE" gives -2.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
}

}  // namespace orvan::util
