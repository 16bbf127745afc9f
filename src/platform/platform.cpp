#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>

#include "common/failure.hpp"

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orvan::platform {

namespace {

std::string system_reason(int err) {
  return std::strerror(err);
}

#ifndef _WIN32
// ASCII-only folding: file names on POSIX systems are usually UTF-8, whose multi-byte
// sequences must not be touched.
char fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string folded(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = fold(c);
  return r;
}

// One listing per directory and run, keyed by the directory's on-disk path: folded name ->
// on-disk name. Entries the program creates are added as they appear.
struct directory_cache {
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> listings;
  std::unordered_map<std::string, std::string> resolved_dirs;  // as given -> on disk
  // The cache keys of the on-disk spellings in resolved_dirs, and whether one of them holds
  // "..": a removal that no key starts with (a file's) leaves resolved_dirs as it is.
  std::set<std::string> resolved_keys;
  bool resolved_with_parent = false;
};

directory_cache& cache() {
  static directory_cache c;
  return c;
}

bool lexists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The key of a directory in the cache: one spelling for every way of writing one path
// ("a/./b", "a//b/" and "a/b"; "" and "." for the current directory), so that a file
// created through one spelling is seen through the others.
std::string cache_key(std::string_view dir) {
  std::string key = !dir.empty() && dir[0] == '/' ? "/" : "";
  std::size_t i = 0;
  while (i < dir.size()) {
    std::size_t j = std::min(dir.find('/', i), dir.size());
    std::string_view part = dir.substr(i, j - i);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '/') key += '/';
      key += part;
    }
    i = j + 1;
  }
  return key;
}

const std::unordered_map<std::string, std::string>* listing_of(const std::string& dir) {
  auto& c = cache();
  auto it = c.listings.find(cache_key(dir));
  if (it != c.listings.end()) return &it->second;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return nullptr;
  std::unordered_map<std::string, std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto [pos, inserted] = names.emplace(folded(name), name);
    // Among names differing only in letter case, the smallest spelling wins, so the
    // choice does not depend on the listing order.
    if (!inserted && name < pos->second) pos->second = name;
  }
  ::closedir(d);
  return &c.listings.emplace(cache_key(dir), std::move(names)).first->second;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Splits "a/b/c" into ("a/b", "c"); "c" into ("", "c"); "/c" into ("/", "c").
std::pair<std::string, std::string> split_last(const std::string& p) {
  auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return {"", p};
  if (slash == 0) return {"/", p.substr(1)};
  return {p.substr(0, slash), p.substr(slash + 1)};
}

// Finds the on-disk spelling of name inside the on-disk directory dir. `missing` is a path
// already known not to exist, which is not asked for again.
std::optional<std::string> match_in(const std::string& dir, const std::string& name,
                                    const std::string& missing = std::string()) {
  if (name.empty() || name == "." || name == "..") return join(dir, name);
  std::string exact = join(dir, name);
  if (exact != missing && lexists(exact)) return exact;
  const auto* names = listing_of(dir);
  if (!names) return std::nullopt;
  auto it = names->find(folded(name));
  if (it == names->end()) return std::nullopt;
  return join(dir, it->second);
}

std::optional<std::string> resolve_dir(const std::string& dir);

// The on-disk spelling of p, which is known not to exist as spelt, or nullopt.
std::optional<std::string> resolve_missing(const std::string& p) {
  auto [dir, name] = split_last(p);
  // Trailing slashes and doubled slashes leave empty components.
  while (name.empty() && !dir.empty() && dir != "/") {
    auto next = split_last(dir);
    dir = next.first;
    name = next.second;
  }
  auto rdir = resolve_dir(dir);
  if (!rdir) return std::nullopt;
  return match_in(*rdir, name, p);
}

// After an operation on p as spelt failed with err: p's other on-disk spelling, when p is
// missing as spelt and has one.
std::optional<std::string> spelt_otherwise(const std::string& p, int err) {
  if (p.empty() || (err != ENOENT && err != ENOTDIR)) return std::nullopt;
  return resolve_missing(p);
}

// The on-disk spelling of p, or nullopt with the system's reason for p itself in *err.
std::optional<std::string> resolve_existing(const std::string& p, int* err = nullptr) {
  if (p.empty() || lexists(p)) return p;
  if (err) *err = errno;
  return resolve_missing(p);
}

std::optional<std::string> resolve_dir(const std::string& dir) {
  if (dir.empty() || dir == "/") return dir;
  auto& c = cache();
  auto it = c.resolved_dirs.find(dir);
  if (it != c.resolved_dirs.end()) return it->second;
  auto r = resolve_existing(dir);
  if (r && c.resolved_dirs.emplace(dir, *r).second) {
    std::string key = cache_key(*r);
    if (key.find("..") != std::string::npos) c.resolved_with_parent = true;
    c.resolved_keys.insert(std::move(key));
  }
  return r;
}

void note_created(const std::string& path) {
  auto [dir, name] = split_last(path);
  auto& c = cache();
  auto it = c.listings.find(cache_key(dir));
  if (it != c.listings.end()) it->second.emplace(folded(name), name);
}

void note_removed(const std::string& path) {
  auto [dir, name] = split_last(path);
  auto& c = cache();
  auto it = c.listings.find(cache_key(dir));
  if (it != c.listings.end()) {
    auto f = it->second.find(folded(name));
    if (f != it->second.end() && f->second == name) it->second.erase(f);
  }
  // A removed directory may have been resolved (it or a directory below it) or listed. The
  // spellings of other directories stay: a file's removal or renaming leaves them as they are.
  std::string removed = cache_key(path);
  auto below = c.resolved_keys.lower_bound(removed);
  bool affected = c.resolved_with_parent || removed == "/" ||
                  (below != c.resolved_keys.end() && below->starts_with(removed));
  if (!affected) {
    c.listings.erase(removed);
    return;
  }
  std::erase_if(c.resolved_dirs, [&](const auto& entry) {
    std::string key = cache_key(entry.second);
    return key.find("..") != std::string::npos ||
           (key.starts_with(removed) &&
            (key.size() == removed.size() || key[removed.size()] == '/' || removed == "/"));
  });
  c.resolved_keys.clear();
  c.resolved_with_parent = false;
  for (const auto& entry : c.resolved_dirs) {
    std::string key = cache_key(entry.second);
    if (key.find("..") != std::string::npos) c.resolved_with_parent = true;
    c.resolved_keys.insert(std::move(key));
  }
  c.listings.erase(removed);
}
#endif

}  // namespace

std::string native(std::string_view path) {
  std::string r(path);
#ifndef _WIN32
  std::replace(r.begin(), r.end(), '\\', '/');
#endif
  return r;
}

std::string resolve(std::string_view path) {
  std::string p = native(path);
#ifdef _WIN32
  return p;
#else
  auto r = resolve_existing(p);
  return r ? *r : p;
#endif
}

std::string resolve_for_write(std::string_view path) {
  std::string p = native(path);
#ifdef _WIN32
  return p;
#else
  if (lexists(p)) return p;
  auto [dir, name] = split_last(p);
  auto rdir = resolve_dir(dir);
  if (!rdir) return p;
  auto m = match_in(*rdir, name, p);
  return m ? *m : join(*rdir, name);
#endif
}

std::optional<file_status> status(std::string_view path, std::string* error) {
#ifdef _WIN32
  std::string p = resolve(path);
  struct _stat64 st;
  if (::_stat64(p.c_str(), &st) != 0) {
    if (error) *error = system_reason(errno);
    return std::nullopt;
  }
#else
  // The path as spelt first; a path that cannot be resolved is not asked for again: its
  // reason is already known.
  std::string n = native(path);
  struct stat st;
  if (::stat(n.c_str(), &st) != 0) {
    int err = errno;
    auto p = n.empty() ? std::nullopt : resolve_missing(n);
    if (!p || ::stat(p->c_str(), &st) != 0) {
      if (error) *error = system_reason(p ? errno : err);
      return std::nullopt;
    }
  }
#endif
  file_status s;
#ifdef _WIN32
  s.kind = (st.st_mode & _S_IFDIR)   ? file_kind::directory
           : (st.st_mode & _S_IFREG) ? file_kind::regular
                                     : file_kind::other;
#else
  s.kind = S_ISDIR(st.st_mode)   ? file_kind::directory
           : S_ISREG(st.st_mode) ? file_kind::regular
                                 : file_kind::other;
#endif
  s.size = static_cast<std::int64_t>(st.st_size);
#ifdef _WIN32
  s.mtime = static_cast<double>(st.st_mtime);
#else
  s.mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
#endif
  return s;
}

bool exists(std::string_view path) {
  return status(path).has_value();
}

bool is_writable(std::string_view path) {
  std::string p = resolve(path);
#ifdef _WIN32
  return ::_access(p.c_str(), 2) == 0;
#else
  return ::access(p.c_str(), W_OK) == 0;
#endif
}

std::optional<std::vector<std::string>> list_directory(std::string_view path, std::string* error) {
  std::string p = resolve(path);
  std::vector<std::string> names;
#ifdef _WIN32
  WIN32_FIND_DATAA data;
  HANDLE h = ::FindFirstFileA((p + "\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = "cannot list directory";
    return std::nullopt;
  }
  do names.emplace_back(data.cFileName);
  while (::FindNextFileA(h, &data));
  ::FindClose(h);
#else
  DIR* d = ::opendir(p.empty() ? "." : p.c_str());
  if (!d) {
    if (error) *error = system_reason(errno);
    return std::nullopt;
  }
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
#endif
  return names;
}

std::optional<std::string> make_directory(std::string_view path) {
  std::string p = resolve_for_write(path);
#ifdef _WIN32
  if (::_mkdir(p.c_str()) != 0) return system_reason(errno);
#else
  if (::mkdir(p.c_str(), 0777) != 0) return system_reason(errno);
  note_created(p);
#endif
  return std::nullopt;
}

std::optional<std::string> remove_file(std::string_view path) {
#ifdef _WIN32
  std::string p = resolve(path);
  if (std::remove(p.c_str()) != 0) return system_reason(errno);
#else
  std::string p = native(path);
  if (std::remove(p.c_str()) != 0) {
    int err = errno;
    auto r = spelt_otherwise(p, err);
    if (!r) return system_reason(err);
    p = *r;
    if (std::remove(p.c_str()) != 0) return system_reason(errno);
  }
  note_removed(p);
#endif
  return std::nullopt;
}

std::optional<std::string> rename_file(std::string_view from, std::string_view to) {
#ifdef _WIN32
  std::string f = resolve(from);
  std::string t = resolve_for_write(to);
  if (!::MoveFileExA(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING))
    return "cannot rename (system error " + std::to_string(::GetLastError()) + ")";
#else
  std::string f = native(from);
  std::string t = resolve_for_write(to);
  if (std::rename(f.c_str(), t.c_str()) != 0) {
    int err = errno;
    auto r = spelt_otherwise(f, err);
    if (!r) return system_reason(err);
    f = *r;
    if (std::rename(f.c_str(), t.c_str()) != 0) return system_reason(errno);
  }
  note_removed(f);
  note_created(t);
#endif
  return std::nullopt;
}

std::optional<std::string> take_permissions_of(std::string_view path, std::string_view target) {
#ifdef _WIN32
  (void)path;
  (void)target;
#else
  // Both as spelt first: the temporary file is, and the target usually is.
  std::string p = native(path);
  std::string t = native(target);
  struct stat st;
  bool found = ::stat(t.c_str(), &st) == 0;
  if (!found && !t.empty()) {
    auto r = resolve_missing(t);
    found = r && ::stat(r->c_str(), &st) == 0;
  }
  mode_t mode;
  if (found) {
    mode = (st.st_mode & 07777) | S_IWUSR;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::chmod(p.c_str(), mode) != 0) {
    int err = errno;
    auto r = spelt_otherwise(p, err);
    if (!r || ::chmod(r->c_str(), mode) != 0) return system_reason(r ? errno : err);
  }
#endif
  return std::nullopt;
}

std::optional<std::string> make_writable(std::string_view path) {
  std::string p = resolve(path);
#ifdef _WIN32
  if (::_chmod(p.c_str(), _S_IREAD | _S_IWRITE) != 0) return system_reason(errno);
#else
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return system_reason(errno);
  if ((st.st_mode & S_IWUSR) == 0 && ::chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    return system_reason(errno);
#endif
  return std::nullopt;
}

// ---- setup programs ----

std::string executable_format(std::string_view path) {
  char buf[64];
  std::size_t n = 0;
  try {
    in_file f = open_read(path);
    n = read_at(f, 0, buf, sizeof buf);
  } catch (const std::exception&) {
    return std::string();
  }
  std::string_view b(buf, n);
  if (b.size() >= 20 && b.substr(0, 4) ==
                            "\x7f"
                            "ELF")
    return "ELF" + std::string(b.substr(4, 4)) + std::string(b.substr(18, 2));
  static const char* const mach_magics[] = {"\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf",
                                            "\xce\xfa\xed\xfe", "\xcf\xfa\xed\xfe",
                                            "\xca\xfe\xba\xbe"};
  for (const char* m : mach_magics)
    if (b.size() >= 8 && b.substr(0, 4) == m) return "Mach-O" + std::string(b.substr(0, 8));
  if (b.size() >= 2 && b.substr(0, 2) == "MZ") return "MZ";
  return std::string();
}

bool is_setup_program(std::string_view entry, std::string_view own_format) {
  std::string name(entry);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (name.rfind("SETUP-", 0) != 0) return false;
#ifdef _WIN32
  (void)own_format;
  // setup-.*exe: any characters but a line end between the two; a file of its own, not a
  // link to another.
  std::size_t exe = name.find("EXE", 6);
  if (exe == std::string::npos || name.find('\n', 6) < exe) return false;
  DWORD attributes = ::GetFileAttributesA(resolve(entry).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
#else
  // A regular file of its own: a symbolic link is left alone, whatever it points to.
  std::string p = resolve(entry);
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
    return false;
  return !own_format.empty() && executable_format(p) == own_format;
#endif
}

// ---- read handles ----

in_file::in_file(in_file&& other) noexcept : fd(other.fd), path(std::move(other.path)) {
  other.fd = -1;
}

in_file& in_file::operator=(in_file&& other) noexcept {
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

in_file open_read(std::string_view path) {
#ifdef _WIN32
  std::string p = resolve(path);
  int fd = ::_open(p.c_str(), _O_RDONLY | _O_BINARY);
#else
  // Non-blocking, so that opening a FIFO or a device named like a file never waits. The path
  // as spelt first, then its on-disk spelling.
  std::string p = native(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    auto r = spelt_otherwise(p, err);
    if (r) {
      p = *r;
      fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } else {
      errno = err;
    }
  }
#endif
  if (fd < 0) throw failure("cannot open [" + std::string(path) + "]: " + system_reason(errno));
  in_file f;
  f.fd = fd;
  f.path = p;
  return f;
}

std::size_t read_at(const in_file& f, std::int64_t offset, char* buf, std::size_t n) {
  if (offset < 0) throw failure("negative file offset reading [" + f.path + "]");
#ifdef _WIN32
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(f.fd));
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(h, buf, static_cast<DWORD>(n), &got, &ov)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    throw failure("read error on [" + f.path + "]");
  }
  return got;
#else
  for (;;) {
    ssize_t got = ::pread(f.fd, buf, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw failure("read error on [" + f.path + "]: " + system_reason(errno));
  }
#endif
}

namespace {
void unmap(mapped_file& m) noexcept {
  if (!m.data) return;
#ifdef _WIN32
  ::UnmapViewOfFile(m.data);
#else
  ::munmap(const_cast<char*>(m.data), m.size);
#endif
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

mapped_file map_read(const in_file& f, std::size_t size) {
  mapped_file m;
  if (f.fd < 0 || size == 0) return m;
#ifdef _WIN32
  HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(f.fd));
  if (file == INVALID_HANDLE_VALUE) return m;
  HANDLE mapping = ::CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return m;
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  ::CloseHandle(mapping);  // the view keeps the mapping
  if (!view) return m;
#else
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, f.fd, 0);
  if (view == MAP_FAILED) return m;
#endif
  m.data = static_cast<const char*>(view);
  m.size = size;
  return m;
}

std::int64_t handle_size(const in_file& f) {
#ifdef _WIN32
  struct _stat64 st;
  if (::_fstat64(f.fd, &st) != 0) return 0;
#else
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return 0;
#endif
  return static_cast<std::int64_t>(st.st_size);
}

void close(in_file& f) {
  if (f.fd >= 0) {
#ifdef _WIN32
    ::_close(f.fd);
#else
    ::close(f.fd);
#endif
    f.fd = -1;
  }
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
  other.pending.reset();
}

out_file& out_file::operator=(out_file&& other) noexcept {
  if (this != &other) {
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

out_file::~out_file() {
  if (owned && fp) std::fclose(fp);
}

out_file open_write(std::string_view path, bool binary, bool append) {
  std::string p = resolve_for_write(path);
  const char* mode = append ? (binary ? "ab" : "a") : (binary ? "wb" : "w");
#ifdef _WIN32
  std::FILE* fp = std::fopen(p.c_str(), mode);
#else
  (void)binary;  // text and binary mode are the same here
  // New files get 0666 minus the umask: never world-writable unless the umask allows it.
  // An empty file is not truncated: on some file systems (ext4) truncating a file makes its
  // close wait for the data to be written out, which is what writing the temporary file
  // that was just created, empty, beside its target would otherwise cost on every write.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0);
  int fd = ::open(p.c_str(), flags, 0666);
  if (fd >= 0 && !append) {
    struct stat st;
    if (::fstat(fd, &st) != 0 ||
        (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
      int saved = errno;
      ::close(fd);
      errno = saved;
      fd = -1;
    }
  }
  std::FILE* fp = fd < 0 ? nullptr : ::fdopen(fd, mode);
  if (fd >= 0 && !fp) ::close(fd);
#endif
  if (!fp)
    throw failure("cannot open [" + std::string(path) + "] for writing: " + system_reason(errno));
#ifndef _WIN32
  note_created(p);
#endif
  out_file f;
  f.fp = fp;
  f.owned = true;
  f.path = p;
  return f;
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
  if (f.pending) {
    f.pending->append(bytes);
    return;
  }
  if (!f.fp) throw failure("write to a closed file [" + f.path + "]");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.fp) != bytes.size())
    throw failure("cannot write to [" + f.path + "]: " + system_reason(errno));
}

void flush(out_file& f) {
  if (f.fp && (std::fflush(f.fp) != 0 || std::ferror(f.fp)))
    throw failure("cannot write to [" + f.path + "]: " + system_reason(errno));
}

void close(out_file& f) {
  if (f.pending) {
    std::string bytes = std::move(*f.pending);
    f.pending.reset();
    if (f.commit) f.commit(bytes);
    return;
  }
  if (!f.fp) return;
  if (!f.owned) {
    flush(f);
    return;
  }
  std::FILE* fp = f.fp;
  f.fp = nullptr;
  f.owned = false;
  bool failed_before = std::ferror(fp) != 0;
  if (std::fclose(fp) != 0 || failed_before)
    throw failure("cannot close [" + f.path + "]: " + system_reason(errno));
}

// ---- temporary files ----

std::string temp_directory() {
  if (auto t = get_env("TEMP"); t && !t->empty()) return *t;
#ifdef _WIN32
  return "C:\\temp";
#else
  if (auto t = get_env("TMPDIR"); t && !t->empty()) return *t;
  return "/tmp";
#endif
}

std::string temporary_name_prefix(std::string_view name) {
  std::string prefix(".");
  prefix.append(name).push_back('.');
  return prefix;
}

bool is_temporary_name(std::string_view name) {
  // "." + at least one character + "." + six hexadecimal digits + ".tmp"
  constexpr std::size_t tail = 1 + 6 + 4;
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
#ifdef _WIN32
    int fd = ::_open(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
      last_reason = system_reason(errno);
      if (errno == EEXIST) continue;
      break;
    }
#ifdef _WIN32
    std::FILE* fp = ::_fdopen(fd, "wb");
#else
    std::FILE* fp = ::fdopen(fd, "wb");
#endif
    if (!fp) {
      last_reason = system_reason(errno);
#ifdef _WIN32
      ::_close(fd);
#else
      ::close(fd);
#endif
      std::remove(p.c_str());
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

// ---- processes and clock ----

std::string quote_for_shell(std::string_view text) {
#ifdef _WIN32
  // cmd.exe: a word with blanks or special characters goes between double quotes (which a
  // Windows file name cannot contain).
  bool plain = !text.empty() && text.find_first_of(" \t&|<>^()%!;,=\"") == std::string_view::npos;
  if (plain) return std::string(text);
  return "\"" + std::string(text) + "\"";
#else
  static const char safe[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./,:+=@%";
  bool plain = !text.empty() && text.find_first_not_of(safe) == std::string_view::npos;
  if (plain) return std::string(text);
  // Single quotes keep everything literal; a single quote itself is closed, escaped and
  // reopened.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += "'";
  return quoted;
#endif
}

namespace {

// The signal noted by the first interruption; the handlers only read and set it.
volatile std::sig_atomic_t noted_signal = 0;

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (noted_signal != 0) return FALSE;  // the system's default: the process ends
  noted_signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  return TRUE;
}
#else
extern "C" void on_interruption(int signal) {
  if (noted_signal != 0) {
    // The second one: the default action, delivered once this handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  noted_signal = signal;
}

// Standard input as read so far, past the lines handed out, and whether it has ended.
struct console_input {
  std::string pending;
  bool ended = false;
};
console_input& input() {
  static console_input in;
  return in;
}
#endif

}  // namespace

void catch_interruptions() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction sa {};
  sa.sa_handler = on_interruption;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // file and console writes carry on; waiting for input does not
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
#endif
}

int interruption() {
  return noted_signal;
}

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

std::optional<std::string> read_console_line() {
  std::fflush(nullptr);
  auto without_cr = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
#ifdef _WIN32
  std::string line;
  bool any = false;
  int c;
  while (noted_signal == 0 && (c = std::getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any || noted_signal != 0) return std::nullopt;
  return without_cr(std::move(line));
#else
  // Read directly, so that waiting for input ends when an interruption is noted (poll is
  // never restarted after a signal).
  console_input& in = input();
  for (;;) {
    std::size_t nl = in.pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = in.pending.substr(0, nl);
      in.pending.erase(0, nl + 1);
      return without_cr(std::move(line));
    }
    if (in.ended) {
      if (in.pending.empty()) return std::nullopt;
      return without_cr(std::exchange(in.pending, std::string()));
    }
    if (noted_signal != 0) return std::nullopt;
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno != EINTR) in.ended = true;
      continue;
    }
    char buf[4096];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0)
      in.pending.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      in.ended = true;
  }
#endif
}

// ---- durability and locking ----

std::optional<std::string> sync_paths(const std::vector<std::string>& paths) {
#ifdef _WIN32
  // Files are flushed one by one; the entries of a directory are the file system's own
  // journal's (NTFS), which no program can flush.
  for (const std::string& path : paths) {
    std::string p = resolve(path);
    DWORD attributes = ::GetFileAttributesA(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    HANDLE h = ::CreateFileA(p.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    BOOL ok = ::FlushFileBuffers(h);
    DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) return "cannot flush [" + path + "] (system error " + std::to_string(err) + ")";
  }
  return std::nullopt;
#else
  // On Linux one syncfs per file system makes everything written to it durable at once,
  // which costs one journal commit however many files were written: it is asked once for
  // each directory the paths are in (and once per file system). Elsewhere each file and
  // directory is synced.
  auto sync_one = [](const std::string& path, int (*how)(int)) -> std::optional<std::string> {
    int fd = ::open(resolve(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      return "cannot open [" + path + "] to sync it: " + system_reason(errno);
    }
    int result = how(fd);
    int err = errno;
    ::close(fd);
    if (result != 0) return "cannot sync [" + path + "]: " + system_reason(err);
    return std::nullopt;
  };
#ifdef __linux__
  // The directories the paths are in, from their text alone (a directory among the paths is
  // on the file system of the directory it is in, or has paths of its own in the list).
  std::vector<std::string> dirs;
  for (const std::string& path : paths) {
    std::string dir = split_last(native(path)).first;
    if (dir.empty()) dir = ".";
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  std::vector<dev_t> done;
  for (const std::string& d : dirs) {
    std::string dir = resolve(d);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) continue;
    if (std::find(done.begin(), done.end(), st.st_dev) != done.end()) continue;
    if (auto why = sync_one(dir, [](int fd) { return ::syncfs(fd); })) return why;
    done.push_back(st.st_dev);
  }
#else
  for (const std::string& path : paths)
    if (auto why = sync_one(path, [](int fd) { return ::fsync(fd); })) return why;
#endif
  return std::nullopt;
#endif
}

file_lock::file_lock(file_lock&& other) noexcept
    : handle(std::exchange(other.handle, -1)), path(std::move(other.path)) {}

file_lock& file_lock::operator=(file_lock&& other) noexcept {
  if (this != &other) {
    release(*this);
    handle = std::exchange(other.handle, -1);
    path = std::move(other.path);
  }
  return *this;
}

file_lock::~file_lock() {
  release(*this);
}

std::optional<file_lock> try_lock_file(std::string_view path, bool* busy, std::string* error) {
  std::string p = resolve_for_write(path);
  if (busy) *busy = false;
#ifdef _WIN32
  HANDLE h =
      ::CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    // Another run may be removing the file as it releases the lock.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED) {
      if (busy) *busy = true;
    } else if (error) {
      *error = "cannot open it (system error " + std::to_string(err) + ")";
    }
    return std::nullopt;
  }
  OVERLAPPED ov{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
      if (busy) *busy = true;
    } else if (error) {
      *error = "cannot lock it (system error " + std::to_string(err) + ")";
    }
    return std::nullopt;
  }
  file_lock lock;
  lock.handle = reinterpret_cast<std::intptr_t>(h);
  lock.path = p;
  return lock;
#else
  for (;;) {
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (error) *error = "cannot open it: " + system_reason(errno);
      return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) {
        if (busy) *busy = true;
      } else if (error) {
        *error = "cannot lock it: " + system_reason(err);
      }
      return std::nullopt;
    }
    // The run that held it may have removed the file as it released it: then this lock is
    // on a file no other run will open, and the one now at the path is taken instead.
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && ::stat(p.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev) {
      note_created(p);
      file_lock lock;
      lock.handle = fd;
      lock.path = p;
      return lock;
    }
    ::close(fd);
  }
#endif
}

void release(file_lock& lock) {
  if (lock.handle == -1) return;
#ifdef _WIN32
  HANDLE h = reinterpret_cast<HANDLE>(lock.handle);
  OVERLAPPED ov{};
  ::UnlockFileEx(h, 0, 1, 0, &ov);
  ::CloseHandle(h);
  // Fails, leaving the file, when another run has opened it meanwhile to wait for the lock.
  ::DeleteFileA(lock.path.c_str());
#else
  // Removed while still held, so that no other run can lock the file about to go.
  ::unlink(lock.path.c_str());
  note_removed(lock.path);
  ::close(static_cast<int>(lock.handle));
#endif
  lock.handle = -1;
}

int run_shell(const std::string& command) {
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  // The command may have created or removed files.
  forget_cached_directories();
#ifdef _WIN32
  return status;
#else
  if (status == -1) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
#endif
}

bool is_terminal(int stream) {
#ifdef _WIN32
  return ::_isatty(stream) != 0;
#else
  return ::isatty(stream) == 1;
#endif
}

std::optional<int> terminal_rows(int stream) {
  if (!is_terminal(stream)) return std::nullopt;
  constexpr int unknown_height = 24;
#ifdef _WIN32
  HANDLE h = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return unknown_height;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
#else
  struct winsize size {};
  if (::ioctl(stream, TIOCGWINSZ, &size) != 0) return unknown_height;
  int rows = size.ws_row;
#endif
  return rows > 0 ? rows : unknown_height;
}

double cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::string registry_default_value(const std::string& key) {
#ifdef _WIN32
  HKEY h;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
    return ".";
  char buf[8192];
  DWORD size = sizeof buf;
  DWORD type = 0;
  LONG r = ::RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  ::RegCloseKey(h);
  if (r != ERROR_SUCCESS || type != REG_SZ) return ".";
  return std::string(buf, strnlen(buf, size));
#else
  (void)key;
  return ".";
#endif
}

std::string executable_path() {
#ifdef _WIN32
  char buf[MAX_PATH];
  DWORD n = ::GetModuleFileNameA(nullptr, buf, MAX_PATH);
  return std::string(buf, n);
#else
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "orvan";
  return std::string(buf, static_cast<std::size_t>(n));
#endif
}

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

void forget_cached_directories() {
#ifndef _WIN32
  cache().listings.clear();
  cache().resolved_dirs.clear();
  cache().resolved_keys.clear();
  cache().resolved_with_parent = false;
#endif
}

}  // namespace orvan::platform
