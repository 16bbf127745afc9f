#include "installer/tp.hpp"

#include <optional>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "installer/journal.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_log.hpp"
#include "installer/transaction.hpp"
#include "installer/uninstall.hpp"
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
  // A run stopped by a signal asks nothing more; the stop is no failure of the component,
  // and the run's last message says what became of it.
  if (env.state.stopped_by != 0) {
    reset_d(env.ops);
    finished = true;
    return;
  }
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

// What became of component k, for the summary at the end of the run. A component skipped
// after it failed stays failed.
void note_outcome(tp_env& env, int k, const std::string& name, outcome what) {
  installer_state& state = env.state;
  std::string key = tp2_key(env.tp2_name) + "#" + std::to_string(k);
  auto [it, fresh] = state.outcome_index.try_emplace(key, state.outcomes.size());
  if (fresh) {
    state.outcomes.push_back({env.tp2_name, k, name, what});
    return;
  }
  component_outcome& o = state.outcomes[it->second];
  bool failed = o.what == outcome::failed_install || o.what == outcome::failed_removal;
  if (what == outcome::skipped && failed) return;
  o.what = what;
  o.name = name;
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
    // An old installation that cannot be removed stays as it is, with its backup set: the
    // component is not installed on top of it.
    log_and_print(r, "\nRemoving old installation of [%s] first ...\n", name.c_str());
    if (!uninstall_component(r, env.state, env.ops, env.tp2_name, k, env.interactive_pass)) {
      log_and_print(r,
                    "ERROR: the old installation of [%s] could not be removed, so it is not "
                    "installed again; it stays installed as it was\n",
                    name.c_str());
      throw failure("uninstallation error");
    }
    log_and_print(r, "\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name.c_str());
  }
  install_transaction(env, k, name);
  log_and_print(r, "\n\n");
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
    note_outcome(env, k, name, outcome::skipped);
    finished = true;
  } else if (answer == "Q") {
    for (component_decision& d : decisions) d = component_decision::Skip;
    note_outcome(env, k, name, outcome::skipped);
    finished = true;
  } else if (answer == "U") {
    log_and_print(r, "\nRemoving [%s]\n", name.c_str());
    try {
      uninstall_or_fail(env, k);
    } catch (...) {
      note_outcome(env, k, name, outcome::failed_removal);
      throw;
    }
    log_and_print(r, "\n\nSUCCESSFULLY REMOVED [%s]\n\n", name.c_str());
    note_outcome(env, k, name, outcome::removed);
    finished = true;
  } else if (answer == "Y" || answer == "R") {
    try {
      install_component(env, installed, name, k, finished);
    } catch (...) {
      note_outcome(env, k, name, outcome::failed_install);
      throw;
    }
    note_outcome(env, k, name, outcome::installed);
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
  // Refused before anything is installed: a name the log could not read back would leave
  // its components installed for good.
  if (!loggable_tp2_name(tp2_name))
    throw failure(
        util::format("the name [%s] cannot be written in [%s] so that it reads back "
                     "(it holds both ~ and \", or a line end): rename the file",
                     tp2_name.c_str(), install_log_file));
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

  // The log as it stands, once: printed before every component it would cost a mod of n
  // components n * n lines. It is printed again after each rollback.
  dump_install_log(r, state.log);
  for (int k = 0; k < n; ++k) {
    std::size_t i = static_cast<std::size_t>(k);
    // A signal stops the run between components; the one in progress was rolled back.
    if (int signal = platform::interruption()) state.stopped_by = signal;
    if (state.stopped_by != 0) break;
    // Outside the per-component handling: a name without its translation ends the run.
    std::string name = tra::display_text(translations, game, component_of(script, k).comp_name);
    bool is_installed = already_installed(state.log, tp2_name, k);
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
        note_outcome(env, k, name, outcome::skipped);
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

  // A signal at a question ends the input, which quits.
  if (int signal = platform::interruption()) state.stopped_by = signal;
  if (state.stopped_by == 0) state.log = reinstall_pass(game, translations, ops, state, state.log);
  // The string tables, then the log; components removed for the time being and not yet
  // installed again (a run stopped by a signal) stay in the journal, for the next run. A
  // failure here is no fault of the script.
  try {
    save_installation(r, translations, state, ops);
  } catch (const std::exception& e) {
    if (is_reported(e)) throw;
    stop_run(r, describe(e));
  }
  if (state.stopped_by != 0) {
    std::string signal = platform::signal_name(state.stopped_by);
    log_and_print(r,
                  "\nERROR: stopped by %s: what was installed or removed before it is recorded "
                  "in [%s]%s. Run the installer again to go on.\n",
                  signal.c_str(), install_log_file,
                  state.stopped_in_component ? "; the component in progress was put back" : "");
    throw reported_failure("stopped by " + signal);
  }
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
    // Once the run is stopped by a signal, the rest stay removed for the time being: the
    // journal names them, and the next run installs them again.
    if (int signal = platform::interruption()) state.stopped_by = signal;
    if (state.stopped_by != 0) {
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
      if (state.stopped_by != 0) {
        kept.push_back(e);
        continue;
      }
      log_and_print(r,
                    "ERROR Re-Installing [%s] component %d\nTry to re-install it manually.\n%s\n",
                    e.tp2_name.c_str(), e.component, describe(ex).c_str());
      log_entry failed = e;
      failed.status = component_status::Permanently_Uninstalled;
      kept.push_back(failed);
      try {
        journal_removed(r, state, e.tp2_name, e.component, false);
      } catch (const std::exception&) {
        // Then the next run tries to install it again.
      }
    }
  }
  kept.insert(kept.end(), reinstalled.begin(), reinstalled.end());
  return kept;
}

}  // namespace

std::vector<std::string> end_of_run_messages(const installer_state& state) {
  std::vector<std::string> messages;
  messages.reserve(state.outcomes.size());
  static const std::pair<outcome, const char*> groups[] = {
      {outcome::installed, "\nSUCCESSFULLY INSTALLED [%s]\n"},
      {outcome::removed, "\nREMOVED [%s]\n"},
      {outcome::skipped, "\nSKIPPED [%s]\n"},
      {outcome::failed_install, "\nFAILED TO INSTALL [%s]\n"},
      {outcome::failed_removal, "\nFAILED TO REMOVE [%s]\n"},
  };
  for (const auto& [what, format] : groups)
    for (auto it = state.outcomes.rbegin(); it != state.outcomes.rend(); ++it)
      if (it->what == what) messages.push_back(util::format(format, it->name.c_str()));
  return messages;
}

bool any_component_failed(const installer_state& state) {
  if (state.component_failed) return true;
  for (const component_outcome& o : state.outcomes)
    if (o.what == outcome::failed_install || o.what == outcome::failed_removal) return true;
  return false;
}

}  // namespace orvan::tp
