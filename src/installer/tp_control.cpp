/*
 * Carries out the script actions that test, report or steer rather than change game files. The
 * checks and messages resolve their text through the translations held in env, and a check stops
 * its component by throwing a failure, which nothing here catches. A conditional action evaluates
 * its predicate tree and hands the chosen branch back to process_action, so branches nest to any
 * depth. Commands for the end of the run are only queued on the run, and seeding changes the
 * random generator in env.state that the random copy in tp_copy.cpp draws from.
 */
#include "installer/tp_control.hpp"

#include "common/arch.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/regexp.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_copy.hpp"
#include "platform/platform.hpp"

namespace orvan::tp {

// Recurses over the predicate tree, one handler per node kind. An exception from loading or
// compiling in the file-contents test is not turned into false here: it leaves through ACTION_IF
// and fails that action.
bool eval_predicate(tp_env& env, const tp_predicate& p) {
  return std::visit(util::overloaded{
                        [&](const pred_and& a) {
                          return eval_predicate(env, *a.left) && eval_predicate(env, *a.right);
                        },
                        [&](const pred_or& o) {
                          return eval_predicate(env, *o.left) || eval_predicate(env, *o.right);
                        },
                        [&](const pred_not& n) { return !eval_predicate(env, *n.operand); },
                        [&](const pred_file_exists& f) {
                          // A file of zero bytes counts as absent, the same rule REQUIRE_FILE and
                          // FORBID_FILE apply.
                          return util::file_size(*env.game.run->files, f.file) > 0;
                        },
                        [&](const pred_file_exists_in_game& f) {
                          // A test that may well be false says nothing when it is.
                          try {
                            // The resource is really loaded and its bytes dropped; success of the
                            // load is the answer, and any std::exception means false.
                            load_game_file(env.game, f.file, load::on_miss::quiet);
                            return true;
                          } catch (const std::exception&) {
                            return false;
                          }
                        },
                        [&](const pred_file_size& f) {
                          return util::file_size(*env.game.run->files, f.file) == f.size;
                        },
                        [&](const pred_file_contains& f) {
                          std::string contents = util::load_file(*env.game.run, f.file);
                          return regexp::contains(regexp::compile(f.pattern, true), contents);
                        },
                    },
                    p.node);
}

void perform(tp_env& env, const act_mkdir& a) {
  util::log_and_print(*env.game.run, "Creating %zu directories\n", a.directories.size());
  // Checked before any is made: the component writes nothing outside the game directory.
  for (const auto& d : a.directories)
    if (util::leaves_directory(d))
      throw failure(util::format("[%s] lies outside the game directory: no directory is made there",
                                 d.c_str()));
  // Reached only when the whole list has passed the check above, so a bad second entry also keeps
  // the first directory from being made.
  for (const auto& d : a.directories)
    env.game.run->files->make_directory(d);  // failures are ignored
}

// Succeeds only for a file of at least one byte. Otherwise the script's own message is shown
// before the throw, because the failure itself carries just the file name.
void perform(tp_env& env, const act_require_file& a) {
  util::log_and_print(*env.game.run, "Checking for required files ...\n");
  std::int64_t size = util::file_size(*env.game.run->files, a.file);
  if (size > 0) {
    util::log_or_print(*env.game.run, "[%s] %lld bytes", a.file.c_str(),
                       static_cast<long long>(size));
    return;
  }
  util::log_and_print(*env.game.run, "[%s] not found\n", a.file.c_str());
  util::log_and_print(*env.game.run, "\n%s\n",
                      tra::display_text(env.translations, env.game, a.message).c_str());
  throw failure(a.file);
}

// Mirror image of REQUIRE_FILE: a size above zero throws, while an empty file passes as not found.
void perform(tp_env& env, const act_forbid_file& a) {
  util::log_and_print(*env.game.run, "Checking for forbidden files ...\n");
  std::int64_t size = util::file_size(*env.game.run->files, a.file);
  if (size > 0) {
    util::log_and_print(*env.game.run, "[%s] found: %lld bytes\n", a.file.c_str(),
                        static_cast<long long>(size));
    util::log_and_print(*env.game.run, "\n%s\n",
                        tra::display_text(env.translations, env.game, a.message).c_str());
    throw failure(a.file);
  }
  util::log_or_print(*env.game.run, "[%s] not found (as desired)\n", a.file.c_str());
}

void perform(tp_env& env, const act_print& a) {
  util::log_and_print(*env.game.run, "\n%s\n",
                      tra::display_text(env.translations, env.game, a.message).c_str());
}

void perform(tp_env& env, const act_fail& a) {
  // Resolved once, so the printed text and the text of the failure are the same.
  std::string text = tra::display_text(env.translations, env.game, a.message);
  util::log_and_print(*env.game.run, "FAILURE:\n%s\n", text.c_str());
  throw failure(text);
}

void perform(tp_env& env, const act_action_if& a) {
  // Evaluated once, before the branch starts: an action in the branch that creates or removes the
  // tested file cannot switch branches midway. An action that throws ends the loop and skips the
  // rest of the branch.
  bool b = eval_predicate(env, *a.condition);
  util::log_or_print(*env.game.run, "IF evaluates to %s\n", b ? "true" : "false");
  for (const auto& action : b ? a.then_actions : a.else_actions) process_action(env, action);
}

// Only registers the command; nothing is run at this point. It is stored already expanded by
// expand_view_command.
void perform(tp_env& env, const act_at_exit& a) {
  arch::add_exit_command(env.game.run->exit_commands, arch::expand_view_command(a.command));
}

void perform(tp_env& env, const act_at_interactive_exit& a) {
  // Outside an interactive pass the action does nothing and logs nothing.
  if (env.interactive_pass)
    arch::add_exit_command(env.game.run->exit_commands, arch::expand_view_command(a.command));
}

// Both run when the component is uninstalled; installing does nothing.
void perform(tp_env&, const act_at_uninstall&) {}
void perform(tp_env&, const act_at_interactive_uninstall&) {}

void perform(tp_env& env, const act_random_seed& a) {
  // The engine keeps the seed modulo 2^32, so -1 and 4294967295 start the same sequence. A fixed
  // seed makes the later COPY_RANDOM order repeatable.
  env.state.random.seed(static_cast<std::mt19937::result_type>(a.seed));
}

}  // namespace orvan::tp
