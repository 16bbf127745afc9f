// The file operations the program's writers go through, as a plain struct of functions so
// that tests can swap them: the real file system (disk(), the functions of platform.hpp
// with their case-insensitive resolution) or one in memory with injected faults.
//
//   const platform::file_system& fs = platform::disk();
//   fs.write(path, bytes);                      // fails with the reason; a part may remain
//   platform::memory_fs mem;                    // in tests
//   mem.fail_write_after = 10;                  // "No space left on device" after 10 bytes
//   platform::file_system faulty = platform::in_memory(mem);
//   platform::fault_plan plan;                 // over the disk, in tests of whole runs:
//   plan.crash_at = 12;                         // the process ends at the 12th change
//   platform::file_system crashing = platform::with_faults(platform::disk(), plan);
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace orvan::platform {

struct file_system {
  // nullopt (with the reason in *error when given) when the path cannot be examined.
  std::function<std::optional<file_status>(const std::string& path, std::string* error)> status;
  // The whole file; fails with the reason.
  std::function<std::string(const std::string& path)> read;
  // The names in a directory in the system's order, "." and ".." included.
  std::function<std::optional<std::vector<std::string>>(const std::string& dir, std::string* error)>
      list;
  // Creates or truncates the file and writes every byte, then flushes and closes it; fails
  // with the file's name and the reason, possibly after writing a part.
  std::function<void(const std::string& path, std::string_view bytes)> write;
  // Each returns the reason on failure.
  std::function<std::optional<std::string>(const std::string& from, const std::string& to)> rename;
  std::function<std::optional<std::string>(const std::string& path)> remove;
  std::function<std::optional<std::string>(const std::string& path)> make_directory;
  // A new empty file beside `target` (in its directory, exclusively created, private to
  // the owner); returns its path or fails with the reason.
  std::function<std::string(const std::string& target)> temporary_beside;
  // Adds the bytes at the end of the file (created when missing) in one write, then flushes
  // and closes it; fails with the file's name and the reason, possibly after a part.
  std::function<void(const std::string& path, std::string_view bytes)> append;
  // Makes what was written to the files, and the entries of the directories among the paths,
  // durable (platform::sync_paths); returns the reason on failure.
  std::function<std::optional<std::string>(const std::vector<std::string>& paths)> sync;
  // Takes the exclusive lock of a file (platform::try_lock_file) without waiting; the handle
  // holds it until it is dropped. nullptr when another holder has it (*busy set) or it cannot
  // be taken (the reason in *error).
  std::function<std::shared_ptr<void>(const std::string& path, bool* busy, std::string* error)>
      lock;
  // The path a write of `path` changes, spelt as on disk (platform::resolve_for_write): two
  // names are one file when their spellings are equal.
  std::function<std::string(const std::string& path)> spelling;
};

// The real file system.
const file_system& disk();

// A file system in memory. Paths are used as given ("/" separated, no resolution).
struct memory_fs {
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::set<std::string> read_only;  // writes, removals and renames onto them fail
  // Faults: every write stops after this many bytes with "No space left on device".
  std::optional<std::size_t> fail_write_after;
  // Every write stores its bytes but then fails to close with "Input/output error".
  bool fail_close = false;
  int temporaries = 0;                           // names handed out so far
  std::set<std::string> locked;                  // the locks held
  std::vector<std::vector<std::string>> synced;  // every sync, in order
};
file_system in_memory(memory_fs& m);

// Faults laid over another file system (the disk, in tests of whole runs).
struct fault_plan {
  // The process ends at once, as a killed one does, at this change (counted from 1; 0 for
  // never): a write or an append (which first stores half its bytes), a sync, a rename, a
  // removal or a directory made (which are not done). `crash` ends it.
  std::size_t crash_at = 0;
  std::size_t changes = 0;  // the changes so far
  std::function<void()> crash = [] { std::_Exit(137); };
  // When given, every change is recorded in order: "write P", "append P", "sync P Q ...",
  // "rename P Q", "remove P", "mkdir P".
  std::vector<std::string>* trace = nullptr;
  // From this write or append on (counted from 1; 0 for never), each one stores only half
  // its bytes and fails with "No space left on device", as on a disk that has filled up.
  std::size_t full_from_write = 0;
  std::size_t writes = 0;  // the writes and appends so far
  // Paths, compared without regard to case or to the direction of slashes, that cannot be
  // changed: writing or appending to them, renaming onto them and removing them fail with
  // "Permission denied".
  std::set<std::string> read_only;
};
// `base` and `plan` must outlive the result.
file_system with_faults(const file_system& base, fault_plan& plan);

}  // namespace orvan::platform
