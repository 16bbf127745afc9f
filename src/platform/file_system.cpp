/*
 * Builds tables of file operations that callers use without knowing what lies behind them: the
 * real disk, a map in memory, or another table with failures laid over it. disk() hands out one
 * shared table whose entries forward to the platform layer. in_memory() and with_faults() return
 * new tables whose functions keep references to the memory_fs, or to the base and the plan, so
 * those objects must outlive the table and can be changed or inspected between calls. A faulty
 * table first decides whether the change is refused, then counts it, and only then passes it to
 * the base.
 */
#include "platform/file_system.hpp"

#include <algorithm>
#include <cstdio>

#include "common/failure.hpp"

namespace orvan::platform {

namespace {

// The size is taken once, at opening: bytes added later are not read, and a file that shrinks
// meanwhile is a failure rather than a short result. A negative size counts as zero.
std::string read_whole(const std::string& path) {
  in_file f = open_read(path);
  std::int64_t size = handle_size(f);
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // read_at may return less than asked, so the loop goes on from where it stopped: with 10 bytes
    // and a first read of 6, the second asks for 4 at offset 6.
    std::size_t got =
        read_at(f, static_cast<std::int64_t>(done), bytes.data() + done, bytes.size() - done);
    if (got == 0) throw failure("cannot read [" + path + "]: the file ended early");
    done += got;
  }
  close(f);
  return bytes;
}

void write_whole(const std::string& path, std::string_view bytes) {
  out_file f = open_write(path, true);
  write(f, bytes);
  // Flushing before the close lets a full disk be reported as a failed write. If it throws, the
  // destructor of f still closes the stream.
  flush(f);
  close(f);
}

void append_whole(const std::string& path, std::string_view bytes) {
  out_file f = open_write(path, true, true);
  write(f, bytes);
  flush(f);
  close(f);
}

// Native paths: on Windows they keep their backslashes, and either separator may appear.
std::string directory_of(const std::string& path) {
  // Cuts at the last separator of either kind: "a/b\c" gives "a/b" and "c" gives ".". A separator
  // at position 0 is kept, so "/c" gives "/" and not an empty name.
  auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const file_system& disk() {
  static const file_system fs{
      [](const std::string& p, std::string* error) { return status(p, error); },
      read_whole,
      [](const std::string& d, std::string* error) { return list_directory(d, error); },
      write_whole,
      [](const std::string& from, const std::string& to) { return rename_file(from, to); },
      [](const std::string& p) { return remove_file(p); },
      [](const std::string& p) { return make_directory(p); },
      [](const std::string& target) {
        // The target is resolved first, so that the temporary file lies in the directory of the
        // file that will really be replaced, and a rename onto it stays within one directory.
        std::string resolved = resolve_for_write(target);
        // Hidden beside the target: "." + name + "." + digits + ".tmp".
        temp_file t = create_temp_file(
            directory_of(resolved), temporary_name_prefix(file_name_of(resolved)), 6, ".tmp", 100);
        // The caller gets only a path and opens it again by name, so the handle is given up here.
        close(t.file);
        take_permissions_of(t.path, resolved);
        return t.path;
      },
      append_whole,
      [](const std::vector<std::string>& paths) { return sync_paths(paths); },
      [](const std::string& p, bool* busy, std::string* error) -> std::shared_ptr<void> {
        std::optional<file_lock> held = try_lock_file(p, busy, error);
        if (!held) return nullptr;
        // The shared_ptr<void> remembers how to destroy a file_lock, so dropping its last copy
        // releases the lock without the caller knowing the type.
        return std::make_shared<file_lock>(std::move(*held));
      },
      [](const std::string& p) { return resolve_for_write(p); },
  };
  return fs;
}

file_system in_memory(memory_fs& m) {
  // Shared by the operations that change a file. A path that is both a directory and read-only is
  // reported as a directory.
  auto refused = [&m](const std::string& p) -> std::optional<std::string> {
    if (m.directories.count(p)) return "Is a directory";
    if (m.read_only.count(p)) return "Permission denied";
    return std::nullopt;
  };
  file_system fs;
  fs.status = [&m](const std::string& p, std::string* error) -> std::optional<file_status> {
    if (m.directories.count(p)) return file_status{file_kind::directory, 0, 0};
    auto it = m.files.find(p);
    if (it != m.files.end())
      return file_status{file_kind::regular, static_cast<std::int64_t>(it->second.size()), 0};
    if (error) *error = "No such file or directory";
    return std::nullopt;
  };
  fs.read = [&m](const std::string& p) {
    if (m.directories.count(p)) throw failure("cannot read [" + p + "]: Is a directory");
    auto it = m.files.find(p);
    if (it == m.files.end()) throw failure("cannot open [" + p + "]: No such file or directory");
    return it->second;
  };
  fs.list = [&m](const std::string& d,
                 std::string* error) -> std::optional<std::vector<std::string>> {
    if (!m.directories.count(d)) {
      if (error) *error = "No such file or directory";
      return std::nullopt;
    }
    std::vector<std::string> names{".", ".."};
    // The trailing slash keeps "ab/x" out of the listing of "a". A further slash after the prefix
    // means a deeper file: for "a", "a/x" gives "x" while "a/b/y" is passed over.
    std::string prefix = d + "/";
    for (const auto& [p, bytes] : m.files)
      if (p.starts_with(prefix) && p.find('/', prefix.size()) == std::string::npos)
        names.push_back(p.substr(prefix.size()));
    return names;
  };
  fs.write = [&m, refused](const std::string& p, std::string_view bytes) {
    if (auto why = refused(p)) throw failure("cannot open [" + p + "] for writing: " + *why);
    // The entry is created before the faults are tried, so a failed write leaves a file behind, as
    // on disk. With a limit of 10, a write of 25 bytes leaves the first 10 and throws, while one
    // of exactly 10 succeeds.
    std::string& stored = m.files[p];
    if (m.fail_write_after && bytes.size() > *m.fail_write_after) {
      stored = std::string(bytes.substr(0, *m.fail_write_after));
      throw failure("cannot write to [" + p + "]: No space left on device");
    }
    stored = std::string(bytes);
    if (m.fail_close) throw failure("cannot close [" + p + "]: Input/output error");
  };
  fs.append = [&m, refused](const std::string& p, std::string_view bytes) {
    if (auto why = refused(p)) throw failure("cannot open [" + p + "] for appending: " + *why);
    std::string& stored = m.files[p];
    // The limit is compared with the bytes of this call, not with the length the file reaches.
    if (m.fail_write_after && bytes.size() > *m.fail_write_after) {
      stored += bytes.substr(0, *m.fail_write_after);
      throw failure("cannot write to [" + p + "]: No space left on device");
    }
    stored += bytes;
    if (m.fail_close) throw failure("cannot close [" + p + "]: Input/output error");
  };
  fs.rename = [&m, refused](const std::string& from,
                            const std::string& to) -> std::optional<std::string> {
    auto it = m.files.find(from);
    if (it == m.files.end()) return "No such file or directory";
    // Tested before anything moves, so a refused rename leaves both files as they were.
    if (auto why = refused(to)) return why;
    // The bytes are taken out and the old entry erased before the new one is stored, so that
    // renaming a file onto itself keeps it. Erasing last would delete it.
    std::string bytes = std::move(it->second);
    m.files.erase(it);
    m.files[to] = std::move(bytes);
    return std::nullopt;
  };
  fs.remove = [&m, refused](const std::string& p) -> std::optional<std::string> {
    if (auto why = refused(p)) return why;
    if (!m.files.erase(p)) return "No such file or directory";
    return std::nullopt;
  };
  fs.make_directory = [&m](const std::string& p) -> std::optional<std::string> {
    if (m.files.count(p) || !m.directories.insert(p).second) return "File exists";
    return std::nullopt;
  };
  fs.temporary_beside = [&m](const std::string& target) {
    // Named as on disk: "." + name + "." + six hexadecimal digits + ".tmp", beside it.
    auto slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    char digits[16];
    // The mask keeps the number within six digits, the form is_temporary_name accepts. The first
    // name beside "d/a" is "d/.a.000001.tmp".
    std::snprintf(digits, sizeof digits, "%06x", ++m.temporaries & 0xFFFFFF);
    std::string p = dir + temporary_name_prefix(file_name_of(target)) + digits + ".tmp";
    // Indexing the map creates the empty file.
    m.files[p];
    return p;
  };
  fs.sync = [&m](const std::vector<std::string>& paths) -> std::optional<std::string> {
    // Nothing needs to be made durable in memory; the call is recorded so that a test can check
    // what was synced and in which order.
    m.synced.push_back(paths);
    return std::nullopt;
  };
  fs.lock = [&m](const std::string& p, bool* busy, std::string*) -> std::shared_ptr<void> {
    if (busy) *busy = false;
    if (!m.locked.insert(p).second) {
      if (busy) *busy = true;
      return nullptr;
    }
    return std::shared_ptr<void>(nullptr, [&m, p](void*) { m.locked.erase(p); });
  };
  fs.spelling = [](const std::string& p) {
    std::string s = p;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  };
  return fs;
}

namespace {

// Only ASCII letters are folded, and other bytes stay as they are: "Data\a.txt" and "data/A.TXT"
// both become "DATA/A.TXT".
std::string fault_key(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

bool is_read_only(const fault_plan& plan, const std::string& path) {
  if (plan.read_only.empty()) return false;
  std::string key = fault_key(path);
  for (const std::string& p : plan.read_only)
    if (fault_key(p) == key) return true;
  return false;
}

// The bytes a write may store: all of them, or half once the disk is full.
std::string_view stored_part(fault_plan& plan, std::string_view bytes, bool& full) {
  // With full_from_write at 3, the first two writes are stored whole and the third and later ones
  // are halved: 9 bytes become 4. The caller must throw when full is set, even for an empty write.
  ++plan.writes;
  full = plan.full_from_write != 0 && plan.writes >= plan.full_from_write;
  return full ? bytes.substr(0, bytes.size() / 2) : bytes;
}

}  // namespace

file_system with_faults(const file_system& base, fault_plan& plan) {
  // Starting from a copy leaves status, read, list, temporary_beside, lock and spelling as the
  // base has them. They are not counted as changes, so creating a temporary file does not move the
  // crash point.
  file_system fs = base;
  const file_system* b = &base;
  // Counts a change, records it, and ends the process when it is the one planned.
  auto change = [&plan](const std::string& what) {
    // Recorded before the crash test, so the last entry of the trace names the change at which the
    // process ended.
    if (plan.trace) plan.trace->push_back(what);
    return ++plan.changes == plan.crash_at;
  };
  // A write or an append of the base, refused on a read-only path and cut short on a full
  // disk or at a crash.
  using writer = std::function<void(const std::string&, std::string_view)> file_system::*;
  // Makes both write and append: the member pointer selects the base's function, and the two words
  // go into the messages and the trace.
  auto faulty = [b, &plan, change](writer base_write, const char* opening, const char* word) {
    return [b, &plan, change, base_write, opening, word](const std::string& p,
                                                         std::string_view bytes) {
      // A refused operation returns before change(), so it takes no number and leaves no trace
      // entry.
      if (is_read_only(plan, p))
        throw failure("cannot open [" + p + "] for " + opening + ": Permission denied");
      if (change(std::string(word) + " " + p)) {
        (b->*base_write)(p, bytes.substr(0, bytes.size() / 2));
        // crash must not return here: the code below would go on to store the bytes again.
        plan.crash();
      }
      bool full = false;
      (b->*base_write)(p, stored_part(plan, bytes, full));
      if (full) throw failure("cannot write to [" + p + "]: No space left on device");
    };
  };
  fs.write = faulty(&file_system::write, "writing", "write");
  fs.append = faulty(&file_system::append, "appending", "append");
  fs.rename = [b, &plan, change](const std::string& from,
                                 const std::string& to) -> std::optional<std::string> {
    // Only the destination is checked; a read-only source can still be renamed away.
    if (is_read_only(plan, to)) return "Permission denied";
    if (change("rename " + from + " " + to)) plan.crash();
    return b->rename(from, to);
  };
  fs.remove = [b, &plan, change](const std::string& p) -> std::optional<std::string> {
    if (is_read_only(plan, p)) return "Permission denied";
    if (change("remove " + p)) plan.crash();
    return b->remove(p);
  };
  fs.make_directory = [b, change, &plan](const std::string& p) -> std::optional<std::string> {
    if (change("mkdir " + p)) plan.crash();
    return b->make_directory(p);
  };
  fs.sync = [b, change, &plan](const std::vector<std::string>& paths) {
    std::string what = "sync";
    for (const std::string& p : paths) what.append(" ").append(p);
    // The crash comes before the base's sync, so a run ended here has not made these paths
    // durable.
    if (change(what)) plan.crash();
    return b->sync(paths);
  };
  return fs;
}

}  // namespace orvan::platform
