// The grammar of IDS tables (after the ignored first line): entries made of a number, the
// words of the name, and an optional parenthesised parameter list.
#pragma once

#include <vector>

#include "driver/parse.hpp"
#include "script/ids.hpp"

namespace orvan::ids {

// Parses the whole buffer in the current parse context; lexical errors, syntax errors and
// "unknown argument type [%s]" are reported and fail.
std::vector<ids_entry> parse_ids(const driver::buffer_ptr& buffer);

}  // namespace orvan::ids
