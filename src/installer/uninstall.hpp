// Putting a component's files back from its backup set, and uninstalling a component (with
// the temporary removal of every component installed after it). Each removal is recorded
// in the installation journal before it starts and once it is complete, so that a run
// killed half-way is completed by the next one.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/run.hpp"
#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// The files the list of component n's backup set names, in list order; empty when the list
// does not exist.
std::vector<std::string> listed_files(orvan::run& r, const tp_file& script, int n);

// What a restore does when the set's list is missing.
enum class missing_list { fails, is_done };

// Restores whose sets are emptied together, once one sync has made durable everything they
// put back (a walk of removals before an uninstall costs two syncs, not one per component).
struct restore_batch {
  std::vector<std::string> touched;  // files put back, and their directories
  struct done_set {
    std::string dir;
    int component = 0;
    std::vector<std::string> copies;
  };
  std::vector<done_set> sets;
  // The removals whose files are all back: the journal says they are complete only once
  // those files are durable.
  struct done_removal {
    std::string tp2_name;
    int component = 0;
    bool temporary = false;
  };
  std::vector<done_removal> removals;
};
// Makes what the batch put back durable, then records its removals as complete in the
// journal and makes that durable, then empties its sets (remove_set) and removes their
// lists (forget_set). Fails when a sync or a record fails: the sets stay as they were, and
// a removal not yet recorded as complete is completed again by the next run.
void finish_restores(orvan::run& r, installer_state& state, restore_batch& batch);

// Puts back every file of the backup set `dir` of component n of tp2_name, newest first:
// from its copy, or by deleting a file its record says the component created. A file the
// set cannot put back (its copy missing or of the wrong size, not in the record, outside
// the game directory) is left as it is with a message naming it, and so is a missing list,
// a set whose record names another owner, or a write or a removal that fails: then the set
// is kept as it is, so that the restore can be run again, and the result is false (with
// "Error Uninstalling [%s] component %d"). Otherwise the restored files are made durable,
// the temporary files of killed runs in their directories are removed (once per directory
// with `swept`), and the set is emptied (remove_set): a component still logged with it has
// nothing more to put back; with `batch`, both are left to finish_restores. Never throws.
bool restore_set(orvan::run& r, const std::string& dir, int n, const std::string& tp2_name,
                 missing_list when_missing, std::set<std::string>* swept,
                 restore_batch* batch = nullptr);

// restore_set of component n's set of the script, then, when it succeeded, the component's
// AT_UNINSTALL commands (and AT_INTERACTIVE_UNINSTALL ones when interactive) and
// "Uninstalled    %d files for [%s] component %d.".
bool restore_component_files(orvan::run& r, const tp_file& script, const std::string& tp2_name,
                             int n, bool interactive, std::set<std::string>* swept = nullptr,
                             missing_list when_missing = missing_list::fails,
                             restore_batch* batch = nullptr);

// Empties the list of the set `dir` of component n, then removes its records and its copies
// (those its record names, and `copies`). Fails when the list cannot be emptied.
void remove_set(orvan::run& r, const std::string& dir, int n,
                const std::vector<std::string>& copies = {});
// Removes the emptied list of a restored set, once the journal records the component as
// removed (or rolled back); a list that still names files stays.
void forget_set(orvan::run& r, const std::string& dir, int n);

// Removes the temporary files (platform::is_temporary_name) that a run killed in the middle
// of a write left in the directory; each directory once with `swept`.
void sweep_temporaries(orvan::run& r, const std::string& dir, std::set<std::string>* swept);

// Uninstalls component n of tp2_name, first removing temporarily every component installed
// after it; false when that cannot be done (a component that cannot be put back stays
// installed, with its set), or while another installation of the run could not be put back
// (unfinished_rollback). Changes the in-memory log. Stops before the next temporary
// removal once the run is interrupted (platform::interruption).
bool uninstall_component(orvan::run& r, installer_state& state, const operations& ops,
                         const std::string& tp2_name, int n, bool interactive);

}  // namespace orvan::tp
