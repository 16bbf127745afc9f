#include "installer/tp_actions.hpp"

namespace orvan::tp {

void process_action(tp_env& env, const tp_action& action) {
  std::visit([&](const auto& a) { perform(env, a); }, action.node);
}

}  // namespace orvan::tp
