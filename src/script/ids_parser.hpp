// The grammar of IDS tables (after the ignored first line): entries made of a number, the
// words of the name, and an optional parenthesised parameter list.
#pragma once

#include <vector>

#include "script/ids.hpp"
#include "syntax/source.hpp"

namespace orvan::ids {

// Parses the whole source; lexical errors, syntax errors and "unknown argument type [%s]"
// are reported and fail.
std::vector<ids_entry> parse_ids(syntax::source& src);

}  // namespace orvan::ids
