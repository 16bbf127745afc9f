// What the installer's actions work with: the operations the command-line driver supplies
// (TP2, TRA, D and BAF parsing and compiling), the state of one installer run (the install
// log, the end-of-run messages, the random generator of COPY_RANDOM, the answer-all
// settings), and the environment of the TP2 file being installed (the game, the script, the
// chosen language, whether this is the interactive pass, the component being installed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "installer/tp_ast.hpp"
#include "script/bcs.hpp"

namespace orvan::tp {

// The operations of the command-line driver. Each may be empty where the driver has none
// (a module not built into this program, or a test); an action that needs an empty one fails
// with a message naming it.
struct operations {
  // Reads and parses a TP2 file (file name as given to the program). The script stays valid
  // for the whole installation, so a file is parsed once however many of its components an
  // uninstall removes and installs again.
  std::function<const tp_file&(const std::string& file)> parse_tp2_file;
  // Loads one TRA file into the top translation table.
  std::function<void(const std::string& file)> load_tra_file;
  // Parses a D file and queues its actions for the dialogue compiler.
  std::function<void(const std::string& file)> parse_d_file;
  // Compiles a BAF file into a BCS in "override/" (the game is the driver's).
  std::function<void(const std::string& file)> compile_baf_to_override;
  // Parses a script text, as BAF when the upper-case extension of the name is "BAF",
  // otherwise as BCS.
  std::function<bcs::script(const std::string& name, const std::string& text)> parse_script_text;
  // Compiles the queued D actions and saves the dialogues into the directory.
  std::function<void(load::game& game, const std::string& directory)> process_d_files;
  // Empties the dialogue compiler's pending state (queued actions, tables being built).
  std::function<void()> reset_d;
  // Writes the string tables with the strings the components added or changed, before the
  // install log records them; absent when the run writes no string table.
  std::function<void()> save_string_tables;
};

// ---- the install log in memory ----

enum class component_status { Installed, Temporarily_Uninstalled, Permanently_Uninstalled };

struct log_entry {
  std::string tp2_name;  // as given; matched by same_tp2_name
  int language = 0;      // index of the LANGUAGE entry used
  int component = 0;
  component_status status = component_status::Installed;
  bool operator==(const log_entry&) const = default;
};

using install_log = std::vector<log_entry>;  // oldest first

// ---- the state of the installer across the TP2 files of one program run ----

// What became of a component in this run, for the summary at its end.
enum class outcome { installed, removed, skipped, failed_install, failed_removal };
struct component_outcome {
  std::string tp2_name;
  int component = 0;
  std::string name;  // the component's name as shown
  outcome what = outcome::skipped;
};

// The installation journal of this run (installer/journal): whether the file has been
// started for the log as it is on disk, and how many of the run's new strings are recorded.
struct open_installation {
  std::string tp2_name;
  int language = 0;
  int component = 0;
  std::string set_dir;
  // Its files could not be put back (by its rollback, or by the recovery of it); otherwise
  // it is the installation in progress.
  bool not_put_back = false;
};
struct journal_state {
  bool started = false;
  // Installations begun and neither installed nor rolled back (a rollback whose restore
  // failed): the journal keeps naming them, for the next run to put back.
  std::vector<open_installation> open;
  std::size_t recorded_strings = 0;
  // The journal's records as they should be on disk; `rewrite` once an addition failed, so
  // that the next one writes them all anew instead of after a record cut short.
  std::string contents;
  bool rewrite = false;
};

struct installer_state {
  // The answer-all settings (--yes, --uninstall); --yes wins when both are set.
  bool always_yes = false;
  bool always_uninstall = false;
  // The language of every TP2 file that has languages, chosen without asking (--language).
  std::optional<std::int64_t> language;
  // Read once before the first TP2 file, written after each.
  install_log log;
  // Set when Orvan.log exists but could not be read: nothing is then installed or removed.
  bool log_unreadable = false;
  // The hash (util::hash_text) of Orvan.log as it is on disk; nullopt when there is none.
  std::optional<std::string> log_hash;
  // The lock of the game directory, held for the whole run (installer/journal).
  std::shared_ptr<void> lock;
  journal_state journal;
  // Directories already cleared of the temporary files of killed runs.
  std::set<std::string> swept;
  // What became of each component, in order; a later outcome of a component replaces its
  // earlier one (outcome_index: by same_tp2_name key and number).
  std::vector<component_outcome> outcomes;
  std::unordered_map<std::string, std::size_t> outcome_index;
  // The signal that stopped the run (platform::interruption), or 0.
  int stopped_by = 0;
  // Whether the signal stopped a component's installation, which was then put back.
  bool stopped_in_component = false;
  // Set when a component the log held could not be installed again after the removals
  // (its outcome is not among `outcomes`); any_component_failed also looks at the last
  // outcome of each component, so a component that failed and was then installed after
  // all does not count.
  bool component_failed = false;
  // The one generator of COPY_RANDOM; RANDOM_SEED seeds it.
  std::mt19937 random{std::random_device{}()};
};

// ---- the environment of the TP2 file being run ----

struct tp_env {
  load::game& game;
  // The run's translation tables: the chosen language's, under those COMPILE and EXTEND push.
  tra::translations& translations;
  const operations& ops;
  installer_state& state;
  // The name under which components of this file are logged, and its parsed script.
  std::string tp2_name;
  const tp_file& script;
  // The chosen language (nullptr when the script has none) and its index (0 with one or
  // none).
  const tp_language* language = nullptr;
  int language_number = 0;
  // True while the user's choices are carried out; false during the re-install pass.
  bool interactive_pass = true;
};

}  // namespace orvan::tp
