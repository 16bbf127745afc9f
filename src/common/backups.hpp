// Writing game files with backups: the backup set of a run, the copy of a file's old
// contents before it is first overwritten, the numbered sets of the installer with their
// list files UNINSTALL.n and their records, and the names of backup copies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/platform.hpp"

namespace orvan {
struct run;
}

namespace orvan::util {

// The backup set of a run (r.backups): where copies of overwritten files go, the files
// handled in the current set, and, for a numbered set of the installer, its list file
// UNINSTALL.n (one line added per new file) and its record. Files are read, copied and
// written through the run's file system.
//
//   util::set_backup_dir(r, "mymod/backup", 3, "mymod.tp2");
//   platform::out_file f = util::open_for_writing(r, "override/X.ITM", true);
//   platform::write(f, bytes);
//   platform::close(f);                              // written beside, renamed over
//   util::sync_backup_set(r);                        // durable, for the installer's commit
struct backup_set {
  std::optional<std::string> dir;
  // By file_key: two names of one file are handled once.
  std::unordered_set<std::string> handled;
  // Upper-cased file name -> the copies given that name so far.
  std::unordered_map<std::string, int> name_counts;
  std::optional<std::string> list_path;    // UNINSTALL.n of the current numbered set
  std::optional<std::string> record_path;  // its record
  // The files of the current numbered set, as named when first written.
  std::vector<std::string> written;
  // Called with a file's name before it is first written in a numbered set; it stops the
  // write (and the component) by throwing.
  std::function<void(const std::string& name)> before_file;
};

// The record of a numbered set, beside its list (UNINSTALL.n.RECORD): a first line naming
// the set's owner (the TP2 file as it was given, and the component), then for each listed
// file, written before its line in the list, either "new NAME" (the component created it) or
// "copy SIZE COPY NAME" (it existed with SIZE bytes, 0 for an empty file, copied to COPY
// inside the set's directory). The restore deletes a file only when its record says "new".
struct set_record_entry {
  bool created = false;
  std::int64_t size = 0;
  std::string copy;  // relative to the set's directory
};
struct set_record {
  std::string owner;  // the TP2 name as given
  int component = 0;
  std::unordered_map<std::string, set_record_entry> files;  // by the name as listed
};
std::string backup_record_path(const std::string& directory, int n);
// The record of a set; nullopt when there is none (a set written by an earlier version) or
// its first line does not read. Entries after a damaged line are not read.
std::optional<set_record> read_set_record(const platform::file_system& fs, const std::string& path);

// The record of the copies' sizes of sets written by an earlier version, one line "SIZE NAME"
// per listed file, 0 for a file without a copy. Read, never written.
std::string copy_sizes_file(const std::string& list_path);
// The numbered set directory/n, and its list file directory/n/UNINSTALL.n.
std::string backup_set_path(const std::string& directory, int n);
std::string backup_list_path(const std::string& directory, int n);
// The key under which the copy sizes of an earlier version's set know a file: "/" as "\",
// upper-cased.
std::string listed_name_key(const std::string& name);
// The key under which a set knows a file: its on-disk spelling (upper-cased on Windows,
// whose file names ignore letter case), so that two files whose names differ only in letter
// case on a file system that tells them apart get a copy each.
std::string file_key(const platform::file_system& fs, const std::string& name);

// Copies the file's old contents into the backup directory (beside, then renamed), then, in
// a numbered set, records it and lists it; a copy and its lines are made durable before the
// file can be overwritten. A copy or a line that cannot be written fails, and the file is
// then neither listed nor handled. In a numbered set a name outside the game directory (the
// current one), or with a line end in it, fails before anything is written.
void backup_if_needed(run& r, const std::string& name);
// Backs the file up, then writes its new bytes atomically (write_file_atomically): a failure
// leaves the old file.
void write_backed_up(run& r, const std::string& name, std::string_view bytes);
// A file written whole when it is closed, after backing it up: its bytes go to a temporary
// file beside it that is renamed over it (write_file_atomically).
platform::out_file open_for_writing(run& r, const std::string& name, bool binary);
// Starts the numbered backup set directory/n of `owner`'s component n, with an empty list
// file UNINSTALL.n and its record. Fails, naming the set, when they cannot be written.
void set_backup_dir(run& r, const std::string& directory, int n, const std::string& owner = "");
// Makes durable every file written in the current numbered set, the directories they are
// in, and the set's list and record. Fails with the reason.
void sync_backup_set(run& r);
// Makes dir itself the backup directory, without a number or list file.
void set_plain_backup_dir(backup_set& b, const std::string& dir);
// Forgets the list of the current set and the backup directory.
void end_backup_set(backup_set& b);
// The backup copy names, relative to the set's directory, that an earlier version gave the
// files of a list in list order. The first file with a given file name keeps that name;
// later, different files with the same file name get their copy in a numbered
// sub-directory ("2/NAME", "3/NAME").
std::vector<std::string> backup_copy_names(const std::vector<std::string>& listed);

}  // namespace orvan::util
