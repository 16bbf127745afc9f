// The effect records stored in item, spell and effect resources (ITM V1, SPL V1, EFF V2.0).
#pragma once

#include "common/run.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvan::load {

// One effect as read from a resource.
struct effect_record {
  std::int32_t opcode = 0;
  std::int32_t target = 0;
  std::int32_t param1 = 0;         // for opcode 139 (Display string) a strref
  std::int32_t param2 = 0;         // for opcode 101 (Immunity to effect) the blocked opcode
  std::int32_t resist_dispel = 0;  // ITM/SPL only; 0 for EFF
  std::int64_t offset = 0;         // byte offset of the record in an ITM/SPL file; 0 for EFF
  bool operator==(const effect_record&) const = default;
};

// Opcodes the authoring aids look at.
inline constexpr std::int32_t display_string_opcode = 139;
inline constexpr std::int32_t immunity_to_effect_opcode = 101;

// Effect records of an ITM/SPL file are 48 bytes long; the table's offset is at 0x6A.
inline constexpr std::size_t itm_spl_effect_size = 48;
inline constexpr std::size_t itm_spl_effect_table_field = 0x6A;

// Every 48-byte record from the effect table to the end of the file, global and ability
// effects alike; trailing bytes that do not make a whole record are ignored. Never fails:
// a wrong signature, a file too short for its header, or a table offset that is negative or
// beyond the end of the file writes "oops\n" to standard output and gives no records.
std::vector<effect_record> read_itm_spl_effects(orvan::run& r, std::string_view contents);

// The single record of an EFF V2.0 file. Fails with "not a valid EFF v2.0 file (wrong sig)"
// on another signature, and with the range failure of the binary readers when the file is
// too short for the record.
std::vector<effect_record> read_eff_effect(std::string_view contents);

}  // namespace orvan::load
