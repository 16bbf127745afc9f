#include "installer/uninstall.hpp"

#include <unordered_map>

#include "common/arch.hpp"
#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "installer/journal.hpp"
#include "installer/tp_log.hpp"
#include "platform/platform.hpp"

namespace orvan::tp {

using util::log_and_print;
using util::log_or_print;

namespace {

// The names of a list file, one per line. A last line without its line end was cut short
// while it was added (the program ended in the middle of that write): its file had not been
// written yet, and its partial name could name another file, so it is left out.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    if (end > start) names.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

void run_command(orvan::run& r, const std::string& command) {
  std::string c = arch::slash_to_backslash(arch::expand_view_command(command));
  r.shell->run(c);  // its exit status is ignored
}

using copy_sizes = std::unordered_map<std::string, std::int64_t>;

// The copy sizes an earlier version recorded beside a list, by util::listed_name_key;
// nullopt when there is no such record. Lines that do not read as "SIZE NAME" are skipped.
std::optional<copy_sizes> recorded_sizes(orvan::run& r, const std::string& list) {
  std::string path = util::copy_sizes_file(list);
  auto st = r.files->status(path, nullptr);
  if (!st) return std::nullopt;
  copy_sizes sizes;
  if (st->size <= 0) return sizes;
  for (const std::string& line : split_list(util::load_file(r, path))) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::optional<std::int64_t> size = util::parse_integer(line.substr(0, space));
    if (size && *size >= 0) sizes[util::listed_name_key(line.substr(space + 1))] = *size;
  }
  return sizes;
}

// How one listed file is put back: from a copy of `size` bytes, or by deleting it; or not
// at all, for the reason given.
struct way_back {
  bool remove = false;
  std::string copy;
  std::int64_t size = 0;
  std::optional<std::string> problem;
};

// For a set with a record: what the record says.
way_back by_record(const util::set_record& rec, const std::string& dir, const std::string& file,
                   const std::string& record_path) {
  way_back w;
  auto it = rec.files.find(file);
  if (it == rec.files.end()) {
    w.problem =
        "it is listed, but its record [" + record_path + "] does not say how to put it back";
  } else if (it->second.created) {
    w.remove = true;
  } else {
    w.copy = dir + "/" + it->second.copy;
    w.size = it->second.size;
  }
  return w;
}

// For a set of an earlier version: its copy by the file's name, and its size when recorded.
// Without a record of sizes, a file without a copy is one the component created.
way_back by_name(orvan::run& r, const std::optional<copy_sizes>& sizes, const std::string& copy,
                 const std::string& file) {
  way_back w;
  auto st = r.files->status(copy, nullptr);
  std::int64_t have = st ? st->size : 0;
  std::int64_t backed_up = have;
  if (sizes) {
    auto it = sizes->find(util::listed_name_key(file));
    if (it == sizes->end()) {
      w.problem = "it is listed, but the record of the copies' sizes does not name it";
      return w;
    }
    backed_up = it->second;
    if (backed_up == 0 && have > 0) {
      w.problem = "the record of the copies' sizes says it had no copy, but [" + copy + "] exists";
      return w;
    }
  }
  if (backed_up > 0) {
    w.copy = copy;
    w.size = backed_up;
  } else {
    w.remove = true;
  }
  return w;
}

}  // namespace

std::vector<std::string> listed_files(orvan::run& r, const tp_file& script, int n) {
  std::string list = util::backup_list_path(script.backup, n);
  auto st = r.files->status(list, nullptr);
  if (!st || st->size <= 0) return {};
  return split_list(util::load_file(r, list));
}

void remove_set(orvan::run& r, const std::string& dir, int n,
                const std::vector<std::string>& copies) {
  const platform::file_system& fs = *r.files;
  std::string list = util::format("%s/UNINSTALL.%d", dir.c_str(), n);
  std::string record = list + ".RECORD";
  std::vector<std::string> all = copies;
  if (auto rec = util::read_set_record(fs, record))
    for (const auto& [name, e] : rec->files)
      if (!e.created) all.push_back(dir + "/" + e.copy);
  // Emptied first: from then on the set puts back nothing, whatever remains of it.
  if (fs.status(list, nullptr)) util::write_file_atomically(fs, list, "");
  fs.remove(record);                       // there may be none
  fs.remove(util::copy_sizes_file(list));  // an earlier version's
  for (const std::string& copy : all) fs.remove(copy);
}

void forget_set(orvan::run& r, const std::string& dir, int n) {
  std::string list = util::format("%s/UNINSTALL.%d", dir.c_str(), n);
  auto st = r.files->status(list, nullptr);
  if (st && st->size == 0) r.files->remove(list);
}

void sweep_temporaries(orvan::run& r, const std::string& dir, std::set<std::string>* swept) {
  if (swept && !swept->insert(dir).second) return;
  auto names = r.files->list(dir, nullptr);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!platform::is_temporary_name(name)) continue;
    std::string path = dir == "." ? name : dir + "/" + name;
    log_or_print(r, "Removing [%s], left by a run that was interrupted\n", path.c_str());
    r.files->remove(path);
  }
}

void finish_restores(orvan::run& r, installer_state& state, restore_batch& batch) {
  if (batch.sets.empty() && batch.removals.empty()) return;
  // The files put back reach the disk before the records that the removals are complete:
  // a record that did and files that did not would have the next run empty the sets that
  // still hold the originals. (The records of the removals' start go with them.)
  batch.touched.push_back(journal_file);
  if (auto why = r.files->sync(batch.touched))
    throw failure("cannot make the files put back durable: " + *why);
  if (!batch.removals.empty()) {
    for (const restore_batch::done_removal& d : batch.removals)
      journal_removed(r, state, d.tp2_name, d.component, d.temporary);
    if (auto why = r.files->sync({journal_file}))
      throw failure(util::format("cannot make [%s] durable: %s", journal_file, why->c_str()));
  }
  for (const restore_batch::done_set& s : batch.sets) {
    remove_set(r, s.dir, s.component, s.copies);
    forget_set(r, s.dir, s.component);
  }
  batch = restore_batch{};
}

bool restore_set(orvan::run& r, const std::string& dir, int n, const std::string& tp2_name,
                 missing_list when_missing, std::set<std::string>* swept, restore_batch* batch) {
  const platform::file_system& fs = *r.files;
  std::string list = util::format("%s/UNINSTALL.%d", dir.c_str(), n);
  try {
    auto list_status = fs.status(list, nullptr);
    if (!list_status) {
      if (when_missing == missing_list::is_done) return true;
      throw failure("the list [" + list +
                    "] of its backup set is missing, so none of its files "
                    "can be put back; the component stays installed");
    }
    std::vector<std::string> names;
    // An empty list (a component that wrote nothing) is read without the empty-file warning.
    if (list_status->size > 0) names = split_list(util::load_file(r, list));
    std::string record_path = list + ".RECORD";
    std::optional<util::set_record> record = util::read_set_record(fs, record_path);
    // Only sets of an earlier version have no record: one that is there but does not read
    // is damaged, and taking the set for an earlier version's would delete every file whose
    // copy is not where that version kept it.
    if (!record && fs.status(record_path, nullptr))
      throw failure("its record [" + record_path +
                    "] does not read, so none of its files can be put back; it is left as it is");
    if (record && !(record->component == n && same_tp2_name(record->owner, tp2_name)))
      throw failure(
          util::format("the backup set [%s] belongs to [%s] component %d, not to [%s] "
                       "component %d: it is left as it is",
                       dir.c_str(), record->owner.c_str(), record->component, tp2_name.c_str(), n));
    std::optional<copy_sizes> sizes;
    std::vector<std::string> old_copies;
    if (!record) {
      sizes = recorded_sizes(r, list);
      old_copies = util::backup_copy_names(names);
    }
    log_and_print(r, "Will uninstall %d files for [%s] component %d.\n",
                  static_cast<int>(names.size()), tp2_name.c_str(), n);
    int problems = 0;
    std::vector<std::string> used_copies;
    std::vector<std::string> touched;
    std::set<std::string> dirs = {dir};
    // Newest first: should a file be listed twice (two names of one file), the copy taken
    // before the first write is the one that stays.
    for (std::size_t i = names.size(); i-- > 0;) {
      const std::string& file = names[i];
      // The installer writes inside the game directory; a list naming anything else has
      // been changed since, and restoring (or deleting) that file could destroy what is
      // not the game's.
      way_back w;
      if (util::leaves_directory(file))
        w.problem = "it lies outside the game directory";
      else if (record)
        w = by_record(*record, dir, file, record_path);
      else
        w = by_name(r, sizes, dir + "/" + old_copies[i], file);
      if (!w.problem && !w.remove) {
        auto copy_status = fs.status(w.copy, nullptr);
        if (!copy_status)
          w.problem = "its backup copy [" + w.copy + "] is missing";
        else if (copy_status->size != w.size)
          w.problem = util::format("its backup copy [%s] has %lld bytes where %lld were backed up",
                                   w.copy.c_str(), static_cast<long long>(copy_status->size),
                                   static_cast<long long>(w.size));
      }
      if (w.problem) {
        log_and_print(r, "ERROR: [%s] cannot be put back: %s; it is left as it is\n", file.c_str(),
                      w.problem->c_str());
        ++problems;
        continue;
      }
      dirs.insert(util::containing_directory(file));
      touched.push_back(file);
      if (!w.remove) {
        log_or_print(r, "  Restoring backed-up [%s]\n", w.copy.c_str());
        std::string bytes = w.size > 0 ? util::load_file(r, w.copy) : fs.read(w.copy);
        util::write_file_atomically(fs, file, bytes);
        used_copies.push_back(w.copy);
      } else {
        log_or_print(r, "  Deleting [%s] (to restore original game condition)\n", file.c_str());
        // A file that is already gone is as the restore wants it; one that stays is not.
        if (auto err = fs.remove(file); err && fs.status(file, nullptr))
          throw failure(util::format("Unable to Unlink [%s]: %s", file.c_str(), err->c_str()));
      }
    }
    if (problems > 0)
      throw failure(
          util::format("%d of its %d files could not be put back; the component stays "
                       "installed, with its backup set [%s] as it is",
                       problems, static_cast<int>(names.size()), dir.c_str()));
    for (const std::string& d : dirs) sweep_temporaries(r, d, swept);
    // What was put back is on disk before the set that could put it back again goes.
    touched.insert(touched.end(), dirs.begin(), dirs.end());
    if (batch) {
      batch->touched.insert(batch->touched.end(), touched.begin(), touched.end());
      batch->sets.push_back({dir, n, std::move(used_copies)});
      return true;
    }
    if (auto why = fs.sync(touched))
      throw failure("cannot make the files put back durable: " + *why);
    remove_set(r, dir, n, used_copies);
    return true;
  } catch (const std::exception& e) {
    log_and_print(r, "Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                  describe(e).c_str());
    return false;
  }
}

bool restore_component_files(orvan::run& r, const tp_file& script, const std::string& tp2_name,
                             int n, bool interactive, std::set<std::string>* swept,
                             missing_list when_missing, restore_batch* batch) {
  std::string dir = util::backup_set_path(script.backup, n);
  std::size_t listed = listed_files(r, script, n).size();
  if (!restore_set(r, dir, n, tp2_name, when_missing, swept, batch)) return false;
  if (n >= 0 && static_cast<std::size_t>(n) < script.components.size()) {
    for (const tp_action& a : script.components[static_cast<std::size_t>(n)].comp_actions) {
      if (const auto* u = std::get_if<act_at_uninstall>(&a.node)) run_command(r, u->command);
      if (const auto* u = std::get_if<act_at_interactive_uninstall>(&a.node); u && interactive)
        run_command(r, u->command);
    }
  }
  log_and_print(r, "Uninstalled    %d files for [%s] component %d.\n", static_cast<int>(listed),
                tp2_name.c_str(), n);
  return true;
}

namespace {

const char* const too_old_message =
    "ERROR: This Mod is too old (or too new) to uninstall that component for you.\nUpgrade to "
    "the newest versions of this mod and that one and try again.\n";

// Puts back the files of one logged component, recorded in the journal before it starts
// and, with the batch, once what it put back is durable: true when they are all back (the
// entry then has `status`). Its set is emptied with the batch.
bool remove_entry(orvan::run& r, installer_state& state, const tp_file& script, log_entry& e,
                  bool interactive, component_status status, restore_batch& batch) {
  bool temporary = status == component_status::Temporarily_Uninstalled;
  journal_removing(r, state, e.tp2_name, e.component,
                   util::backup_set_path(script.backup, e.component), temporary);
  if (!restore_component_files(r, script, e.tp2_name, e.component, interactive, &state.swept,
                               missing_list::fails, &batch)) {
    journal_kept(r, state, e.tp2_name, e.component);
    return false;
  }
  batch.removals.push_back({e.tp2_name, e.component, temporary});
  e.status = status;
  return true;
}

// Finishes the batch however the walk ends; a sync that fails leaves the sets for the
// journal's recovery to empty.
struct batch_scope {
  orvan::run& r;
  installer_state& state;
  restore_batch batch;
  ~batch_scope() {
    try {
      finish_restores(r, state, batch);
    } catch (const std::exception& e) {
      log_and_print(r, "WARNING: %s\n", describe(e).c_str());
    }
  }
};

}  // namespace

bool uninstall_component(orvan::run& r, installer_state& state, const operations& ops,
                         const std::string& tp2_name, int n, bool interactive) {
  log_or_print(r, "uninstall: %s %d\n", tp2_name.c_str(), n);
  install_log& log = state.log;
  if (!already_installed(log, tp2_name, n)) {
    log_and_print(r, "Internal Error: trying to uninstall non-installed mod component [%s] %d\n",
                  tp2_name.c_str(), n);
    return false;
  }
  // Files put back now would make the copies of an installation that could not be put back
  // stale: once the next run had put those back, what this removal restored would be lost.
  if (std::optional<std::string> why = unfinished_rollback(state, tp2_name, n)) {
    log_and_print(r, "ERROR: %s\n", why->c_str());
    return false;
  }
  for (log_entry& e : log)
    if (e.component == n && e.status == component_status::Temporarily_Uninstalled &&
        same_tp2_name(e.tp2_name, tp2_name)) {
      log_or_print(r, "uninstall: %s %d already temporarily uninstalled\n", tp2_name.c_str(), n);
      journal_removed(r, state, e.tp2_name, n, false);
      e.status = component_status::Permanently_Uninstalled;
      return true;
    }
  bool result = true;
  batch_scope done{r, state, {}};
  for (std::size_t i = log.size(); i-- > 0;) {
    log_entry& e = log[i];
    if (e.component == n && same_tp2_name(e.tp2_name, tp2_name)) {
      switch (e.status) {
        case component_status::Installed: {
          const tp_file* script = nullptr;
          try {
            script = &ops.parse_tp2_file(e.tp2_name);
          } catch (const std::exception&) {
            log_and_print(r, "%s", too_old_message);
            result = false;
            break;
          }
          // A restore that failed leaves the component installed, as its files are.
          if (!remove_entry(r, state, *script, e, interactive,
                            component_status::Permanently_Uninstalled, done.batch))
            result = false;
          break;
        }
        case component_status::Permanently_Uninstalled:
        case component_status::Temporarily_Uninstalled:  // handled above
          log_and_print(r, "Internal Error: mod component [%s] %d already uninstalled\n",
                        tp2_name.c_str(), n);
          break;
      }
      break;
    }
    if (e.status != component_status::Installed) continue;
    // Stopped by a signal: the components removed so far are recorded as removed for the
    // time being, and installed again by the next run.
    if (int signal = platform::interruption()) {
      state.stopped_by = signal;
      log_and_print(r, "Stopped by %s before removing [%s] component %d for the time being\n",
                    platform::signal_name(signal).c_str(), e.tp2_name.c_str(), e.component);
      result = false;
      break;
    }
    log_or_print(r, "We must temporarily uninstall [%s] component %d\n", e.tp2_name.c_str(),
                 e.component);
    const tp_file* script = nullptr;
    try {
      script = &ops.parse_tp2_file(e.tp2_name);
    } catch (const std::exception& ex) {
      log_and_print(r, "%s[%s]\n", too_old_message, describe(ex).c_str());
      result = false;
      break;
    }
    if (!remove_entry(r, state, *script, e, false, component_status::Temporarily_Uninstalled,
                      done.batch)) {
      result = false;
      break;
    }
  }
  return result;
}

}  // namespace orvan::tp
