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
#include "dialog/d_emit.hpp"
#include "dialog/dc.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "driver/arg.hpp"
#include "game/load.hpp"
#include "installer/tp_env.hpp"
#include "platform/platform.hpp"

namespace orvan::driver {

// A DLG file argument: the argument upper-cased without its extension (a directory part
// stays in it) and the extension "DLG".
using d_emit::dlg_argument;

// The installer's answer-all-questions flags.
struct installer_options {
  bool yes = false;        // --yes
  bool uninstall = false;  // --uninstall
};

struct settings {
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
  // The game context of the run, from step 1 on.
  std::optional<load::game> game;
  // The translation tables and the new strings of the run.
  tra::translations translations;
  // Every transition into a state of the dialogues loaded in the run.
  dlg::origin_index origins;
  // The installer's log, end-of-run messages and random generator, across the TP2 files.
  tp::installer_state install;
  // The dialogue compiler: the D actions queued by steps 21 (and the installer's COMPILE),
  // the dialogues being built, and the label counter of the whole run.
  dc::compiler d_compiler;
};

// ---- start-up ----

// "\t\tOrvan (version 104: ...)" heading of the usage listing.
std::string usage_text();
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
// Parses argv (the program path first) into `s`. Option errors, help requests and unknown
// file arguments print their messages and the usage listing and raise arg::stop; a failure
// inside an option's action propagates.
void parse_command_line(settings& s, const std::vector<std::string>& argv);

// ---- the run order (run.cpp) ----

// Steps 1 to 31, each a function of its own; a step whose settings are empty does nothing.
void step_load_game(settings& s);             // 1
void step_automate(settings& s);              // 2
void step_forceify(settings& s);              // 3
void step_traify(settings& s);                // 4
void step_compare_bytes(settings& s);         // 5
void step_compare_dialogues(settings& s);     // 6
void step_compare_tlk(settings& s);           // 7
void step_compare_translations(settings& s);  // 8
void step_show_strings(settings& s);          // 9
void step_find_strings(settings& s);          // 10
void step_list_biffs(settings& s);            // 11
void step_list_files(settings& s);            // 12
void step_list_biff_contents(settings& s);    // 13
void step_search_biffs(settings& s);          // 14
void step_extract_resources(settings& s);     // 15
void step_append_strings(settings& s);        // 16
void step_dlg_to_d(settings& s);              // 17
void step_load_translations(settings& s);     // 18
void step_test_translations(settings& s);     // 19
void step_compile_baf(settings& s);           // 20
void step_queue_d_files(settings& s);         // 21
void step_process_d_files(settings& s);       // 22
void step_check_tlk_output(settings& s);      // 23
void step_install_tp2(settings& s);           // 24
void step_list_effects(settings& s);          // 25
void step_bcs_to_baf(settings& s);            // 26
void step_add_new_strings(settings& s);       // 27
void step_close_backup_set(settings& s);      // 28
void step_merge_tlk(settings& s);             // 29
void step_write_tlk(settings& s);             // 30
void step_end_messages(settings& s);          // 31

// The steps in order; a failure stops the remaining ones and propagates.
void run_order(settings& s);

// The message of step 23 when the DIALOG.TLK output cannot be written.
extern const char* const tlk_not_writable_message;

// ---- Setup mode and the end of the run ----

// Prepares a run as the installer named by the program's base name.
void prepare_setup_mode(settings& s, const std::string& base);

// The end of the run: the timing report into the debug log, the pause, the exit commands,
// closing the debug log. Runs whatever happened before; never fails.
void finish_run(settings& s);

// The whole program: start-up, parsing, the run order and the end of the run. Returns the
// exit code.
int main_program(const std::vector<std::string>& argv);

}  // namespace orvan::driver
