// The action kinds this build does not carry out yet: each fails its component, so that an
// installation never reports success for work it has not done.
#include "installer/tp_actions.hpp"

#include "common/failure.hpp"

namespace orvan::tp {

void not_supported(const char* kind) {
  throw failure(std::string("not supported yet: ") + kind);
}

void perform(tp_env&, const act_uninstall&) {
  not_supported("UNINSTALL");
}

}  // namespace orvan::tp
