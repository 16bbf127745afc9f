// The BAF parser under the common parse routine: the file is the routine's buffer, reports
// carry the routine's file name, and the routine's context follows the parser's position, so
// that the routine's own report of a failure names the same place.
#pragma once

#include "driver/parse.hpp"
#include "script/baf.hpp"
#include "script/bcs.hpp"

namespace orvan::baf {

// A whole BAF file in the current parse context (the one the routine pushed for buffer).
bcs::script compile_baf_in_context(const driver::buffer_ptr& buffer, const compile_env& env);

}  // namespace orvan::baf
