// What the installer's actions work with: the operations the command-line driver supplies
// (TP2, TRA, D and BAF parsing and compiling), the state of one installer run (the install
// log, the end-of-run messages, the random generator of COPY_RANDOM, the answer-all
// settings), and the environment of the TP2 file being installed (the game, the script, the
// chosen language, whether this is the interactive pass, the component being installed).
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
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
  std::string tp2_name;  // matched by exact, case-sensitive equality
  int language = 0;      // index of the LANGUAGE entry used
  int component = 0;
  component_status status = component_status::Installed;
  bool operator==(const log_entry&) const = default;
};

using install_log = std::vector<log_entry>;  // oldest first

// ---- the state of the installer across the TP2 files of one program run ----

// The backup set of a component whose files were put back while the install log on disk
// still records the component: its list file and the copies used.
struct restored_set {
  std::string tp2_name;
  int component = 0;
  std::string list;
  std::vector<std::string> copies;
};

struct installer_state {
  // The answer-all settings (--yes, --uninstall); --yes wins when both are set.
  bool always_yes = false;
  bool always_uninstall = false;
  // The language of every TP2 file that has languages, chosen without asking (--language).
  std::optional<std::int64_t> language;
  // Read once before the first TP2 file, written after each.
  install_log log;
  // Set when Orvan.log exists but could not be read: it is then never written over.
  bool log_unreadable = false;
  // Sets put back for components the log on disk still records. They are removed only once
  // the log no longer records the component, so that a run that ends first, or that cannot
  // write the log, leaves them for the next uninstall to put back again.
  std::vector<restored_set> restored_sets;
  // The success messages, newest first; the driver prints them at the very end of the run.
  std::vector<std::string> end_messages;
  // Set when a component failed to install or to be removed (the run's exit status says
  // so).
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
