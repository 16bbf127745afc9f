// The system-independent part of the platform layer: executable formats, the handles'
// moves, buffered output, temporary names, the console line, the processor clock. Each
// system's own part is in posix/ or win32/.
#include "platform/platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <random>
#include <utility>

#include "common/failure.hpp"
#include "platform/system.hpp"

namespace orvan::platform {

// ---- setup programs ----

std::string executable_format(std::string_view path) {
  char buf[64];
  std::size_t n = 0;
  // A file that cannot be opened or read gives the same empty result as one of an unknown format.
  try {
    in_file f = open_read(path);
    n = read_at(f, 0, buf, sizeof buf);
  } catch (const std::exception&) {
    return std::string();
  }
  std::string_view b(buf, n);
  // The magic is written as two literals because E is a hexadecimal digit and would otherwise be
  // read as part of the \x7f escape. The result carries raw header bytes, so it is a key to
  // compare and not text to print.
  if (b.size() >= 20 && b.substr(0, 4) ==
                            "\x7f"
                            "ELF")
    return "ELF" + std::string(b.substr(4, 4)) + std::string(b.substr(18, 2));
  static const char* const mach_magics[] = {"\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf",
                                            "\xce\xfa\xed\xfe", "\xcf\xfa\xed\xfe",
                                            "\xca\xfe\xba\xbe"};
  // These cover 32-bit and 64-bit Mach-O in both byte orders, and universal files. The key adds
  // the four bytes that follow the magic.
  for (const char* m : mach_magics)
    if (b.size() >= 8 && b.substr(0, 4) == m) return "Mach-O" + std::string(b.substr(0, 8));
  if (b.size() >= 2 && b.substr(0, 2) == "MZ") return "MZ";
  return std::string();
}

// ---- read handles ----

in_file::in_file(in_file&& other) noexcept : fd(other.fd), path(std::move(other.path)) {
  // Without this, the destructor of the moved-from handle would close the descriptor that now
  // belongs to the new one.
  other.fd = -1;
}

in_file& in_file::operator=(in_file&& other) noexcept {
  // Assigning a handle to itself would otherwise close it and then copy the -1 left behind.
  if (this != &other) {
    close(*this);
    fd = other.fd;
    path = std::move(other.path);
    other.fd = -1;
  }
  return *this;
}

in_file::~in_file() {
  close(*this);
}

void close(in_file& f) {
  if (f.fd >= 0) {
    sys::close_descriptor(f.fd);
    // Marks the handle as closed, so that a second close or the destructor does not close a number
    // the system may have given to another file.
    f.fd = -1;
  }
}

namespace {
void unmap(mapped_file& m) noexcept {
  if (!m.data) return;
  sys::unmap(m.data, m.size);
  m.data = nullptr;
  m.size = 0;
}
}  // namespace

mapped_file::mapped_file(mapped_file&& other) noexcept : data(other.data), size(other.size) {
  other.data = nullptr;
  other.size = 0;
}

mapped_file& mapped_file::operator=(mapped_file&& other) noexcept {
  if (this != &other) {
    unmap(*this);
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
  }
  return *this;
}

mapped_file::~mapped_file() {
  unmap(*this);
}

// ---- output streams ----

out_file::out_file(out_file&& other) noexcept
    : fp(other.fp),
      owned(other.owned),
      path(std::move(other.path)),
      pending(std::move(other.pending)),
      commit(std::move(other.commit)) {
  other.fp = nullptr;
  other.owned = false;
  // Moving from an optional leaves it engaged, so it is reset by hand; otherwise the old object
  // would still accept writes and its close would run the commit path.
  other.pending.reset();
}

out_file& out_file::operator=(out_file&& other) noexcept {
  if (this != &other) {
    // The stream held so far is closed without reporting errors, and pending bytes it had are
    // replaced without being committed. Call close() first where the outcome matters.
    if (owned && fp) std::fclose(fp);
    fp = other.fp;
    owned = other.owned;
    path = std::move(other.path);
    pending = std::move(other.pending);
    commit = std::move(other.commit);
    other.fp = nullptr;
    other.owned = false;
    other.pending.reset();
  }
  return *this;
}

// A destructor cannot report a failure, so only close() does. Pending bytes not passed through
// close() are dropped and commit is not called.
out_file::~out_file() {
  if (owned && fp) std::fclose(fp);
}

out_file standard_output() {
  out_file f;
  f.fp = stdout;
  f.path = "(stdout)";
  return f;
}

out_file standard_error() {
  out_file f;
  f.fp = stderr;
  f.path = "(stderr)";
  return f;
}

void write(out_file& f, std::string_view bytes) {
  // With pending set, bytes are only gathered in memory, and nothing reaches commit before
  // close().
  if (f.pending) {
    f.pending->append(bytes);
    return;
  }
  if (!f.fp) throw failure("write to a closed file [" + f.path + "]");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.fp) != bytes.size())
    throw failure("cannot write to [" + f.path + "]: " + sys::reason_of_errno(errno));
}

void flush(out_file& f) {
  // The error flag is tested as well because an earlier write may have failed while this flush has
  // nothing left to do and succeeds.
  if (f.fp && (std::fflush(f.fp) != 0 || std::ferror(f.fp)))
    throw failure("cannot write to [" + f.path + "]: " + sys::reason_of_errno(errno));
}

void close(out_file& f) {
  if (f.pending) {
    std::string bytes = std::move(*f.pending);
    // Cleared before commit runs, so that if commit throws, a later close does not commit a second
    // time.
    f.pending.reset();
    if (f.commit) f.commit(bytes);
    return;
  }
  if (!f.fp) return;
  // A stream that is not owned, such as stdout, is flushed and stays open for its other users.
  if (!f.owned) {
    flush(f);
    return;
  }
  std::FILE* fp = f.fp;
  // fclose ends the stream even when it fails, so the object lets go of it first and the
  // destructor cannot close it again.
  f.fp = nullptr;
  f.owned = false;
  // Read before fclose, after which the stream may not be touched; fclose itself need not report
  // an error from an earlier write.
  bool failed_before = std::ferror(fp) != 0;
  if (std::fclose(fp) != 0 || failed_before)
    throw failure("cannot close [" + f.path + "]: " + sys::reason_of_errno(errno));
}

// ---- temporary files ----

std::string temporary_name_prefix(std::string_view name) {
  std::string prefix(".");
  prefix.append(name).push_back('.');
  return prefix;
}

bool is_temporary_name(std::string_view name) {
  // "." + at least one character + "." + six hexadecimal digits + ".tmp"
  constexpr std::size_t tail = 1 + 6 + 4;
  // The shortest name accepted has 13 characters, such as ".a.012abc.tmp". Capital digits are
  // refused, since the names made here use small ones.
  if (name.size() < 2 + tail || name[0] != '.' || !name.ends_with(".tmp")) return false;
  std::string_view digits = name.substr(name.size() - tail, tail);
  if (digits[0] != '.') return false;
  for (char c : digits.substr(1, 6))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

temp_file create_temp_file(std::string_view dir, std::string_view prefix, int digits,
                           std::string_view suffix, int attempts) {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char hex[] = "0123456789abcdef";
  std::string last_reason = "no attempt made";
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < digits; ++i) name += hex[rng() % 16];
    name += suffix;
    std::string p = native(std::string(dir) + "/" + name);
    bool exists = false;
    std::FILE* fp = sys::create_exclusive(p, &last_reason, &exists);
    if (!fp) {
      // Only a name already taken is worth another try. Another reason, such as a directory that
      // cannot be written, would fail again with the next name, so the loop ends and that reason
      // is reported.
      if (exists) continue;
      break;
    }
    temp_file t;
    t.path = p;
    t.file.fp = fp;
    t.file.owned = true;
    t.file.path = p;
    return t;
  }
  throw failure("cannot create a temporary file in [" + std::string(dir) + "]: " + last_reason);
}

// ---- locks ----

file_lock::file_lock(file_lock&& other) noexcept
    : handle(std::exchange(other.handle, -1)), path(std::move(other.path)) {}

file_lock& file_lock::operator=(file_lock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is released before the other one is taken over; the -1 left in other
    // marks it as holding none.
    release(*this);
    handle = std::exchange(other.handle, -1);
    path = std::move(other.path);
  }
  return *this;
}

file_lock::~file_lock() {
  release(*this);
}

// ---- interruptions and clock ----

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

double cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::string text_mode(std::string_view text) {
  if constexpr (!windows) return std::string(text);
  std::string r;
  r.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // A line feed gets a carriage return even when one already precedes it: "a\r\n" becomes
    // "a\r\r\n", which text_mode_read turns back into "a\r\n".
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

std::string text_mode_read(std::string text) {
  if constexpr (!windows) return text;
  // Compacts the text in place, which works because out never passes i. A carriage return is
  // dropped only directly before a line feed, so a lone one, or one at the very end, stays.
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') text[out++] = text[i];
  text.resize(out);
  return text;
}

}  // namespace orvan::platform
