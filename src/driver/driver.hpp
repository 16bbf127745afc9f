// The command-line driver: the run settings that option parsing fills, the option table and
// the classification of file arguments, start-up (greeting, Setup-mode detection, the
// "Enter arguments" prompt), the fixed run order of the requested operations, and the end
// of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aids/automate.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/dc.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "driver/arg.hpp"
#include "driver/conversions.hpp"
#include "game/load.hpp"
#include "installer/tp_env.hpp"
#include "platform/platform.hpp"

namespace orvan::driver {

// The installer's answer-all-questions flags.
struct installer_options {
  bool yes = false;        // --yes
  bool uninstall = false;  // --uninstall
  // --language: the language of every TP2 file with languages, chosen without asking.
  std::optional<std::int64_t> language;
};

struct settings {
  // The run: its output and debug log, timings, backup set, variables, exit commands and
  // seams. Every step works on it.
  orvan::run run;

  bool no_game = false;
  std::string out_dir = ".";
  // Query output, the effect listing, the TP2 generator and the translation test write here.
  platform::out_file text_out = platform::standard_output();
  bool header = true;
  bool trans_pair = false;  // --trans
  bool test_trans = false;  // --testtrans
  bool list_biffs = false;
  bool list_files = false;

  std::vector<std::string> dout_names;  // command-line order
  std::vector<std::string> tlk_merge;   // command-line order

  // Lists filled newest first.
  std::vector<std::int64_t> strings;
  std::vector<std::string> strfind;
  std::vector<std::string> strapp;
  std::vector<std::string> biffs;  // upper-cased
  std::vector<std::string> biff_types;
  std::vector<std::string> biff_strs;
  std::vector<std::string> biff_gets;
  std::vector<std::string> automate_dirs;

  std::int64_t automate_min = aids::default_automate_min;
  std::optional<std::string> traify;
  std::optional<std::string> forceify;
  std::int64_t traify_start = 0;

  std::optional<std::string> cmp_from, cmp_to;
  std::optional<std::string> dcmp_from, dcmp_to;
  std::optional<std::string> tcmp_from, tcmp_to;
  std::optional<std::string> tlkcmp_from, tlkcmp_to;

  std::optional<std::string> tlk_out;   // DIALOG.TLK output
  std::optional<std::string> ftlk_out;  // DIALOGF.TLK output

  // Input queues.
  std::vector<dlg_argument> dlg_queue;    // newest first
  std::vector<std::string> d_queue;       // newest first
  std::vector<std::string> baf_queue;     // command-line order
  std::vector<std::string> bcs_queue;     // command-line order
  std::vector<std::string> tp2_queue;     // command-line order
  std::vector<std::string> tra_queue;     // command-line order, with --transin
  std::vector<std::string> effect_queue;  // arguments at the end, --list-eff in front

  // The game directories, the search path, the string-table inputs and the BIFF strref
  // offset: they go into the game context when it is loaded.
  load::game_settings game_settings;
  installer_options installer;
  // The switches of D emission and its translation numbering over the run.
  d_emit::emission emission;

  // ---- state of the run ----

  // Once set, stays set: the run ends with "Press ENTER to exit.".
  bool pause = false;
  // A failure was reported and the run went on (a Setup program without its TP2 file): the
  // run ends with exit_failure.
  bool failed = false;
  // The game context of the run, from its first step on.
  std::optional<load::game> game;
  // The translation tables and the new strings of the run.
  tra::translations translations;
  // Every transition into a state of the dialogues loaded in the run.
  dlg::origin_index origins;
  // The dialogue compiler: the D actions queued from the D files (and the installer's COMPILE),
  // the dialogues being built, and the label counter of the whole run.
  dc::compiler d_compiler;
  // The installer's log, end-of-run messages and random generator, across the TP2 files.
  tp::installer_state install;
};

// The exit status of a run.
enum exit_status : int {
  exit_success = 0,
  // The run stopped on a failure (or the argument prompt got no arguments, or a file
  // argument has an extension the program does not handle).
  exit_failure = 1,
  // An option error: an unknown option, a missing or wrong argument.
  exit_usage = 2,
  // The run finished, but a TP2 component failed to install or to be removed.
  exit_component_failed = 3,
};

// ---- start-up ----

// "\t\tOrvan (version 104: ...)" heading of the usage listing.
std::string usage_text();
// "Orvan version 104\n", the answer to --version.
std::string version_line();
// The file name part of the program path (after the last "/", "\" or ":"), upper-cased,
// without its extension.
std::string base_name(std::string_view program);
// Whether that base name asks for Setup mode: it contains SETUP.
bool is_setup_name(std::string_view base);

// ---- options and file arguments ----

// The option table in listing order; the actions fill `s`.
arg::option_list option_table(settings& s);
// Puts a file argument into its queue by its extension (upper-cased text after the last
// "."); a TLK argument becomes the DIALOG.TLK input. False when the extension is not one the
// program handles.
bool queue_file_argument(settings& s, const std::string& argument);
// Parses argv (the program path first) into `s`. Option errors, help and version requests
// and unknown file arguments print their messages (and the usage listing) and raise
// arg::stop; a failure inside an option's action propagates.
void parse_command_line(settings& s, const std::vector<std::string>& argv);

// ---- the run order (run.cpp) ----

// The steps of the run order, each a function of its own; a step whose settings are empty
// does nothing.
void step_check_outputs(settings& s);
void step_lock_installation(settings& s);
void step_load_game(settings& s);
void step_recover_installation(settings& s);
void step_automate(settings& s);
void step_forceify(settings& s);
void step_traify(settings& s);
void step_compare_bytes(settings& s);
void step_compare_dialogues(settings& s);
void step_compare_tlk(settings& s);
void step_compare_translations(settings& s);
void step_show_strings(settings& s);
void step_find_strings(settings& s);
void step_list_biffs(settings& s);
void step_list_files(settings& s);
void step_list_biff_contents(settings& s);
void step_search_biffs(settings& s);
void step_extract_resources(settings& s);
void step_append_strings(settings& s);
void step_dlg_to_d(settings& s);
void step_load_translations(settings& s);
void step_test_translations(settings& s);
void step_compile_baf(settings& s);
void step_queue_d_files(settings& s);
void step_process_d_files(settings& s);
void step_check_tlk_output(settings& s);
void step_install_tp2(settings& s);
void step_list_effects(settings& s);
void step_bcs_to_baf(settings& s);
void step_warn_unwritten_strings(settings& s);
void step_add_new_strings(settings& s);
void step_close_backup_set(settings& s);
void step_merge_tlk(settings& s);
void step_write_tlk(settings& s);
void step_end_messages(settings& s);

// One step of the run order: its name and what it does.
struct step {
  const char* name;
  void (*run)(settings&);
};
// The steps in the order they run.
const std::vector<step>& run_steps();

// The steps in order; a failure stops the remaining ones and propagates.
void run_order(settings& s);

// The string tables an installer run writes: the file --tlkout (--ftlkout) names, else the
// table as loaded (DIALOGF.TLK only when one is loaded); none under --nogame without a table.
std::optional<std::string> installer_tlk_output(settings& s);
std::optional<std::string> installer_ftlk_output(settings& s);

// The message of the DIALOG.TLK output check when the output cannot be written.
extern const char* const tlk_not_writable_message;

// ---- the end of the run ----

// The end of the run: the timing report into the debug log, the pause, the exit commands,
// closing the debug log. Runs whatever happened before; never fails. False when the text
// output or standard output could not be written.
bool finish_run(settings& s);

// The whole program: start-up, parsing, the run order and the end of the run. Returns the
// exit code.
int main_program(const std::vector<std::string>& argv);
// The same with some of the system's seams replaced (those given), for running the whole
// program inside a test.
struct run_seams {
  const platform::file_system* files = nullptr;
  const platform::console* console = nullptr;
};
int main_program(const std::vector<std::string>& argv, const run_seams& seams);

}  // namespace orvan::driver
