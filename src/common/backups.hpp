// Writing game files with backups: the backup set of a run, the copy of a file's old
// contents before it is first overwritten, the numbered sets of the installer with their
// list files UNINSTALL.n, and the names of backup copies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.hpp"

namespace orvan {
struct run;
}

namespace orvan::util {

// The backup set of a run (r.backups): where copies of overwritten files go, the files
// handled in the current set, and its list file UNINSTALL.n (one line added per new name). Files
// are read, copied and written through the run's file system.
//
//   util::set_backup_dir(r, "mymod/backup", 3);
//   platform::out_file f = util::open_for_writing(r, "override/X.ITM", true);
//   platform::write(f, bytes);
//   platform::close(f);                              // written beside, renamed over
struct backup_set {
  std::optional<std::string> dir;
  std::unordered_set<std::string> handled;  // by listed_name_key
  // Upper-cased file name -> how many listed files of the set had it so far.
  std::unordered_map<std::string, int> name_counts;
  std::optional<std::string> list_path;   // UNINSTALL.n of the current set
  std::optional<std::string> sizes_path;  // its record of the copies' sizes
};

// Beside each list file, a record of the size of each listed file's backup copy, one line
// "SIZE NAME" per file, written before the file's line in the list: 0 for a file without a
// copy (it did not exist or was empty). The restore tells by it a created file from one whose
// copy has gone missing or been cut short.
std::string copy_sizes_file(const std::string& list_path);
// The numbered set directory/n, and its list file directory/n/UNINSTALL.n.
std::string backup_set_path(const std::string& directory, int n);
std::string backup_list_path(const std::string& directory, int n);
// The key under which a set knows a file's name: "/" as "\", upper-cased.
std::string listed_name_key(const std::string& name);

// Copies the file's old contents into the backup directory (beside, then renamed), then
// records the copy's size and lists the file in the current set. A copy or a list that cannot be
// written fails, and the file is then neither listed nor handled.
void backup_if_needed(run& r, const std::string& name);
// Backs the file up, then writes its new bytes atomically (write_file_atomically): a failure
// leaves the old file.
void write_backed_up(run& r, const std::string& name, std::string_view bytes);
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

}  // namespace orvan::util
