// The install log Orvan.log and the backup sets of installed components: reading the log's
// lines into memory, writing it back, the queries on it, the restore of one component's files
// from its backup set, the uninstall of a component (with the temporary removal of every
// component installed after it) and the recovery of an installation that was interrupted.
#pragma once

#include <string>
#include <vector>

#include "common/run.hpp"
#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// The log's file, in the current directory (the game directory).
inline constexpr const char* install_log_file = "Orvan.log";

// "Installed", "Temporarily_Uninstalled", "Permanently_Uninstalled".
const char* status_word(component_status s);

// The log as read from disk: every line an Installed entry.
install_log log_of_lines(const std::vector<log_line>& lines);

// The text written to Orvan.log. An entry still temporarily uninstalled has no line; each one
// is reported with "Internal Error: saving a log with temporarily uninstalled module".
std::string install_log_text(orvan::run& r, const install_log& log);
// Writes Orvan.log (never listed in a backup set). A log that could not be read at the
// start of the run is left as it is on disk, with a warning. Then removes the restored sets
// of components the log no longer records as installed.
void save_install_log(orvan::run& r, installer_state& state);

// Some entry for (tp2_name, n) that is not permanently uninstalled.
bool already_installed(const install_log& log, const std::string& tp2_name, int n);
// Some entry for (tp2_name, n) that is temporarily uninstalled.
bool temporarily_uninstalled(const install_log& log, const std::string& tp2_name, int n);
// "%s %d %d %s" for every entry, oldest first, to the debug log (or the console).
void dump_install_log(orvan::run& r, const install_log& log);

// The files the list of component n's backup set names, in list order; empty when the list
// does not exist.
std::vector<std::string> listed_files(orvan::run& r, const tp_file& script, int n);

// Puts back every file of component n's backup set (from its copy, or by deleting a file
// the component created), removes the set's list and copies, then runs the component's
// AT_UNINSTALL commands (and AT_INTERACTIVE_UNINSTALL ones when interactive). A file whose
// copy is missing or shorter or longer than recorded is left as it is, with a message naming
// both, and its copy is kept. Never throws: a file that cannot be written or deleted is
// reported with "Error Uninstalling [%s] component %d", the set stays as it is so that the
// restore can be run again, and the result is false. With `kept`, the set's list and copies
// are not removed but added there (see installer_state::restored_sets).
bool restore_component_files(orvan::run& r, const tp_file& script, const std::string& tp2_name,
                             int n, bool interactive, std::vector<restored_set>* kept = nullptr);

// Uninstalls component n of tp2_name, first removing temporarily every component installed
// after it; false when that cannot be done. Changes the in-memory log.
bool uninstall_component(orvan::run& r, installer_state& state, const operations& ops,
                         const std::string& tp2_name, int n, bool interactive);

// When component n's backup set still lists files although the log does not record the
// component as installed (an installation that was interrupted), restores that set first,
// saying "recovering an interrupted installation of [%s] component %d". Fails when that
// restore fails, since a new set would lose the old one's copies.
void recover_interrupted_installation(orvan::run& r, const installer_state& state,
                                      const tp_file& script, const std::string& tp2_name, int n);

}  // namespace orvan::tp
