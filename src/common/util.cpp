#include "common/util.hpp"

#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "common/run.hpp"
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
    if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
      ch = static_cast<char>(c + 32);
  }
  return r;
}

std::string vformat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  va_copy(copy, ap);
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
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// ---- output ----

namespace {

// A console that cannot be written to has nobody left to tell.
void to_console(run& r, std::string_view text) {
  try {
    r.console->out(text);
  } catch (const std::exception&) {
  }
}

// A debug log that can no longer be written is reported once and written no more.
void to_log(run& r, std::string_view text) {
  auto& l = r.out.log;
  if (!l) return;
  try {
    platform::write(*l, text);
    platform::flush(*l);
  } catch (const std::exception& e) {
    l.reset();
    to_console(r, format("ERROR: the debug log [%s] cannot be written: %s\n",
                         r.out.log_name.c_str(), e.what()));
  }
}

}  // namespace

void log_and_print(run& r, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  to_console(r, s);
  to_log(r, s);
}

void log_or_print(run& r, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  if (r.out.log)
    to_log(r, s);
  else
    to_console(r, s);
}

void log_only(run& r, const char* fmt, ...) {
  if (!r.out.log) return;
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  to_log(r, s);
}

void log_write(run& r, std::string_view text) {
  to_log(r, text);
}

void init_log(run& r, const std::string& name) {
  try {
    platform::out_file f = platform::open_write(name, false);
    // A second log leaves the first one open but no longer written.
    if (r.out.log) r.out.retired.push_back(std::move(*r.out.log));
    r.out.log = std::move(f);
    r.out.log_name = name;
  } catch (const std::exception& e) {
    to_console(r, format("WARNING: unable to open log file [%s]: %s", name.c_str(), e.what()));
    return;
  }
  log_only(r, "Orvan v %s Log\n\n", version);
  for (const auto& a : r.out.args) log_only(r, " %s", a.c_str());
  log_only(r, "\n");
}

bool log_is_open(const run& r) {
  return r.out.log.has_value();
}

void close_log(run& r) {
  auto& l = r.out.log;
  if (!l) return;
  try {
    platform::close(*l);
  } catch (const std::exception& e) {
    to_console(r, format("ERROR: the debug log [%s] cannot be written: %s\n",
                         r.out.log_name.c_str(), e.what()));
  }
  l.reset();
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

std::string file_name_part(std::string_view name) {
  auto sep = name.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? name : name.substr(sep + 1));
}

std::vector<std::string> directory_entries(const std::string& dir) {
  auto names = platform::list_directory(dir);
  if (!names) return {};
  return std::vector<std::string>(names->rbegin(), names->rend());
}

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

std::string load_file(run& r, const std::string& name) {
  const platform::file_system& fs = *r.files;
  try {
    return stats::time(r, "loading files", [&]() -> std::string {
      std::string reason;
      auto st = fs.status(name, &reason);
      if (!st) throw failure("cannot examine [" + name + "]: " + reason);
      if (st->kind == platform::file_kind::directory)
        throw failure("[" + name + "] is a directory");
      std::int64_t size = st->size;
      if (size == 0) log_and_print(r, "WARNING: [%s] is a 0 byte file\n", name.c_str());
      if (size < 0) {
        log_and_print(r, "ERROR: [%s] has reported size %lld\n", name.c_str(),
                      static_cast<long long>(size));
        throw failure("error loading " + name);
      }
      if (size > max_file_size) {
        log_and_print(r, "ERROR: [%s] has size %lld: TOO BIG FOR ORVAN (max %lld)\n", name.c_str(),
                      static_cast<long long>(size), static_cast<long long>(max_file_size));
        throw failure("error loading " + name);
      }
      std::string buf = fs.read(name);
      if (static_cast<std::int64_t>(buf.size()) != size)
        throw failure(format("read %zu of %lld bytes from [%s]", buf.size(),
                             static_cast<long long>(size), name.c_str()));
      log_only(r, "[%s] loaded, %zu bytes\n", name.c_str(), buf.size());
      return buf;
    });
  } catch (...) {
    log_and_print(r, "ERROR: error loading [%s]\n", name.c_str());
    throw;
  }
}

void write_file_atomically(const platform::file_system& fs, const std::string& name,
                           std::string_view bytes) {
  // A device or a pipe is written in place: nothing may be renamed over it.
  if (auto st = fs.status(name, nullptr); st && st->kind == platform::file_kind::other) {
    try {
      fs.write(name, bytes);
    } catch (const std::exception& e) {
      throw failure("cannot write [" + name + "]: " + e.what());
    }
    return;
  }
  std::string temp;
  try {
    temp = fs.temporary_beside(name);
  } catch (const std::exception& e) {
    throw failure("cannot write [" + name + "]: " + e.what());
  }
  try {
    fs.write(temp, bytes);
    if (auto why = fs.rename(temp, name)) throw failure("cannot replace [" + name + "]: " + *why);
  } catch (const std::exception& e) {
    fs.remove(temp);
    throw failure("cannot write [" + name + "]: " + e.what());
  }
}

// ---- backups ----

namespace {

std::string copy_name_for(const std::string& base, int ordinal) {
  if (ordinal <= 1) return base;
  return std::to_string(ordinal) + "/" + base;
}

}  // namespace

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

void backup_if_needed(run& r, const std::string& name) {
  backup_set& b = r.backups;
  const platform::file_system& fs = *r.files;
  std::string key = upper(replace_all_chars(name, '/', '\\'));
  if (b.handled.count(key)) return;
  std::string base = file_name_part(name);
  int ordinal = b.name_counts[upper(base)] + 1;
  // The copy is complete before the file is listed: an uninstall takes a listed file
  // without a copy for a new one and deletes it.
  auto st = fs.status(name, nullptr);
  if (b.dir && st && st->size > 0) {
    std::string bytes = load_file(r, name);
    std::string rel = copy_name_for(base, ordinal);
    if (ordinal > 1) fs.make_directory(*b.dir + "/" + std::to_string(ordinal));
    std::string path = *b.dir + "/" + rel;
    write_file_atomically(fs, path, bytes);
    log_or_print(r, "[%s] backed up to [%s]\n", name.c_str(), path.c_str());
  }
  if (b.list_path) write_file_atomically(fs, *b.list_path, b.list + name + "\n");
  if (b.list_path) b.list += name + "\n";
  b.name_counts[upper(base)] = ordinal;
  b.handled.insert(key);
}

platform::out_file open_for_writing(run& r, const std::string& name, bool binary) {
  (void)binary;  // text and binary output are the same bytes here
  backup_if_needed(r, name);
  auto st = r.files->status(name, nullptr);
  if (st && st->size > 0 && r.files == &platform::disk()) {
    if (auto err = platform::make_writable(name))
      log_or_print(r, "WARNING: chmod %s : %s\n", name.c_str(), err->c_str());
  }
  platform::out_file f;
  f.path = name;
  f.pending = std::string();
  const platform::file_system* fs = r.files;
  f.commit = [fs, name](std::string_view bytes) { write_file_atomically(*fs, name, bytes); };
  return f;
}

void set_backup_dir(run& r, const std::string& directory, int n) {
  backup_set& b = r.backups;
  std::string dir = directory + "/" + std::to_string(n);
  b.dir = dir;
  r.files->make_directory(dir);  // it may exist already
  b.handled.clear();
  b.name_counts.clear();
  b.list.clear();
  b.list_path.reset();
  std::string list = format("%s/UNINSTALL.%d", dir.c_str(), n);
  try {
    write_file_atomically(*r.files, list, "");
    b.list_path = list;
  } catch (const std::exception& e) {
    log_and_print(r, "WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n",
                  list.c_str(), e.what());
  }
}

void set_plain_backup_dir(backup_set& b, const std::string& dir) {
  b.dir = dir;
}

void end_backup_set(backup_set& b) {
  b.list_path.reset();
  b.list.clear();
  b.dir.reset();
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

void put_fixed_string(std::string& out, std::string_view text, std::size_t n) {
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

// ---- integer syntax ----

std::optional<std::int64_t> parse_integer(std::string_view t) {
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
    if (value > (limit - d) / base) return std::nullopt;
    value = value * base + d;
    any = true;
    ++i;
  }
  if (!any) return std::nullopt;
  std::int64_t v = static_cast<std::int64_t>(value);
  return negative ? static_cast<std::int64_t>(0 - value) : v;
}

}  // namespace orvan::util
