// Files and directories on POSIX systems, where names are case-sensitive: every path that
// does not exist as spelt is resolved component by component against the directories'
// listings, ignoring ASCII letter case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <unordered_map>
#include <utility>

#include "common/failure.hpp"
#include "platform/platform.hpp"
#include "platform/system.hpp"

namespace orvan::platform {

namespace {

std::string system_reason(int err) {
  return std::strerror(err);
}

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

}  // namespace

namespace sys {

std::string reason_of_errno(int err) {
  return system_reason(err);
}

std::FILE* create_exclusive(const std::string& path, std::string* reason, bool* exists) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *reason = system_reason(errno);
    *exists = errno == EEXIST;
    return nullptr;
  }
  std::FILE* fp = ::fdopen(fd, "wb");
  if (!fp) {
    *reason = system_reason(errno);
    ::close(fd);
    std::remove(path.c_str());
  }
  return fp;
}

void unmap(const char* data, std::size_t size) noexcept {
  ::munmap(const_cast<char*>(data), size);
}

void close_descriptor(int fd) noexcept {
  ::close(fd);
}

}  // namespace sys

std::string native(std::string_view path) {
  std::string r(path);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

std::string resolve(std::string_view path) {
  std::string p = native(path);
  auto r = resolve_existing(p);
  return r ? *r : p;
}

std::string resolve_for_write(std::string_view path) {
  std::string p = native(path);
  if (lexists(p)) return p;
  auto [dir, name] = split_last(p);
  auto rdir = resolve_dir(dir);
  if (!rdir) return p;
  auto m = match_in(*rdir, name, p);
  return m ? *m : join(*rdir, name);
}

std::optional<file_status> status(std::string_view path, std::string* error) {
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
  file_status s;
  s.kind = S_ISDIR(st.st_mode)   ? file_kind::directory
           : S_ISREG(st.st_mode) ? file_kind::regular
                                 : file_kind::other;
  s.size = static_cast<std::int64_t>(st.st_size);
  s.mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  return s;
}

bool exists(std::string_view path) {
  return status(path).has_value();
}

bool is_writable(std::string_view path) {
  std::string p = resolve(path);
  return ::access(p.c_str(), W_OK) == 0;
}

std::optional<std::vector<std::string>> list_directory(std::string_view path, std::string* error) {
  std::string p = resolve(path);
  std::vector<std::string> names;
  DIR* d = ::opendir(p.empty() ? "." : p.c_str());
  if (!d) {
    if (error) *error = system_reason(errno);
    return std::nullopt;
  }
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

std::optional<std::string> make_directory(std::string_view path) {
  std::string p = resolve_for_write(path);
  if (::mkdir(p.c_str(), 0777) != 0) return system_reason(errno);
  note_created(p);
  return std::nullopt;
}

std::optional<std::string> remove_file(std::string_view path) {
  std::string p = native(path);
  if (std::remove(p.c_str()) != 0) {
    int err = errno;
    auto r = spelt_otherwise(p, err);
    if (!r) return system_reason(err);
    p = *r;
    if (std::remove(p.c_str()) != 0) return system_reason(errno);
  }
  note_removed(p);
  return std::nullopt;
}

std::optional<std::string> rename_file(std::string_view from, std::string_view to) {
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
  return std::nullopt;
}

std::optional<std::string> take_permissions_of(std::string_view path, std::string_view target) {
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
  return std::nullopt;
}

std::optional<std::string> make_writable(std::string_view path) {
  std::string p = resolve(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return system_reason(errno);
  if ((st.st_mode & S_IWUSR) == 0 && ::chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    return system_reason(errno);
  return std::nullopt;
}

std::optional<std::string> set_modification_time(std::string_view path, double mtime) {
  std::string p = resolve(path);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  double whole = std::floor(mtime);
  times[1].tv_sec = static_cast<time_t>(whole);
  times[1].tv_nsec = static_cast<long>((mtime - whole) * 1e9);
  if (::utimensat(AT_FDCWD, p.c_str(), times, 0) != 0) return system_reason(errno);
  return std::nullopt;
}

// ---- setup programs ----

bool is_setup_program(std::string_view entry, std::string_view own_format) {
  std::string name(entry);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (name.rfind("SETUP-", 0) != 0) return false;
  // A regular file of its own: a symbolic link is left alone, whatever it points to.
  std::string p = resolve(entry);
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
    return false;
  return !own_format.empty() && executable_format(p) == own_format;
}

// ---- read handles ----

in_file open_read(std::string_view path) {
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
  if (fd < 0) throw failure("cannot open [" + std::string(path) + "]: " + system_reason(errno));
  in_file f;
  f.fd = fd;
  f.path = p;
  return f;
}

std::size_t read_at(const in_file& f, std::int64_t offset, char* buf, std::size_t n) {
  if (offset < 0) throw failure("negative file offset reading [" + f.path + "]");
  for (;;) {
    ssize_t got = ::pread(f.fd, buf, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw failure("read error on [" + f.path + "]: " + system_reason(errno));
  }
}

mapped_file map_read(const in_file& f, std::size_t size) {
  mapped_file m;
  if (f.fd < 0 || size == 0) return m;
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, f.fd, 0);
  if (view == MAP_FAILED) return m;
  m.data = static_cast<const char*>(view);
  m.size = size;
  return m;
}

std::int64_t handle_size(const in_file& f) {
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

// ---- output streams ----

out_file open_write(std::string_view path, bool binary, bool append) {
  std::string p = resolve_for_write(path);
  (void)binary;  // text and binary mode are the same here
  const char* mode = append ? "a" : "w";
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
  if (!fp)
    throw failure("cannot open [" + std::string(path) + "] for writing: " + system_reason(errno));
  note_created(p);
  out_file f;
  f.fp = fp;
  f.owned = true;
  f.path = p;
  return f;
}

// ---- temporary files ----

std::string temp_directory() {
  if (auto t = get_env("TEMP"); t && !t->empty()) return *t;
  if (auto t = get_env("TMPDIR"); t && !t->empty()) return *t;
  return "/tmp";
}

// ---- durability and locking ----

std::optional<std::string> sync_paths(const std::vector<std::string>& paths) {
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
}

std::optional<file_lock> try_lock_file(std::string_view path, bool* busy, std::string* error) {
  std::string p = resolve_for_write(path);
  if (busy) *busy = false;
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
}

void release(file_lock& lock) {
  if (lock.handle == -1) return;
  // Removed while still held, so that no other run can lock the file about to go.
  ::unlink(lock.path.c_str());
  note_removed(lock.path);
  ::close(static_cast<int>(lock.handle));
  lock.handle = -1;
}

void forget_cached_directories() {
  cache().listings.clear();
  cache().resolved_dirs.clear();
  cache().resolved_keys.clear();
  cache().resolved_with_parent = false;
}

}  // namespace orvan::platform
