// Patches applied to the contents of copied files and of script sources: the expressions
// of WRITE_* and IF_EVAL, the READ pass that sets variables from the contents as loaded,
// every patch with its bounds checks, and the cut of a compiled script's body used by
// REPLACE_BCS_BLOCK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// A 32-bit signed value: leaves are numbers after variable substitution (kept modulo 2^32),
// arithmetic wraps, division truncates toward zero and gives 0 for a zero divisor, AND and
// OR do not evaluate their right side when the left decides.
std::int32_t eval_expr(tp_env& env, const tp_expr& e);

// The body of a compiled script's text: from after the first LF up to, not including, the
// character before the last "S". Empty stays empty; a text that is not shaped like a
// compiled script reports "ERROR: not a BCS script" and fails.
std::string strip_compiled_block(orvan::run& r, std::string_view text);

// Runs every READ_BYTE, READ_SHORT and READ_LONG of the list, in order, against the
// contents as given, and binds their variables.
void read_pass(tp_env& env, std::string_view contents, const std::vector<tp_patch>& patches);

// Applies one patch to the contents in place. READ patches do nothing here.
void apply_patch(tp_env& env, std::string& contents, const tp_patch& patch);

// Every patch in order, each on the result of the one before.
void apply_patches(tp_env& env, std::string& contents, const std::vector<tp_patch>& patches);

// Whether the contents contain the text as a literal, case-sensitive byte string.
bool contains_text(std::string_view contents, std::string_view text);

}  // namespace orvan::tp
