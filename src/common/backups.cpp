#include "common/backups.hpp"

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/records.hpp"
#include "common/run.hpp"
#include "common/text.hpp"

namespace orvan::util {

namespace {

constexpr std::string_view record_header = "orvan backup set 1";

std::string copy_name_for(const std::string& base, int ordinal) {
  if (ordinal <= 1) return base;
  return std::to_string(ordinal) + "/" + base;
}

// Names a copy may not have at the top of the set's directory: its own records
// (UNINSTALL.n and the files beside it) and the numbered sub-directories of other copies.
bool reserved_copy_name(const std::string& upper_base) {
  if (upper_base.starts_with("UNINSTALL.")) return true;
  return !upper_base.empty() && upper_base.find_first_not_of("0123456789") == std::string::npos;
}

std::string directory_part(const std::string& path) {
  path_parts p = split_path(path);
  return p.has_directory && !p.directory.empty() ? std::string(p.directory) : std::string(".");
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

std::string backup_record_path(const std::string& directory, int n) {
  return backup_list_path(directory, n) + ".RECORD";
}

std::string listed_name_key(const std::string& name) {
  return upper(replace_all_chars(name, '/', '\\'));
}

std::string file_key(const platform::file_system& fs, const std::string& name) {
  std::string spelt = fs.spelling ? fs.spelling(name) : replace_all_chars(name, '\\', '/');
  return platform::windows ? upper(spelt) : spelt;
}

std::optional<set_record> read_set_record(const platform::file_system& fs,
                                          const std::string& path) {
  if (!fs.status(path, nullptr)) return std::nullopt;
  std::string text = fs.read(path);
  record_reader in{text};
  if (!text.starts_with(record_header)) return std::nullopt;
  in.pos = record_header.size();
  if (!in.end()) return std::nullopt;
  set_record rec;
  auto owner = in.keyword();
  std::optional<std::string_view> name;
  std::optional<std::int64_t> component;
  if (!owner || *owner != "owner" || !(name = in.field_text()) || !(component = in.number()) ||
      !in.end())
    return std::nullopt;
  rec.owner = std::string(*name);
  rec.component = static_cast<int>(*component);
  while (!in.at_end()) {
    auto kind = in.keyword();
    if (!kind) break;
    set_record_entry e;
    std::optional<std::string_view> listed;
    if (*kind == "new") {
      e.created = true;
      if (!(listed = in.field_text())) break;
    } else if (*kind == "copy") {
      auto size = in.number();
      auto copy = in.field_text();
      if (!size || *size < 0 || !copy || !(listed = in.field_text())) break;
      e.size = *size;
      e.copy = std::string(*copy);
    } else {
      break;
    }
    if (!in.end()) break;
    rec.files[std::string(*listed)] = std::move(e);
  }
  return rec;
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
  std::string key = file_key(fs, name);
  if (b.handled.count(key)) return;
  bool numbered = b.list_path.has_value();
  if (numbered) {
    if (b.before_file) b.before_file(name);
    if (leaves_directory(name))
      throw failure(
          format("[%s] lies outside the game directory: nothing is written there", name.c_str()));
    if (name.find_first_of("\r\n") != std::string::npos)
      throw failure(format("[%s] has a line end in its name: it cannot be listed for the uninstall",
                           name.c_str()));
  }
  std::string base = file_name_part(name);
  std::string upper_base = upper(base);
  std::string line;  // of the record
  auto st = fs.status(name, nullptr);
  std::vector<std::string> durable;  // what must be on disk before the file is overwritten
  // The copy is complete before the file is listed: an uninstall deletes a listed file
  // that its record says the component created, and puts back the copy of any other.
  if (b.dir && st && (numbered || st->size > 0)) {
    int ordinal = b.name_counts[upper_base] + 1;
    if (ordinal == 1 && numbered && reserved_copy_name(upper_base)) ordinal = 2;
    std::string rel = copy_name_for(base, ordinal);
    if (ordinal > 1) fs.make_directory(*b.dir + "/" + std::to_string(ordinal));
    std::string bytes = st->size > 0 ? load_file(r, name) : fs.read(name);
    std::string path = *b.dir + "/" + rel;
    write_file_atomically(fs, path, bytes);
    b.name_counts[upper_base] = ordinal;
    log_or_print(r, "[%s] backed up to [%s]\n", name.c_str(), path.c_str());
    line = "copy";
    append_number(line, static_cast<std::int64_t>(bytes.size()));
    append_text(line, rel);
    durable = {path, directory_part(path)};
  } else {
    line = "new";
  }
  // One line added to each in one write: a line cut short by a crash does not read back,
  // and its file had not been written yet.
  if (numbered) {
    append_text(line, name);
    line += '\n';
    if (b.record_path) fs.append(*b.record_path, line);
    fs.append(*b.list_path, name + "\n");
    if (!durable.empty()) {
      durable.push_back(*b.record_path);
      durable.push_back(*b.list_path);
      if (auto why = fs.sync(durable))
        throw failure("cannot make the backup of [" + name + "] durable: " + *why);
    }
    b.written.push_back(name);
  }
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

void set_backup_dir(run& r, const std::string& directory, int n, const std::string& owner) {
  backup_set& b = r.backups;
  std::string dir = backup_set_path(directory, n);
  end_backup_set(b);
  b.handled.clear();
  b.name_counts.clear();
  b.written.clear();
  std::string list = backup_list_path(directory, n);
  std::string record = backup_record_path(directory, n);
  try {
    r.files->make_directory(dir);  // it may exist already
    if (!is_directory(*r.files, dir))
      throw failure("[" + dir + "] is not a directory that can be made");
    // The list is emptied first, so that an earlier set's lines are never read with the new
    // record, which is written before the first line is added.
    write_file_atomically(*r.files, list, "");
    r.files->remove(copy_sizes_file(list));  // an earlier version's, if any
    std::string header(record_header);
    header += "\nowner";
    append_text(header, owner);
    append_number(header, n);
    header += '\n';
    write_file_atomically(*r.files, record, header);
  } catch (const std::exception& e) {
    throw failure(
        format("cannot start the backup set [%s], so nothing of component %d is "
               "written: %s",
               dir.c_str(), n, describe(e).c_str()));
  }
  b.dir = dir;
  b.record_path = record;
  b.list_path = list;
}

void sync_backup_set(run& r) {
  backup_set& b = r.backups;
  std::vector<std::string> paths;
  std::unordered_set<std::string> dirs;
  paths.reserve(b.written.size() + 8);
  for (const std::string& f : b.written) {
    paths.push_back(f);
    dirs.insert(directory_part(f));
  }
  if (b.dir) dirs.insert(*b.dir);
  for (const std::string& d : dirs) paths.push_back(d);
  if (b.record_path) paths.push_back(*b.record_path);
  if (b.list_path) paths.push_back(*b.list_path);
  if (auto why = r.files->sync(paths))
    throw failure("cannot make the files written durable: " + *why);
}

void set_plain_backup_dir(backup_set& b, const std::string& dir) {
  b.dir = dir;
}

void end_backup_set(backup_set& b) {
  b.list_path.reset();
  b.record_path.reset();
  b.dir.reset();
  b.before_file = nullptr;
}

}  // namespace orvan::util
