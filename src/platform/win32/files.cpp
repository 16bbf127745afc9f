// Files and directories on Windows, through the wide-character interfaces. The file system
// itself ignores letter case, so a path is used as it is given; either slash separates.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/failure.hpp"
#include "platform/platform.hpp"
#include "platform/system.hpp"
#include "platform/win32/wide.hpp"

namespace orvan::platform {

using win32::message;
using win32::narrow;
using win32::widen;

namespace {

// The current directory for an empty path, as on POSIX.
std::wstring wide_path(std::string_view path) {
  return path.empty() ? std::wstring(L".") : widen(path);
}

// 100-nanosecond intervals since 1601 to seconds since 1970, and back.
constexpr std::int64_t epoch_offset = 11644473600LL;

double seconds_of(const FILETIME& t) {
  ULARGE_INTEGER u;
  u.LowPart = t.dwLowDateTime;
  u.HighPart = t.dwHighDateTime;
  return static_cast<double>(u.QuadPart) / 1e7 - static_cast<double>(epoch_offset);
}

FILETIME filetime_of(double seconds) {
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<ULONGLONG>((seconds + static_cast<double>(epoch_offset)) * 1e7);
  FILETIME t;
  t.dwLowDateTime = u.LowPart;
  t.dwHighDateTime = u.HighPart;
  return t;
}

// Runs an operation that Windows refuses on a read-only file (replacing or deleting it),
// which POSIX systems allow whatever the file's own permissions: when it fails with access
// denied on a file marked read-only, the mark is taken off and the operation tried again;
// should it still fail, the mark is put back.
template <typename Operation>
bool despite_read_only(const std::wstring& file, Operation op) {
  if (op()) return true;
  DWORD err = ::GetLastError();
  DWORD attrs = ::GetFileAttributesW(file.c_str());
  if (err != ERROR_ACCESS_DENIED || attrs == INVALID_FILE_ATTRIBUTES ||
      (attrs & FILE_ATTRIBUTE_READONLY) == 0 || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::SetLastError(err);
    return false;
  }
  if (!::SetFileAttributesW(file.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY)) {
    ::SetLastError(err);
    return false;
  }
  if (op()) return true;
  err = ::GetLastError();
  ::SetFileAttributesW(file.c_str(), attrs);
  ::SetLastError(err);
  return false;
}

}  // namespace

namespace sys {

std::string reason_of_errno(int err) {
  return std::strerror(err);
}

std::FILE* create_exclusive(const std::string& path, std::string* reason, bool* exists) {
  int fd = ::_wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *reason = std::strerror(errno);
    *exists = errno == EEXIST;
    return nullptr;
  }
  std::FILE* fp = ::_fdopen(fd, "wb");
  if (!fp) {
    *reason = std::strerror(errno);
    ::_close(fd);
    ::_wremove(widen(path).c_str());
  }
  return fp;
}

void unmap(const char* data, std::size_t) noexcept {
  ::UnmapViewOfFile(data);
}

void close_descriptor(int fd) noexcept {
  ::_close(fd);
}

}  // namespace sys

std::string native(std::string_view path) {
  return std::string(path);
}

// The on-disk spelling of a path: each existing component as the directory lists it, with
// "/" between them; from the first missing component on, the path as given (its separators
// as "/" too). A drive or share at the start, "." and ".." stay as they are. Two spellings of
// one existing file thus resolve to one text.
std::string resolve(std::string_view path) {
  std::string p(path);
  std::size_t start = 0;
  if (p.size() >= 2 && p[1] == ':') start = 2;
  if (p.rfind("\\\\", 0) == 0 || p.rfind("//", 0) == 0) {
    // \\server\share: both stay.
    start = p.find_first_of("/\\", 2);
    if (start != std::string::npos) start = p.find_first_of("/\\", start + 1);
    if (start == std::string::npos) return p;
  }
  std::string out = p.substr(0, start);
  std::size_t i = start;
  while (i < p.size()) {
    if (p[i] == '/' || p[i] == '\\') {
      out += '/';
      ++i;
      continue;
    }
    std::size_t end = std::min(p.find_first_of("/\\", i), p.size());
    std::string part = p.substr(i, end - i);
    if (part != "." && part != ".." && part.find_first_of("*?") == std::string::npos) {
      WIN32_FIND_DATAW data;
      HANDLE h = ::FindFirstFileW(widen(out + part).c_str(), &data);
      if (h == INVALID_HANDLE_VALUE) {
        std::string rest = p.substr(i);
        std::replace(rest.begin(), rest.end(), '\\', '/');
        out += rest;
        break;
      }
      ::FindClose(h);
      part = narrow(data.cFileName);
    }
    out += part;
    i = end;
  }
  // "dir/" is the directory itself.
  while (out.size() > start + 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
  return out;
}

std::string resolve_for_write(std::string_view path) {
  return resolve(path);
}

std::optional<file_status> status(std::string_view path, std::string* error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
    if (error) *error = message(::GetLastError());
    return std::nullopt;
  }
  file_status s;
  s.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? file_kind::directory
           : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? file_kind::other
                                                              : file_kind::regular;
  s.size = s.kind == file_kind::regular
               ? static_cast<std::int64_t>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) |
                                           data.nFileSizeLow)
               : 0;
  s.mtime = seconds_of(data.ftLastWriteTime);
  return s;
}

bool exists(std::string_view path) {
  return status(path).has_value();
}

bool is_writable(std::string_view path) {
  return ::_waccess(wide_path(path).c_str(), 2) == 0;
}

std::optional<std::vector<std::string>> list_directory(std::string_view path, std::string* error) {
  std::wstring pattern = wide_path(path);
  if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = message(::GetLastError());
    return std::nullopt;
  }
  std::vector<std::string> names;
  do names.push_back(narrow(data.cFileName));
  while (::FindNextFileW(h, &data));
  ::FindClose(h);
  return names;
}

std::optional<std::string> make_directory(std::string_view path) {
  if (!::CreateDirectoryW(widen(path).c_str(), nullptr)) return message(::GetLastError());
  return std::nullopt;
}

std::optional<std::string> remove_file(std::string_view path) {
  std::wstring p = widen(path);
  DWORD attrs = ::GetFileAttributesW(p.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!::RemoveDirectoryW(p.c_str())) return message(::GetLastError());
    return std::nullopt;
  }
  if (!despite_read_only(p, [&] { return ::DeleteFileW(p.c_str()) != 0; }))
    return message(::GetLastError());
  return std::nullopt;
}

std::optional<std::string> rename_file(std::string_view from, std::string_view to) {
  std::wstring f = widen(from);
  std::wstring t = widen(to);
  if (despite_read_only(
          t, [&] { return ::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }))
    return std::nullopt;
  DWORD err = ::GetLastError();
  // A file that another program holds open cannot be replaced.
  if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
      (err == ERROR_ACCESS_DENIED && ::GetFileAttributesW(t.c_str()) != INVALID_FILE_ATTRIBUTES))
    return message(err) + " (the file may be in use by another program)";
  return message(err);
}

std::optional<std::string> take_permissions_of(std::string_view path, std::string_view target) {
  // A file written in place of another is an ordinary file: the new file has no read-only
  // mark, which is the only permission of a file here.
  (void)path;
  (void)target;
  return std::nullopt;
}

std::optional<std::string> make_writable(std::string_view path) {
  std::wstring p = widen(path);
  DWORD attrs = ::GetFileAttributesW(p.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return message(::GetLastError());
  if ((attrs & FILE_ATTRIBUTE_READONLY) &&
      !::SetFileAttributesW(p.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY))
    return message(::GetLastError());
  return std::nullopt;
}

std::optional<std::string> set_modification_time(std::string_view path, double mtime) {
  HANDLE h = ::CreateFileW(widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return message(::GetLastError());
  FILETIME t = filetime_of(mtime);
  bool ok = ::SetFileTime(h, nullptr, nullptr, &t) != 0;
  DWORD err = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return message(err);
  return std::nullopt;
}

// ---- setup programs ----

bool is_setup_program(std::string_view entry, std::string_view own_format) {
  (void)own_format;
  std::string name(entry);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (name.rfind("SETUP-", 0) != 0) return false;
  // setup-.*exe: any characters but a line end between the two; a file of its own, not a
  // link to another.
  std::size_t exe = name.find("EXE", 6);
  if (exe == std::string::npos || name.find('\n', 6) < exe) return false;
  DWORD attributes = ::GetFileAttributesW(widen(entry).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// ---- read handles ----

in_file open_read(std::string_view path) {
  // Others may read, write, rename and delete the file while it is open, as on POSIX.
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw failure("cannot open [" + std::string(path) + "]: " + message(::GetLastError()));
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    throw failure("cannot open [" + std::string(path) + "]: " + std::strerror(errno));
  }
  in_file f;
  f.fd = fd;
  f.path = std::string(path);
  return f;
}

std::size_t read_at(const in_file& f, std::int64_t offset, char* buf, std::size_t n) {
  if (offset < 0) throw failure("negative file offset reading [" + f.path + "]");
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(f.fd));
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!::ReadFile(h, buf, want, &got, &ov)) {
    DWORD err = ::GetLastError();
    if (err == ERROR_HANDLE_EOF) return 0;
    throw failure("read error on [" + f.path + "]: " + message(err));
  }
  return got;
}

mapped_file map_read(const in_file& f, std::size_t size) {
  mapped_file m;
  if (f.fd < 0 || size == 0) return m;
  HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(f.fd));
  if (file == INVALID_HANDLE_VALUE) return m;
  HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return m;
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  ::CloseHandle(mapping);  // the view keeps the mapping
  if (!view) return m;
  m.data = static_cast<const char*>(view);
  m.size = size;
  return m;
}

std::int64_t handle_size(const in_file& f) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(f.fd)), &size)) return 0;
  return static_cast<std::int64_t>(size.QuadPart);
}

// ---- output streams ----

out_file open_write(std::string_view path, bool binary, bool append) {
  // Text mode writes CR LF for every line end. Not inherited by the programs the run starts.
  int flags = _O_WRONLY | _O_CREAT | (append ? _O_APPEND : _O_TRUNC) |
              (binary ? _O_BINARY : _O_TEXT) | _O_NOINHERIT;
  int fd = ::_wopen(widen(path).c_str(), flags, _S_IREAD | _S_IWRITE);
  std::FILE* fp = nullptr;
  if (fd >= 0) {
    fp = ::_fdopen(fd, append ? (binary ? "ab" : "a") : (binary ? "wb" : "w"));
    if (!fp) ::_close(fd);
  }
  if (!fp)
    throw failure("cannot open [" + std::string(path) + "] for writing: " + std::strerror(errno));
  out_file f;
  f.fp = fp;
  f.owned = true;
  f.path = std::string(path);
  return f;
}

// ---- temporary files ----

std::string temp_directory() {
  if (auto t = get_env("TEMP"); t && !t->empty()) return *t;
  return "C:\\temp";
}

// ---- durability and locking ----

std::optional<std::string> sync_paths(const std::vector<std::string>& paths) {
  // Files are flushed one by one; the entries of a directory are the file system's own
  // journal's (NTFS), which no program can flush.
  for (const std::string& path : paths) {
    std::wstring p = widen(path);
    DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    BOOL ok = ::FlushFileBuffers(h);
    DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) return "cannot flush [" + path + "]: " + message(err);
  }
  return std::nullopt;
}

std::optional<file_lock> try_lock_file(std::string_view path, bool* busy, std::string* error) {
  std::string p = resolve_for_write(path);
  if (busy) *busy = false;
  HANDLE h = ::CreateFileW(widen(p).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    // Another run may be removing the file as it releases the lock.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED) {
      if (busy) *busy = true;
    } else if (error) {
      *error = "cannot open it: " + message(err);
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
      *error = "cannot lock it: " + message(err);
    }
    return std::nullopt;
  }
  file_lock lock;
  lock.handle = reinterpret_cast<std::intptr_t>(h);
  lock.path = p;
  return lock;
}

void release(file_lock& lock) {
  if (lock.handle == -1) return;
  HANDLE h = reinterpret_cast<HANDLE>(lock.handle);
  OVERLAPPED ov{};
  ::UnlockFileEx(h, 0, 1, 0, &ov);
  ::CloseHandle(h);
  // Fails, leaving the file, when another run has opened it meanwhile to wait for the lock.
  ::DeleteFileW(widen(lock.path).c_str());
  lock.handle = -1;
}

void forget_cached_directories() {}

}  // namespace orvan::platform
