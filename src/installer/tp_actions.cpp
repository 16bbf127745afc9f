// The action kinds this build does not carry out yet: each fails its component, so that an
// installation never reports success for work it has not done.
#include "installer/tp_actions.hpp"

#include "common/failure.hpp"
#include "common/util.hpp"
#include "installer/tp_log.hpp"

namespace orvan::tp {

void not_supported(const char* kind) {
  throw failure(std::string("not supported yet: ") + kind);
}

void perform(tp_env&, const act_copy& a) {
  not_supported(!a.spec.from_game   ? "COPY"
                : a.spec.use_regexp ? "COPY_EXISTING_REGEXP"
                                    : "COPY_EXISTING");
}
void perform(tp_env&, const act_copy_random&) {
  not_supported("COPY_RANDOM");
}
void perform(tp_env&, const act_random_seed&) {
  not_supported("RANDOM_SEED");
}
void perform(tp_env&, const act_compile&) {
  not_supported("COMPILE");
}
void perform(tp_env&, const act_mkdir&) {
  not_supported("MKDIR");
}
void perform(tp_env&, const act_require_file&) {
  not_supported("REQUIRE_FILE");
}
void perform(tp_env&, const act_forbid_file&) {
  not_supported("FORBID_FILE");
}
void perform(tp_env&, const act_append&) {
  not_supported("APPEND");
}
void perform(tp_env&, const act_append_col&) {
  not_supported("APPEND_COL");
}
void perform(tp_env&, const act_set_column&) {
  not_supported("ADD_KIT column");
}
void perform(tp_env&, const act_extend_top& a) {
  not_supported(a.spec.use_regexp ? "EXTEND_TOP_REGEXP" : "EXTEND_TOP");
}
void perform(tp_env&, const act_extend_bottom& a) {
  not_supported(a.spec.use_regexp ? "EXTEND_BOTTOM_REGEXP" : "EXTEND_BOTTOM");
}
void perform(tp_env&, const act_at_exit&) {
  not_supported("AT_EXIT");
}
void perform(tp_env&, const act_at_interactive_exit&) {
  not_supported("AT_INTERACTIVE_EXIT");
}
// Both run when the component is uninstalled; installing it does nothing with them.
void perform(tp_env&, const act_at_uninstall&) {}
void perform(tp_env&, const act_at_interactive_uninstall&) {}
void perform(tp_env&, const act_add_kit&) {
  not_supported("ADD_KIT");
}
void perform(tp_env&, const act_add_music&) {
  not_supported("ADD_MUSIC");
}
void perform(tp_env&, const act_string_set&) {
  not_supported("STRING_SET");
}
void perform(tp_env&, const act_fail&) {
  not_supported("FAIL");
}
void perform(tp_env&, const act_print&) {
  not_supported("PRINT");
}
void perform(tp_env&, const act_action_if&) {
  not_supported("ACTION_IF");
}
void perform(tp_env& env, const act_uninstall& a) {
  int n = static_cast<int>(a.component);
  if (!already_installed(env.state.log, a.tp2_name, n)) {
    util::log_or_print("%s component #%d not present, good.\n", a.tp2_name.c_str(), n);
    return;
  }
  if (!uninstall_component(env.state, env.ops, a.tp2_name, n, false))
    throw failure(util::format("unable to uninstall %s component #%d", a.tp2_name.c_str(), n));
}

}  // namespace orvan::tp
