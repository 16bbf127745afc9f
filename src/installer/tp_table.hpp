// The symbolic patch locations: fixed names for the offsets of the string references in
// creature, item and store files, and the resolution of a patch location (a name of the
// table or an integer) to an offset.
#pragma once

#include "common/run.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace orvan::tp {

struct symbolic_location {
  std::string_view name;
  std::int64_t offset;
};

// The 82 names in their fixed order.
std::span<const symbolic_location> symbolic_locations();

// The offset of a name of the table (matched exactly), else the text read with the
// program's integer syntax. Anything else reports the unknown name with the list of known
// ones and fails.
std::int64_t resolve_location(orvan::run& r, std::string_view text);

}  // namespace orvan::tp
