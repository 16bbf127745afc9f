#include "installer/tp.hpp"

#include <optional>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_log.hpp"
#include "platform/platform.hpp"

namespace orvan::tp {

using util::log_and_print;
using util::log_or_print;

void process_action(tp_env& env, const tp_action& action) {
  std::visit([&](const auto& a) { perform(env, a); }, action.node);
}

namespace {

void reset_d(const operations& ops) {
  if (ops.reset_d) ops.reset_d();
}

// One line of standard input without the blanks around it, upper-cased; nullopt at the end
// of input.
std::optional<std::string> read_answer(orvan::run& r) {
  std::optional<std::string> line = r.console->read_line();
  if (!line) return std::nullopt;
  return util::upper(util::trim_blanks(*line));
}

// A failure of the run printed as the driver prints one.
[[noreturn]] void stop_run(orvan::run& r, const std::string& message) {
  log_and_print(r, "\nERROR: %s\n", message.c_str());
  throw reported_failure(message);
}

// The language of a script with two or more languages: the one --language names, or the
// answer to the language question; the index chosen.
int choose_language(orvan::run& r, const installer_state& state, const std::string& tp2_name,
                    const tp_file& script) {
  const auto count = static_cast<std::int64_t>(script.languages.size());
  if (state.language) {
    if (*state.language >= 0 && *state.language < count) return static_cast<int>(*state.language);
    stop_run(r, util::format("[%s] has no language %lld: its languages are 0 to %lld",
                             tp2_name.c_str(), static_cast<long long>(*state.language),
                             static_cast<long long>(count - 1)));
  }
  for (;;) {
    log_and_print(r, "\nChoose your language:\n");
    for (std::size_t i = 0; i < script.languages.size(); ++i)
      log_and_print(r, "%2d [%s]\n", static_cast<int>(i), script.languages[i].lang_name.c_str());
    std::optional<std::string> line = r.console->read_line();
    if (!line) stop_run(r, "standard input ended before a language was chosen (use --language N)");
    std::optional<std::int64_t> n = util::parse_integer(util::trim_blanks(*line));
    if (n && *n >= 0 && *n < count) return static_cast<int>(*n);
  }
}

void load_language(const tp_env& env) {
  if (!env.language) return;
  orvan::run& r = *env.game.run;
  const tp_language& l = *env.language;
  log_and_print(r, "Using Language [%s]\n", l.lang_name.c_str());
  log_or_print(r, "[%s] has %d top-level TRA files\n", l.lang_name.c_str(),
               static_cast<int>(l.lang_tra_files.size()));
  for (const std::string& file : l.lang_tra_files) {
    if (!env.ops.load_tra_file) throw failure("loading TRA files is not available");
    env.ops.load_tra_file(file);
  }
}

void component_error(tp_env& env, const std::exception& e, const std::string& name,
                     bool& finished) {
  orvan::run& r = *env.game.run;
  env.state.component_failed = true;
  // A failure reported where it happened has said what stopped already.
  if (!is_reported(e)) log_and_print(r, "ERROR: %s\n", describe(e).c_str());
  reset_d(env.ops);
  log_and_print(r, "PLEASE email the file %s to %s\n", r.out.log_name.c_str(),
                env.script.author.c_str());
  if (env.state.always_yes) {
    log_and_print(r, "Automatically Skipping [%s] because of error.\n", name.c_str());
    finished = true;
  }
  load_language(env);
}

void uninstall_or_fail(tp_env& env, int k) {
  if (!uninstall_component(*env.game.run, env.state, env.ops, env.tp2_name, k,
                           env.interactive_pass))
    throw failure("uninstallation error");
}

void install_component(tp_env& env, bool installed, const std::string& name, int k,
                       bool& finished) {
  orvan::run& r = *env.game.run;
  if (installed) {
    try {
      log_and_print(r, "\nRemoving old installation of [%s] first ...\n", name.c_str());
      uninstall_or_fail(env, k);
      log_and_print(r, "\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name.c_str());
    } catch (const std::exception& e) {
      env.state.component_failed = true;
      log_and_print(r, "WARNING: unable to uninstall: %s\n", describe(e).c_str());
    }
  }
  // A set that still lists files of an installation that never finished is put back first,
  // so the new set copies the files as they were before it.
  recover_interrupted_installation(r, env.state, env.script, env.tp2_name, k);
  util::set_backup_dir(r, env.script.backup, k);
  log_and_print(r, "\nInstalling [%s]\n", name.c_str());
  // New strings of a component that fails are not added to the string table, the entries
  // it changed are put back, and the commands it registered for the end of the run dropped.
  std::size_t strings_before = env.translations.added.size();
  std::vector<std::string> exit_commands_before = r.exit_commands;
  load::game& g = env.game;
  load::open_string_journal(g);
  try {
    for (const tp_action& a : env.script.components[static_cast<std::size_t>(k)].comp_actions)
      process_action(env, a);
  } catch (...) {
    log_and_print(r, "\nERROR Installing [%s], rolling back to previous state\n", name.c_str());
    reset_d(env.ops);
    util::end_backup_set(r.backups);
    restore_component_files(r, env.script, env.tp2_name, k, false);
    tra::drop_new_strings(env.translations, strings_before);
    load::undo_string_changes(g);
    r.exit_commands = std::move(exit_commands_before);
    dump_install_log(r, env.state.log);
    throw;
  }
  g.journal.reset();  // the changes stay
  // Files written after the component are not part of its set.
  util::end_backup_set(r.backups);
  log_and_print(r, "\n\n");
  env.state.end_messages.insert(env.state.end_messages.begin(),
                                util::format("\nSUCCESSFULLY INSTALLED [%s]\n", name.c_str()));
  env.state.log.push_back({env.tp2_name, env.language_number, k, component_status::Installed});
  finished = true;
}

// The answer of one menu question, among the letters it accepts; "S" at the end of input.
std::string menu_answer(orvan::run& r, const char* question, const char* choices,
                        std::string_view accepted) {
  for (;;) {
    log_and_print(r, "%s", question);
    log_and_print(r, "%s", choices);
    std::optional<std::string> a = read_answer(r);
    if (!a) return "S";
    if (a->size() == 1 && accepted.find((*a)[0]) != std::string_view::npos) return *a;
  }
}

void high_level_menu(const tp_env& env, const std::vector<bool>& installed,
                     std::vector<component_decision>& decisions) {
  orvan::run& r = *env.game.run;
  std::size_t n = decisions.size();
  log_and_print(
      r,
      "\nThis mod has %d distinct optional components.\nTo save time, you can choose what to "
      "do with them at a high level rather\nthan being asked about each one.\n",
      static_cast<int>(n));
  auto set_all = [&](bool which, component_decision d) {
    for (std::size_t k = 0; k < n; ++k)
      if (installed[k] == which) decisions[k] = d;
  };
  bool any_new = false, any_installed = false;
  for (bool b : installed) (b ? any_installed : any_new) = true;
  if (any_new) {
    std::string a =
        menu_answer(r, "\nWhat should be done with all components that are NOT YET installed?\n",
                    "[I]nstall them, [S]kip them, [A]sk about each one? ", "AIRS");
    if (a == "I" || a == "R") set_all(false, component_decision::Install);
    if (a == "S") set_all(false, component_decision::Skip);
  }
  if (any_installed) {
    std::string a = menu_answer(
        r, "\nWhat should be done with all components that are ALREADY installed?\n",
        "[R]e-install them, [U]ninstall them, [S]kip them, [A]sk about each one? ", "AIRUS");
    if (a == "I" || a == "R") set_all(true, component_decision::Install);
    if (a == "U") set_all(true, component_decision::Uninstall);
    if (a == "S") set_all(true, component_decision::Skip);
  }
}

bool has_ask_every_component(const tp_file& script) {
  for (const tp_flag& f : script.flags)
    if (std::holds_alternative<flag_ask_every_component>(f)) return true;
  return false;
}

const tp_component& component_of(const tp_file& script, int k) {
  return script.components[static_cast<std::size_t>(k)];
}

// Allowed-missing files are the script's while it runs, and none afterwards.
struct allowed_missing_scope {
  load::game& game;
  allowed_missing_scope(load::game& g, const tp_file& script) : game(g) {
    game.settings.allowed_missing = script.allow_missing;  // upper-cased while parsing
  }
  ~allowed_missing_scope() { game.settings.allowed_missing.clear(); }
  allowed_missing_scope(const allowed_missing_scope&) = delete;
  allowed_missing_scope& operator=(const allowed_missing_scope&) = delete;
};

// Acts on one upper-cased answer for component k: "Y"/"R" install, "U" uninstall, "N" skip,
// "Q" skip every component from now on; anything else does nothing (finished stays false).
void handle_answer(tp_env& env, std::vector<component_decision>& decisions,
                   const std::string& answer, bool installed, const std::string& name, int k,
                   bool& finished) {
  orvan::run& r = *env.game.run;
  if (answer == "N") {
    log_and_print(r, "\nSkipping [%s]\n", name.c_str());
    finished = true;
  } else if (answer == "Q") {
    for (component_decision& d : decisions) d = component_decision::Skip;
    finished = true;
  } else if (answer == "U") {
    log_and_print(r, "\nRemoving [%s]\n", name.c_str());
    uninstall_or_fail(env, k);
    log_and_print(r, "\n\nSUCCESSFULLY REMOVED [%s]\n\n", name.c_str());
    finished = true;
  } else if (answer == "Y" || answer == "R") {
    install_component(env, installed, name, k, finished);
  }
}

// Re-installs every temporarily uninstalled component of the log (oldest first) and drops
// the permanently uninstalled entries; returns the new log.
install_log reinstall_pass(load::game& game, tra::translations& translations, const operations& ops,
                           installer_state& state, const install_log& log);

}  // namespace

void run_installer(load::game& game, tra::translations& translations, const operations& ops,
                   installer_state& state, const std::string& tp2_name, const tp_file& script) {
  orvan::run& r = *game.run;
  allowed_missing_scope allowed(game, script);
  // Components uninstalled for an earlier TP2 file of this run were logged as such then.
  std::erase_if(state.log, [](const log_entry& e) {
    return e.status == component_status::Permanently_Uninstalled;
  });
  tp_env env{game, translations, ops, state, tp2_name, script};
  if (script.languages.size() == 1) env.language = &script.languages[0];
  if (script.languages.size() >= 2) {
    env.language_number = choose_language(r, state, tp2_name, script);
    env.language = &script.languages[static_cast<std::size_t>(env.language_number)];
  }
  load_language(env);

  int n = static_cast<int>(script.components.size());
  std::vector<bool> installed(static_cast<std::size_t>(n));
  std::vector<component_decision> decisions(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    std::size_t i = static_cast<std::size_t>(k);
    installed[i] = already_installed(state.log, tp2_name, k);
    decisions[i] = state.always_yes                         ? component_decision::Install
                   : state.always_uninstall && installed[i] ? component_decision::Uninstall
                   : state.always_uninstall                 ? component_decision::Skip
                                                            : component_decision::Ask;
  }
  if (n >= 5 && !state.always_yes && !state.always_uninstall && !has_ask_every_component(script))
    high_level_menu(env, installed, decisions);

  for (int k = 0; k < n; ++k) {
    std::size_t i = static_cast<std::size_t>(k);
    // Outside the per-component handling: a name without its translation ends the run.
    std::string name = tra::display_text(translations, game, component_of(script, k).comp_name);
    bool is_installed = already_installed(state.log, tp2_name, k);
    dump_install_log(r, state.log);
    bool finished = false;
    reset_d(ops);
    switch (decisions[i]) {
      case component_decision::Install:
      case component_decision::Uninstall:
        try {
          handle_answer(env, decisions, decisions[i] == component_decision::Install ? "Y" : "U",
                        is_installed, name, k, finished);
        } catch (const std::exception& e) {
          component_error(env, e, name, finished);
        }
        break;
      case component_decision::Skip:
        break;
      case component_decision::Ask:
        while (!finished) {
          try {
            log_and_print(r,
                          is_installed ? "\nInstall Component [%s]\n[R]e-Install, [N]o Change or "
                                         "[U]ninstall or [Q]uit? "
                                       : "\nInstall Component [%s]\n[Y]es or [N]o or [Q]uit? ",
                          name.c_str());
            // The end of standard input quits: nothing more can be answered.
            std::string answer = read_answer(r).value_or("Q");
            handle_answer(env, decisions, answer, is_installed, name, k, finished);
            reset_d(ops);
          } catch (const std::exception& e) {
            component_error(env, e, name, finished);
          }
          // An answer may have changed what the log says (an uninstall that failed half-way).
          is_installed = already_installed(state.log, tp2_name, k);
        }
        break;
    }
  }

  state.log = reinstall_pass(game, translations, ops, state, state.log);
  // The log records only components whose strings are on disk: when the tables cannot be
  // written it stays as it was, and the new components' sets let the next run put them back.
  if (ops.save_string_tables) ops.save_string_tables();
  save_install_log(r, state);
}

namespace {

install_log reinstall_pass(load::game& game, tra::translations& translations, const operations& ops,
                           installer_state& state, const install_log& log) {
  orvan::run& r = *game.run;
  install_log kept, reinstalled;
  const install_log old = log;
  for (const log_entry& e : old) {
    if (e.status == component_status::Installed) {
      kept.push_back(e);
      continue;
    }
    if (e.status == component_status::Permanently_Uninstalled) {
      // Kept in its place, so the log of this run names it as recently uninstalled; the next
      // TP2 file's run drops it.
      kept.push_back(e);
      continue;
    }
    log_and_print(r, "\nRe-Installing [%s] component %d\n", e.tp2_name.c_str(), e.component);
    bool pushed = false;
    try {
      if (!ops.parse_tp2_file) throw failure("reading TP2 files is not available");
      const tp_file& script = ops.parse_tp2_file(e.tp2_name);
      reset_d(ops);
      tra::push_empty_table(translations);
      pushed = true;
      tp_env env{game, translations, ops, state, e.tp2_name, script};
      env.interactive_pass = false;
      // Without its language (or with translations that do not load) the component is
      // installed with the texts as written.
      if (e.language >= 0 && static_cast<std::size_t>(e.language) < script.languages.size()) {
        try {
          env.language = &script.languages[static_cast<std::size_t>(e.language)];
          env.language_number = e.language;
          log_and_print(r, "Re-Installing Using Language [%s]\n", env.language->lang_name.c_str());
          for (const std::string& file : env.language->lang_tra_files) ops.load_tra_file(file);
        } catch (const std::exception&) {
          env.language = nullptr;
          env.language_number = 0;
        }
      }
      if (e.component < 0 || static_cast<std::size_t>(e.component) >= script.components.size())
        throw failure(util::format("[%s] has no component %d", e.tp2_name.c_str(), e.component));
      std::string name =
          tra::display_text(translations, game, component_of(script, e.component).comp_name);
      std::vector<component_decision> decisions(script.components.size(), component_decision::Skip);
      bool finished = false;
      handle_answer(env, decisions, "Y", false, name, e.component, finished);
      reset_d(ops);
      tra::pop_table(translations);
      pushed = false;
      reinstalled.push_back({e.tp2_name, e.language, e.component, component_status::Installed});
    } catch (const std::exception& ex) {
      state.component_failed = true;
      if (pushed) tra::pop_table(translations);
      log_and_print(r,
                    "ERROR Re-Installing [%s] component %d\nTry to re-install it manually.\n%s\n",
                    e.tp2_name.c_str(), e.component, describe(ex).c_str());
      log_entry failed = e;
      failed.status = component_status::Permanently_Uninstalled;
      kept.push_back(failed);
    }
  }
  kept.insert(kept.end(), reinstalled.begin(), reinstalled.end());
  return kept;
}

}  // namespace

}  // namespace orvan::tp
