#include "installer/tp_log.hpp"

#include <unordered_map>

#include "common/arch.hpp"
#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

namespace orvan::tp {

using util::log_and_print;
using util::log_or_print;

const char* status_word(component_status s) {
  switch (s) {
    case component_status::Installed:
      return "Installed";
    case component_status::Temporarily_Uninstalled:
      return "Temporarily_Uninstalled";
    case component_status::Permanently_Uninstalled:
      return "Permanently_Uninstalled";
  }
  return "?";
}

install_log log_of_lines(const std::vector<log_line>& lines) {
  install_log log;
  log.reserve(lines.size());
  for (const log_line& l : lines)
    log.push_back({l.tp2_name, static_cast<int>(l.language), static_cast<int>(l.component),
                   component_status::Installed});
  return log;
}

std::string install_log_text(orvan::run& r, const install_log& log) {
  std::string text =
      "// Log of Currently Installed Orvan Mods\n"
      "// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n";
  for (const log_entry& e : log) {
    const char* name = e.tp2_name.c_str();
    // The name is copied whole, so that a byte of it that ends a C string does not cut it
    // short; a name holding a tilde is written between double quotes, so the log reads back.
    const char* quote = e.tp2_name.find('~') == std::string::npos ? "~" : "\"";
    auto line = [&](const char* prefix) {
      text.append(prefix).append(quote).append(e.tp2_name).append(quote);
      text.append(util::format(" #%d #%d\n", e.language, e.component));
    };
    switch (e.status) {
      case component_status::Installed:
        line("");
        break;
      case component_status::Permanently_Uninstalled:
        line("// Recently Uninstalled: ");
        break;
      case component_status::Temporarily_Uninstalled:
        log_and_print(
            r, "Internal Error: saving a log with temporarily uninstalled module [%s] %d %d\n",
            name, e.language, e.component);
        break;
    }
  }
  return text;
}

namespace {

// Removes a restored set's list file, then its record of sizes and the copies used (the
// copies only after the list, so that a removal cut short leaves a set that can be restored
// again). Fails when the list stays.
void remove_restored_set(orvan::run& r, const std::string& list,
                         const std::vector<std::string>& copies) {
  if (auto err = r.files->remove(list); err && r.files->status(list, nullptr))
    throw failure("cannot delete [" + list + "]: " + *err);
  r.files->remove(util::copy_sizes_file(list));  // there may be none
  for (const std::string& copy : copies) r.files->remove(copy);
}

bool logged_installed(const install_log& log, const std::string& tp2_name, int n) {
  for (const log_entry& e : log)
    if (e.tp2_name == tp2_name && e.component == n && e.status == component_status::Installed)
      return true;
  return false;
}

}  // namespace

void save_install_log(orvan::run& r, installer_state& state) {
  std::string text = install_log_text(r, state.log);
  if (state.log_unreadable) {
    log_and_print(
        r,
        "WARNING: [%s] could not be read at the start of this run, so it is left as it was; "
        "the components installed or removed in this run are not recorded in it\n",
        install_log_file);
  } else {
    util::write_file_atomically(*r.files, install_log_file, platform::text_mode(text));
  }
  // The log no longer records these components; one installed again has a new set.
  std::vector<restored_set> sets = std::move(state.restored_sets);
  state.restored_sets.clear();
  for (const restored_set& s : sets) {
    if (logged_installed(state.log, s.tp2_name, s.component)) continue;
    try {
      remove_restored_set(r, s.list, s.copies);
    } catch (const std::exception& e) {
      log_and_print(r, "WARNING: %s\n", describe(e).c_str());
    }
  }
}

bool already_installed(const install_log& log, const std::string& tp2_name, int n) {
  for (const log_entry& e : log)
    if (e.tp2_name == tp2_name && e.component == n &&
        e.status != component_status::Permanently_Uninstalled)
      return true;
  return false;
}

bool temporarily_uninstalled(const install_log& log, const std::string& tp2_name, int n) {
  for (const log_entry& e : log)
    if (e.tp2_name == tp2_name && e.component == n &&
        e.status == component_status::Temporarily_Uninstalled)
      return true;
  return false;
}

void dump_install_log(orvan::run& r, const install_log& log) {
  // The listing comes before every component, so it is printed (and flushed) at once rather
  // than line by line: a mod of n components lists n * n lines.
  std::string text;
  for (const log_entry& e : log)
    text.append(e.tp2_name)
        .append(" ")
        .append(std::to_string(e.language))
        .append(" ")
        .append(std::to_string(e.component))
        .append(" ")
        .append(status_word(e.status))
        .append("\n");
  if (!text.empty()) log_or_print(r, "%s", text.c_str());
}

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

// The size of a file through the run's file system; 0 when it cannot be examined.
std::int64_t size_of(orvan::run& r, const std::string& path) {
  auto st = r.files->status(path, nullptr);
  return st ? st->size : 0;
}

void run_command(orvan::run& r, const std::string& command) {
  std::string c = arch::slash_to_backslash(arch::expand_view_command(command));
  r.shell->run(c);  // its exit status is ignored
}

}  // namespace

std::vector<std::string> listed_files(orvan::run& r, const tp_file& script, int n) {
  std::string list = util::backup_list_path(script.backup, n);
  if (size_of(r, list) <= 0) return {};
  return split_list(util::load_file(r, list));
}

namespace {

// An absolute path (from the root, a drive or a share), or one with a ".." part.
bool outside_game_directory(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  if (path.size() >= 2 && path[1] == ':') return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

using copy_sizes = std::unordered_map<std::string, std::int64_t>;

// The copy sizes recorded beside a list, by util::listed_name_key; nullopt when there is no record
// (the set was written by an earlier version). Lines that do not read as "SIZE NAME" are skipped.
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

}  // namespace

bool restore_component_files(orvan::run& r, const tp_file& script, const std::string& tp2_name,
                             int n, bool interactive, std::vector<restored_set>* kept) {
  try {
    std::string dir = util::backup_set_path(script.backup, n);
    std::string list = util::backup_list_path(script.backup, n);
    // An empty list (a component that wrote nothing) is read without the empty-file warning.
    // Without a list there is nothing to put back: its set was restored already (by a run
    // that ended before it could log that), or it was deleted.
    std::vector<std::string> names;
    auto list_status = r.files->status(list, nullptr);
    if (!list_status)
      log_and_print(r, "[%s] does not exist: no file of [%s] component %d is put back\n",
                    list.c_str(), tp2_name.c_str(), n);
    else if (list_status->size > 0)
      names = split_list(util::load_file(r, list));
    std::optional<copy_sizes> sizes = recorded_sizes(r, list);
    log_and_print(r, "Will uninstall %d files for [%s] component %d.\n",
                  static_cast<int>(names.size()), tp2_name.c_str(), n);
    std::vector<std::string> copies = util::backup_copy_names(names);
    std::vector<std::string> used_copies;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& file = names[i];
      // The installer writes inside the game directory; a list naming anything else has
      // been changed since, and restoring (or deleting) that file could destroy what is
      // not the game's.
      if (outside_game_directory(file)) {
        log_and_print(r, "WARNING: [%s] lies outside the game directory: it is left as it is\n",
                      file.c_str());
        continue;
      }
      std::string copy = dir + "/" + copies[i];
      auto copy_status = r.files->status(copy, nullptr);
      std::int64_t have = copy_status ? copy_status->size : 0;
      // Without a record, a file without a copy is one the component created.
      std::int64_t backed_up = have;
      if (sizes) {
        auto it = sizes->find(util::listed_name_key(file));
        if (it != sizes->end()) backed_up = it->second;
      }
      if (backed_up > 0 && have != backed_up) {
        // Deleting the file or restoring part of it would lose what was there before.
        if (!copy_status)
          log_and_print(r,
                        "ERROR: the backup copy [%s] of [%s] is missing: [%s] is left as it is\n",
                        copy.c_str(), file.c_str(), file.c_str());
        else
          log_and_print(r,
                        "ERROR: the backup copy [%s] of [%s] has %lld bytes where %lld were "
                        "backed up: [%s] is left as it is\n",
                        copy.c_str(), file.c_str(), static_cast<long long>(have),
                        static_cast<long long>(backed_up), file.c_str());
        continue;
      }
      if (backed_up > 0) {
        log_or_print(r, "  Restoring backed-up [%s]\n", copy.c_str());
        util::write_file_atomically(*r.files, file, util::load_file(r, copy));
        used_copies.push_back(copy);
      } else {
        log_or_print(r, "  Deleting [%s] (to restore original game condition)\n", file.c_str());
        // A file that is already gone is as the restore wants it; one that stays is not.
        if (auto err = r.files->remove(file); err && r.files->status(file, nullptr))
          throw failure(util::format("Unable to Unlink [%s]: %s", file.c_str(), err->c_str()));
      }
    }
    if (kept)
      kept->push_back({tp2_name, n, list, std::move(used_copies)});
    else
      remove_restored_set(r, list, used_copies);
    if (n >= 0 && static_cast<std::size_t>(n) < script.components.size()) {
      for (const tp_action& a : script.components[static_cast<std::size_t>(n)].comp_actions) {
        if (const auto* u = std::get_if<act_at_uninstall>(&a.node)) run_command(r, u->command);
        if (const auto* u = std::get_if<act_at_interactive_uninstall>(&a.node); u && interactive)
          run_command(r, u->command);
      }
    }
    log_and_print(r, "Uninstalled    %d files for [%s] component %d.\n",
                  static_cast<int>(names.size()), tp2_name.c_str(), n);
    return true;
  } catch (const std::exception& e) {
    log_and_print(r, "Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                  describe(e).c_str());
    return false;
  }
}

namespace {

const char* const too_old_message =
    "ERROR: This Mod is too old (or too new) to uninstall that component for you.\nUpgrade to "
    "the newest versions of this mod and that one and try again.\n";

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
  for (log_entry& e : log)
    if (e.tp2_name == tp2_name && e.component == n &&
        e.status == component_status::Temporarily_Uninstalled) {
      log_or_print(r, "uninstall: %s %d already temporarily uninstalled\n", tp2_name.c_str(), n);
      e.status = component_status::Permanently_Uninstalled;
      return true;
    }
  bool result = true;
  for (std::size_t i = log.size(); i-- > 0;) {
    log_entry& e = log[i];
    if (e.tp2_name == tp2_name && e.component == n) {
      switch (e.status) {
        case component_status::Installed:
          try {
            const tp_file& script = ops.parse_tp2_file(e.tp2_name);
            // A restore that failed leaves the component installed, as its files are.
            if (restore_component_files(r, script, tp2_name, n, interactive, &state.restored_sets))
              e.status = component_status::Permanently_Uninstalled;
            else
              result = false;
          } catch (const std::exception&) {
            log_and_print(r, "%s", too_old_message);
            result = false;
          }
          break;
        case component_status::Permanently_Uninstalled:
        case component_status::Temporarily_Uninstalled:  // handled above
          log_and_print(r, "Internal Error: mod component [%s] %d already uninstalled\n",
                        tp2_name.c_str(), n);
          break;
      }
      break;
    }
    if (e.status != component_status::Installed) continue;
    log_or_print(r, "We must temporarily uninstall [%s] component %d\n", e.tp2_name.c_str(),
                 e.component);
    bool restored = false;
    try {
      const tp_file& script = ops.parse_tp2_file(e.tp2_name);
      restored =
          restore_component_files(r, script, e.tp2_name, e.component, false, &state.restored_sets);
    } catch (const std::exception& ex) {
      log_and_print(r, "%s[%s]\n", too_old_message, describe(ex).c_str());
      result = false;
      break;
    }
    if (!restored) {
      result = false;
      break;
    }
    e.status = component_status::Temporarily_Uninstalled;
  }
  return result;
}

void recover_interrupted_installation(orvan::run& r, const installer_state& state,
                                      const tp_file& script, const std::string& tp2_name, int n) {
  if (already_installed(state.log, tp2_name, n)) return;
  // A set this run has put back already is not an interrupted installation.
  for (const restored_set& s : state.restored_sets)
    if (s.tp2_name == tp2_name && s.component == n) return;
  if (listed_files(r, script, n).empty()) return;
  log_and_print(r, "recovering an interrupted installation of [%s] component %d\n",
                tp2_name.c_str(), n);
  if (!restore_component_files(r, script, tp2_name, n, false))
    throw failure(
        util::format("the interrupted installation of [%s] component %d could not be undone",
                     tp2_name.c_str(), n));
}

}  // namespace orvan::tp
