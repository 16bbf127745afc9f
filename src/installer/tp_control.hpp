// The control actions: checks that stop a component (REQUIRE_FILE, FORBID_FILE, FAIL),
// messages (PRINT), ACTION_IF and its predicates, MKDIR, the commands registered for the end
// of the run or for uninstalling, RANDOM_SEED, and UNINSTALL of another mod's component.
#pragma once

#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// AND and OR evaluate their right side only when the left one does not decide.
bool eval_predicate(tp_env& env, const tp_predicate& p);

}  // namespace orvan::tp
