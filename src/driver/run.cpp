// The run order: after parsing, the requested operations run in this fixed order, whatever
// order the options were given in. Each step is a function of its own, named in the table
// run_steps() that run_order follows.
#include "aids/automate.hpp"
#include "aids/list_effects.hpp"
#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "driver/compare.hpp"
#include "driver/convert.hpp"
#include "driver/d_files.hpp"
#include "driver/driver.hpp"
#include "driver/install.hpp"
#include "driver/queries.hpp"
#include "game/key.hpp"
#include "installer/journal.hpp"
#include "installer/tp.hpp"
#include "platform/platform.hpp"
#include "script/baf.hpp"
#include "script/baf_emit.hpp"

namespace orvan::driver {

const char* const tlk_not_writable_message =
    "\nERROR: The file [%s] cannot be written to.\nPerhaps it is in use by another process "
    "(close ShadowKeeper, all Infinity\nEngine games and editors, etc.). It may also be "
    "naturally read-only: use\nWindows Explorer and right-click on the file to pull up its "
    "properties.\nMake sure that the \"read-only\" box is NOT checked. Please fix this\nproblem "
    "and try again.\n";

namespace {

// The game context the steps after the first work on.
load::game& game_of(settings& s) {
  if (!s.game) throw failure("no game context is loaded");
  return *s.game;
}

}  // namespace

// The files the conversions of the run will write, and those they read, are all different
// files: otherwise nothing is written at all.
void step_check_outputs(settings& s) {
  std::vector<conversion_file> files;
  auto add = [&files](std::string path, std::string role, bool written = true) {
    files.push_back({std::move(path), std::move(role), written});
  };
  for (std::size_t i = 0; i < s.dlg_queue.size(); ++i) {
    const std::string& name = s.dlg_queue[i].name;
    std::string d_file = d_file_name(name, i, s.dout_names, s.out_dir);
    add(d_file, "the D file of [" + name + "]");
    if (s.trans_pair) add(tra_file_name(d_file), "the translation file of [" + name + "]");
  }
  if (s.dout_names.size() == 1) {
    const std::string& out = s.dout_names[0];
    if (s.forceify) {
      add(*s.forceify, "the file --forceify reads", false);
      add(out, "the output of --forceify");
    }
    if (s.traify) {
      add(*s.traify, "the file --traify reads", false);
      add(out, "the output of --traify");
      if (util::file_name_part(out).find('.') != std::string::npos)
        add(tra_file_name(out), "the translation file of --traify");
    }
  }
  for (const std::string& f : s.baf_queue) {
    add(f, "the script [" + f + "] that is compiled", false);
    add(bcs_output_name(f, s.out_dir), "the compiled script of [" + f + "]");
  }
  for (const std::string& f : s.bcs_queue) {
    add(f, "the script [" + f + "] that is decompiled", false);
    add(baf_output_name(f, s.out_dir), "the source of [" + f + "]");
  }
  check_conversion_files(files);
}

// The game context: the empty game under --nogame, otherwise the real game. The dialogue
// compiler learns the number of DIALOG.TLK entries.
void step_load_game(settings& s) {
  s.game =
      s.no_game ? load::no_game(s.run, s.game_settings) : load::load_game(s.run, s.game_settings);
  s.translations.next = static_cast<std::int64_t>(s.game->dialog.size());
}

// Automatic TP2 generation for each automate directory, newest first.
void step_automate(settings& s) {
  if (s.automate_dirs.empty()) return;
  aids::automate(game_of(s), s.automate_dirs, s.automate_min, s.text_out);
}

// --forceify, only with exactly one --dout name.
void step_forceify(settings& s) {
  if (!s.forceify || s.dout_names.size() != 1) return;
  forceify_file(game_of(s), *s.forceify, s.dout_names[0]);
}

// --traify, only with exactly one --dout name.
void step_traify(settings& s) {
  if (!s.traify || s.dout_names.size() != 1) return;
  traify_file(s.run, *s.traify, s.dout_names[0], s.traify_start);
}

// The comparison generators, each only when both of its pair are given.
void step_compare_bytes(settings& s) {
  if (!s.cmp_from || !s.cmp_to) return;
  compare_files(s.run, s.text_out, *s.cmp_from, *s.cmp_to);
}

void step_compare_dialogues(settings& s) {
  if (!s.dcmp_from || !s.dcmp_to) return;
  compare_dialogues(game_of(s), s.emission, s.text_out, *s.dcmp_from, *s.dcmp_to);
}

void step_compare_tlk(settings& s) {
  if (!s.tlkcmp_from || !s.tlkcmp_to) return;
  compare_string_tables(s.run, s.text_out, *s.tlkcmp_from, *s.tlkcmp_to);
}

void step_compare_translations(settings& s) {
  if (!s.tcmp_from || !s.tcmp_to) return;
  compare_translations(s.run, s.text_out, *s.tcmp_from, *s.tcmp_to);
}

// The resource and string queries.
void step_show_strings(settings& s) {
  show_strings(game_of(s), s.strings);  // newest first
}

void step_find_strings(settings& s) {
  find_strings(game_of(s), s.strfind);
}

void step_list_biffs(settings& s) {
  if (s.list_biffs) key::list_biffs(s.text_out, game_of(s).key);
}

void step_list_files(settings& s) {
  if (s.list_files) key::list_resources(s.text_out, game_of(s).key);
}

void step_list_biff_contents(settings& s) {
  list_biff_contents(game_of(s), s.text_out, s.biffs);
}

void step_search_biffs(settings& s) {
  // One of the two lists alone is answered with a warning.
  search_biff_resources(game_of(s), s.text_out, s.biff_types, s.biff_strs);
}

void step_extract_resources(settings& s) {
  extract_resources(game_of(s), s.biff_gets, s.out_dir);
}

void step_append_strings(settings& s) {
  // Each text is resolved as a literal of a D file: an equal entry is reused, otherwise the
  // text is queued as a new string, added at the end of the run.
  for (const auto& text : s.strapp)
    tra::resolve_string(s.translations, game_of(s),
                        dlg::Literal{tlk::literal_text{text, "", text, ""}});
}

// Each queued DLG argument becomes D source (and a TRA file with --trans).
void step_dlg_to_d(settings& s) {
  if (s.dlg_queue.empty()) return;
  const auto& argv = s.run.out.args;
  dlg_queue_to_d(game_of(s), s.dlg_queue, s.dout_names, s.out_dir,
                 argv.empty() ? "(?)" : argv.front(), s.trans_pair, s.header, s.emission);
}

// The translation files load in order, against the game context.
void step_load_translations(settings& s) {
  tra::resolver with{&s.translations, &game_of(s)};
  for (const auto& file : s.tra_queue) tra::load_tra_file(s.run, with, file);
}

// The translation test, on the text-output channel.
void step_test_translations(settings& s) {
  if (!s.test_trans) return;
  tra::test_translations(s.translations, s.text_out, game_of(s));
}

// Each BAF file is compiled to output directory + "/" + base name + ".bcs".
void step_compile_baf(settings& s) {
  for (const std::string& file : s.baf_queue)
    baf_file_to_bcs(game_of(s), s.translations, file, s.out_dir);
}

// The D actions of each D file are queued. The queue is newest first and each file's
// actions go in front, so they are compiled in command-line order.
void step_queue_d_files(settings& s) {
  for (const std::string& file : s.d_queue)
    parse_d_file(s.d_compiler, s.translations, game_of(s), file);
}

// The D compiler runs over its queue and saves its dialogues in the output directory.
void step_process_d_files(settings& s) {
  process_d_files(s.d_compiler, s.translations, game_of(s), s.out_dir);
}

// A DIALOG.TLK output (for an installer run, also the table it writes back) that exists with
// a size above 0 must be a writable regular file;
// otherwise the run stops here, before anything is installed, and pauses at its end.
void step_check_tlk_output(settings& s) {
  orvan::run& r = s.run;
  // An installer run writes the loaded table when no output is named.
  std::optional<std::string> out = s.tp2_queue.empty() ? s.tlk_out : installer_tlk_output(s);
  if (!out) return;
  const std::string& name = *out;
  auto st = s.run.files->status(name, nullptr);
  // A missing or empty file is written without a check; a directory (whose size Windows
  // gives as 0) is not passed over.
  if (!st || (st->kind == platform::file_kind::regular && st->size <= 0)) return;
  try {
    if (!platform::is_writable(name)) throw failure(name + " is not writable");
    util::log_or_print(r, "[%s] claims to be writeable.\n", name.c_str());
    if (st->kind != platform::file_kind::regular) throw failure(name + " is a not a regular file");
    util::log_or_print(r, "[%s] claims to be a regular file.\n", name.c_str());
  } catch (const std::exception&) {
    util::log_and_print(r, tlk_not_writable_message, name.c_str());
    s.pause = true;
    throw;
  }
}

// The string tables an installer run writes, before each install log, so that the log never
// records a component whose strings are not on disk: each to the file --tlkout or --ftlkout
// names, otherwise to the one it was loaded from. Empty under --nogame without a table.
std::optional<std::string> installer_tlk_output(settings& s) {
  if (s.tlk_out) return s.tlk_out;
  if (s.no_game && !s.game_settings.dialog_override) return std::nullopt;
  return game_of(s).dialog_path;
}
std::optional<std::string> installer_ftlk_output(settings& s) {
  if (s.ftlk_out) return s.ftlk_out;
  load::game& g = game_of(s);
  if (!g.dialogf) return std::nullopt;
  return g.dialogf_path;
}

namespace {

std::function<void()> installer_tables_saver(settings& s) {
  return [&s] {
    step_add_new_strings(s);
    step_close_backup_set(s);
    load::game& g = game_of(s);
    write_tlk_outputs(g, installer_tlk_output(s), installer_ftlk_output(s));
    g.dialog_modified = false;
    g.dialogf_modified = false;
  };
}

}  // namespace

// An installer run takes the lock of the game directory before it reads anything of the
// game, and from then on stops at a safe point on SIGINT or SIGTERM.
void step_lock_installation(settings& s) {
  if (s.tp2_queue.empty()) return;
  platform::catch_interruptions();
  tp::lock_installation(s.run, s.install);
}

// An installer run reads the install log and completes what a run that was interrupted left
// in the journal, before any step hands out new string numbers.
void step_recover_installation(settings& s) {
  if (s.tp2_queue.empty()) return;
  recover_installation(game_of(s), s.translations, s.d_compiler, s.install,
                       installer_tables_saver(s));
}

// The installer runs each TP2 file in order; the run then pauses at its end.
void step_install_tp2(settings& s) {
  if (s.tp2_queue.empty()) return;
  s.pause = true;
  s.install.always_yes = s.installer.yes;
  s.install.always_uninstall = s.installer.uninstall;
  s.install.language = s.installer.language;
  install_tp2_queue(game_of(s), s.translations, s.d_compiler, s.install, s.tp2_queue,
                    installer_tables_saver(s));
}

// The effects of each file of the effect-listing queue, on the text-output channel.
void step_list_effects(settings& s) {
  if (s.effect_queue.empty()) return;
  aids::list_effect_queue(game_of(s), s.effect_queue, s.text_out);
}

// Each BCS file becomes BAF source in the output directory.
void step_bcs_to_baf(settings& s) {
  for (const std::string& file : s.bcs_queue) bcs_file_to_baf(game_of(s), file, s.out_dir);
}

// New strings (of D and BAF files, --strapp) that no string table written by the run will
// hold: one warning.
void step_warn_unwritten_strings(settings& s) {
  std::size_t n = s.translations.added.size();
  if (n == 0 || s.tlk_out) return;
  util::log_and_print(s.run,
                      "WARNING: %zu new strings were not written to any string table: --tlkout "
                      "FILE writes DIALOG.TLK with them\n",
                      n);
}

// The strings collected during the run are appended to DIALOG.TLK in collection order.
void step_add_new_strings(settings& s) {
  if (s.translations.added.empty()) return;
  tra::add_new_strings(s.translations, game_of(s));
}

// The list of the current backup set is closed and the backup directory forgotten, so
// the string tables written next get no backup copy.
void step_close_backup_set(settings& s) {
  util::end_backup_set(s.run.backups);
}

// Each TLK merge file is copied over the first entries of DIALOG.TLK.
void step_merge_tlk(settings& s) {
  merge_tlk_files(game_of(s), s.tlk_merge);
}

// A changed DIALOG.TLK (and DIALOGF.TLK) is written to its output name.
void step_write_tlk(settings& s) {
  write_tlk_outputs(game_of(s), s.tlk_out, s.ftlk_out);
}

// The installer's summary: what became of each component, newest first.
void step_end_messages(settings& s) {
  for (const std::string& message : tp::end_of_run_messages(s.install))
    util::log_and_print(s.run, "%s", message.c_str());
}

const std::vector<step>& run_steps() {
  static const std::vector<step> steps = {
      {"check outputs", step_check_outputs},
      {"lock installation", step_lock_installation},
      {"load game", step_load_game},
      {"recover installation", step_recover_installation},
      {"automate", step_automate},
      {"forceify", step_forceify},
      {"traify", step_traify},
      {"compare bytes", step_compare_bytes},
      {"compare dialogues", step_compare_dialogues},
      {"compare tlk", step_compare_tlk},
      {"compare translations", step_compare_translations},
      {"show strings", step_show_strings},
      {"find strings", step_find_strings},
      {"list biffs", step_list_biffs},
      {"list files", step_list_files},
      {"list biff contents", step_list_biff_contents},
      {"search biffs", step_search_biffs},
      {"extract resources", step_extract_resources},
      {"append strings", step_append_strings},
      {"dlg to d", step_dlg_to_d},
      {"load translations", step_load_translations},
      {"test translations", step_test_translations},
      {"compile baf", step_compile_baf},
      {"queue d files", step_queue_d_files},
      {"process d files", step_process_d_files},
      {"check tlk output", step_check_tlk_output},
      {"install tp2", step_install_tp2},
      {"list effects", step_list_effects},
      {"bcs to baf", step_bcs_to_baf},
      {"warn unwritten strings", step_warn_unwritten_strings},
      {"add new strings", step_add_new_strings},
      {"close backup set", step_close_backup_set},
      {"merge tlk", step_merge_tlk},
      {"write tlk", step_write_tlk},
      {"end messages", step_end_messages},
  };
  return steps;
}

void run_order(settings& s) {
  s.emission.origins = &s.origins;
  // Dialogues the D compiler loads record their transitions like DLG arguments.
  s.d_compiler.origins = s.emission.options.from_comments ? &s.origins : nullptr;
  s.emission.variables = &s.run.variables;
  for (const step& st : run_steps()) st.run(s);
}

}  // namespace orvan::driver
