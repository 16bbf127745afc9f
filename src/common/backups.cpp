#include "common/backups.hpp"

#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/run.hpp"
#include "common/text.hpp"

namespace orvan::util {

namespace {

std::string copy_name_for(const std::string& base, int ordinal) {
  if (ordinal <= 1) return base;
  return std::to_string(ordinal) + "/" + base;
}

}  // namespace

std::string copy_sizes_file(const std::string& list_path) {
  return list_path + ".SIZES";
}

std::string backup_set_path(const std::string& directory, int n) {
  return directory + "/" + std::to_string(n);
}

std::string backup_list_path(const std::string& directory, int n) {
  return format("%s/UNINSTALL.%d", backup_set_path(directory, n).c_str(), n);
}

std::string listed_name_key(const std::string& name) {
  return upper(replace_all_chars(name, '/', '\\'));
}

std::vector<std::string> backup_copy_names(const std::vector<std::string>& listed) {
  std::unordered_map<std::string, int> counts;
  std::unordered_set<std::string> seen;
  std::vector<std::string> names;
  names.reserve(listed.size());
  for (const auto& f : listed) {
    std::string base = file_name_part(f);
    std::string key = listed_name_key(f);
    // A list names each file once; should it repeat one, the repeat shares the copy.
    int ordinal = seen.insert(key).second ? ++counts[upper(base)] : counts[upper(base)];
    names.push_back(copy_name_for(base, ordinal));
  }
  return names;
}

void backup_if_needed(run& r, const std::string& name) {
  backup_set& b = r.backups;
  const platform::file_system& fs = *r.files;
  std::string key = listed_name_key(name);
  if (b.handled.count(key)) return;
  std::string base = file_name_part(name);
  int ordinal = b.name_counts[upper(base)] + 1;
  // The copy is complete before the file is listed: an uninstall takes a listed file
  // without a copy for a new one and deletes it.
  auto st = fs.status(name, nullptr);
  std::size_t copied = 0;
  if (b.dir && st && st->size > 0) {
    std::string bytes = load_file(r, name);
    std::string rel = copy_name_for(base, ordinal);
    if (ordinal > 1) fs.make_directory(*b.dir + "/" + std::to_string(ordinal));
    std::string path = *b.dir + "/" + rel;
    write_file_atomically(fs, path, bytes);
    copied = bytes.size();
    log_or_print(r, "[%s] backed up to [%s]\n", name.c_str(), path.c_str());
  } else if (b.dir) {
    // A file without contents has no copy, and none of an earlier set may stay in its place:
    // a restore would take it for this file's.
    std::string path = *b.dir + "/" + copy_name_for(base, ordinal);
    if (fs.status(path, nullptr)) fs.remove(path);
  }
  // One line added in one write: the list grows with the set, and a line cut short by a
  // crash has no line end, which the restore leaves unread (its file was not yet written).
  if (b.list_path) {
    std::string line = name;
    line += '\n';
    if (b.sizes_path) fs.append(*b.sizes_path, std::to_string(copied) + " " + line);
    fs.append(*b.list_path, line);
  }
  b.name_counts[upper(base)] = ordinal;
  b.handled.insert(key);
}

void write_backed_up(run& r, const std::string& name, std::string_view bytes) {
  backup_if_needed(r, name);
  write_file_atomically(*r.files, name, bytes);
}

platform::out_file open_for_writing(run& r, const std::string& name, bool binary) {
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
  // Text mode gives the system's line ends (CR LF on Windows).
  f.commit = [fs, name, binary](std::string_view bytes) {
    write_file_atomically(*fs, name, binary ? std::string(bytes) : platform::text_mode(bytes));
  };
  return f;
}

void set_backup_dir(run& r, const std::string& directory, int n) {
  backup_set& b = r.backups;
  std::string dir = backup_set_path(directory, n);
  b.dir = dir;
  r.files->make_directory(dir);  // it may exist already
  b.handled.clear();
  b.name_counts.clear();
  b.list_path.reset();
  b.sizes_path.reset();
  std::string list = backup_list_path(directory, n);
  try {
    // The record first: a list without one is read as the lists of earlier versions are.
    write_file_atomically(*r.files, copy_sizes_file(list), "");
    b.sizes_path = copy_sizes_file(list);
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
  b.sizes_path.reset();
  b.dir.reset();
}

}  // namespace orvan::util
