// The readable names of effect opcodes, as the effect listing prints them.
#pragma once

#include <cstdint>
#include <string>

namespace orvan::aids {

// Opcodes 0x000 to 0x13F have a name of their own in the table.
inline constexpr std::int64_t effect_name_count = 0x140;

// The table's name for an opcode in range; "Unknown (%x)" of the opcode's 32-bit value
// (lower-case hexadecimal) otherwise, negative opcodes included.
std::string effect_name(std::int64_t opcode);

}  // namespace orvan::aids
