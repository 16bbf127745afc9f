// The actions of TP2 components, one operation per kind: copies and patches, game-data
// actions (COMPILE, EXTEND, APPEND, 2DA tables, kits, music, string sets) and control actions
// (checks, messages, ACTION_IF, MKDIR, exit and uninstall commands, RANDOM_SEED, UNINSTALL).
// process_action runs one action of any kind; an action that fails raises a failure, which
// ends its component (the installer then rolls the component back).
#pragma once

#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// Runs one action (the actions of an ACTION_IF branch run through it too).
void process_action(tp_env& env, const tp_action& action);

void perform(tp_env& env, const act_copy& a);
void perform(tp_env& env, const act_copy_random& a);
void perform(tp_env& env, const act_random_seed& a);
void perform(tp_env& env, const act_compile& a);
void perform(tp_env& env, const act_mkdir& a);
void perform(tp_env& env, const act_require_file& a);
void perform(tp_env& env, const act_forbid_file& a);
void perform(tp_env& env, const act_append& a);
void perform(tp_env& env, const act_append_col& a);
void perform(tp_env& env, const act_set_column& a);
void perform(tp_env& env, const act_extend_top& a);
void perform(tp_env& env, const act_extend_bottom& a);
void perform(tp_env& env, const act_at_exit& a);
void perform(tp_env& env, const act_at_interactive_exit& a);
void perform(tp_env& env, const act_at_uninstall& a);
void perform(tp_env& env, const act_at_interactive_uninstall& a);
void perform(tp_env& env, const act_add_kit& a);
void perform(tp_env& env, const act_add_music& a);
void perform(tp_env& env, const act_string_set& a);
void perform(tp_env& env, const act_fail& a);
void perform(tp_env& env, const act_print& a);
void perform(tp_env& env, const act_action_if& a);
void perform(tp_env& env, const act_uninstall& a);

}  // namespace orvan::tp
