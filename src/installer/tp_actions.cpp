// UNINSTALL, the action that removes a component of another mod through the install log,
// and the failure of action kinds this build cannot carry out.
#include "installer/tp_actions.hpp"

#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "installer/tp_log.hpp"
#include "installer/uninstall.hpp"

namespace orvan::tp {

void perform(tp_env& env, const act_uninstall& a) {
  int n = static_cast<int>(a.component);
  if (!already_installed(env.state.log, a.tp2_name, n)) {
    util::log_or_print(*env.game.run, "%s component #%d not present, good.\n", a.tp2_name.c_str(),
                       n);
    return;
  }
  if (!uninstall_component(*env.game.run, env.state, env.ops, a.tp2_name, n, false))
    throw failure(util::format("unable to uninstall %s component #%d", a.tp2_name.c_str(), n));
}

}  // namespace orvan::tp
