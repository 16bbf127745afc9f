#include "installer/transaction.hpp"

#include <algorithm>
#include <optional>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "installer/journal.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_log.hpp"
#include "installer/uninstall.hpp"
#include "platform/platform.hpp"

namespace orvan::tp {

using util::log_and_print;

void check_interruption(installer_state& state) {
  if (int signal = platform::interruption()) {
    state.stopped_by = signal;
    state.stopped_in_component = true;
    throw failure("stopped by " + platform::signal_name(signal));
  }
}

namespace {

// Another logged component whose script has the same BACKUP directory and number, for a set
// without a record of its owner (written by an earlier version).
std::optional<std::string> other_owner(tp_env& env, int k) {
  for (const log_entry& e : env.state.log) {
    if (e.component != k || e.status == component_status::Permanently_Uninstalled ||
        same_tp2_name(e.tp2_name, env.tp2_name) || !env.ops.parse_tp2_file)
      continue;
    try {
      if (tp2_key(env.ops.parse_tp2_file(e.tp2_name).backup) == tp2_key(env.script.backup))
        return util::format("[%s] component %d", e.tp2_name.c_str(), k);
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

// The backup set of component k is about to be started anew. One that still lists files
// (a restored set lists none) is the set of an installation of it that never finished (put
// back first, so that the new set copies the files as they were before it), or another
// component's, which is never touched.
void prepare_set(tp_env& env, int k) {
  orvan::run& r = *env.game.run;
  installer_state& state = env.state;
  if (listed_files(r, env.script, k).empty()) return;
  std::string dir = util::backup_set_path(env.script.backup, k);
  std::optional<std::string> other;
  if (auto rec = util::read_set_record(*r.files, util::backup_record_path(env.script.backup, k))) {
    if (rec->component != k || !same_tp2_name(rec->owner, env.tp2_name))
      other = util::format("[%s] component %d", rec->owner.c_str(), rec->component);
    // A set of this version is put back by the recovery of the journal that names it. One
    // that nothing names (the journal was lost, or the log's line of an installed component)
    // has copies of files as they were at some earlier time, which putting back now could
    // make the originals for good.
    else if (std::none_of(state.journal.open.begin(), state.journal.open.end(),
                          [&](const open_installation& o) {
                            return o.component == k && same_tp2_name(o.tp2_name, env.tp2_name);
                          }))
      throw failure(util::format(
          "the backup set [%s] still holds the files of an installation of [%s] component %d "
          "that neither [%s] nor [%s] records: it is left as it is, and the component is not "
          "installed. If it is installed, its line is missing from [%s] (~%s~ #language "
          "#%d): put it back to uninstall it",
          dir.c_str(), env.tp2_name.c_str(), k, install_log_file, journal_file, install_log_file,
          env.tp2_name.c_str(), k));
  } else {
    other = other_owner(env, k);
  }
  if (other)
    throw failure(
        util::format("the backup set [%s] holds the files of %s: it is left as it is, "
                     "and [%s] component %d is not installed",
                     dir.c_str(), other->c_str(), env.tp2_name.c_str(), k));
  log_and_print(r, "recovering an interrupted installation of [%s] component %d\n",
                env.tp2_name.c_str(), k);
  if (!restore_component_files(r, env.script, env.tp2_name, k, false, &state.swept))
    throw failure(
        util::format("the interrupted installation of [%s] component %d could not be undone",
                     env.tp2_name.c_str(), k));
}

void reset_d(const operations& ops) {
  if (ops.reset_d) ops.reset_d();
}

}  // namespace

void install_transaction(tp_env& env, int k, const std::string& name) {
  orvan::run& r = *env.game.run;
  installer_state& state = env.state;
  // An installation that could not be put back left files changed that its set still holds
  // the copies of: another component installed now would take them for originals. (This
  // component's own set is put back first, below.)
  if (std::optional<std::string> why = unfinished_rollback(state, env.tp2_name, k))
    throw failure(*why);
  // The backup set is written into the game directory, as every other file of the run.
  if (util::leaves_directory(env.script.backup))
    throw failure(
        util::format("the BACKUP directory [%s] lies outside the game directory: "
                     "nothing is written there",
                     env.script.backup.c_str()));
  prepare_set(env, k);
  util::set_backup_dir(r, env.script.backup, k, env.tp2_name);
  try {
    journal_begin(r, state, env.tp2_name, env.language_number, k,
                  util::backup_set_path(env.script.backup, k));
  } catch (...) {
    util::end_backup_set(r.backups);
    throw;
  }
  // Each file is finished before the run stops for a signal.
  r.backups.before_file = [&state](const std::string&) { check_interruption(state); };
  // The record of the installation begun is on disk before the first original is replaced.
  r.backups.durable_with_first_copy = {journal_file};
  log_and_print(r, "\nInstalling [%s]\n", name.c_str());
  // New strings of a component that fails are not added to the string table, the entries
  // it changed are put back, and the commands it registered for the end of the run dropped.
  std::size_t strings_before = env.translations.added.size();
  std::vector<std::string> exit_commands_before = r.exit_commands;
  load::game& g = env.game;
  load::open_string_journal(g);
  try {
    for (const tp_action& a : env.script.components[static_cast<std::size_t>(k)].comp_actions) {
      check_interruption(state);
      process_action(env, a);
    }
    // The commit: the files on disk, then the record that says so.
    util::sync_backup_set(r);
    journal_installed(env, k);
  } catch (...) {
    log_and_print(r, "\nERROR Installing [%s], rolling back to previous state\n", name.c_str());
    reset_d(env.ops);
    util::end_backup_set(r.backups);
    if (restore_component_files(r, env.script, env.tp2_name, k, false, &state.swept)) {
      try {
        journal_failed(r, state, env.tp2_name, k);
        forget_set(r, util::backup_set_path(env.script.backup, k), k);
      } catch (const std::exception&) {
        // The journal still says the installation began: the next run finds nothing to undo.
      }
    } else {
      for (open_installation& o : state.journal.open)
        if (o.component == k && same_tp2_name(o.tp2_name, env.tp2_name)) o.not_put_back = true;
      log_and_print(r,
                    "ERROR: [%s] could not be rolled back: its files stay as it left them, with "
                    "their copies in its backup set, and nothing else is installed or removed in "
                    "this run; "
                    "the next installer run tries again to put them back\n",
                    name.c_str());
    }
    tra::drop_new_strings(env.translations, strings_before);
    load::undo_string_changes(g);
    r.exit_commands = std::move(exit_commands_before);
    dump_install_log(r, state.log);
    throw;
  }
  g.journal.reset();  // the changes stay
  // Files written after the component are not part of its set.
  util::end_backup_set(r.backups);
  state.log.push_back({env.tp2_name, env.language_number, k, component_status::Installed});
}

}  // namespace orvan::tp
