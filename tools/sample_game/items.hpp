// Bytes of item, spell, effect, creature and area files for sample games and tests, built
// from a small description of the fields that the effect listing and the installer-text
// generator read. Everything else in the files is zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::sample {

// One 48-byte effect record of an item or spell.
struct effect_desc {
  int opcode = 0;  // stored as 16 bits
  int target = 1;  // stored as one byte
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  int resist_dispel = 0;  // stored as one byte
};

// An extended header (ability) with the effects it applies.
struct ability_desc {
  std::vector<effect_desc> effects;
};

// An ITM V1 or SPL V1 file: the header (0x72 bytes), the abilities, the effect table
// (global effects first, then each ability's), then `trailing` bytes.
struct item_desc {
  std::int32_t name1 = -1;              // 0x08
  std::int32_t name2 = -1;              // 0x0C
  std::int32_t unidentified_desc = -1;  // 0x50
  std::int32_t desc = -1;               // 0x54
  std::vector<effect_desc> global_effects;
  std::vector<ability_desc> abilities;
  std::string trailing;
  // Stored at 0x6A in place of the real offset of the effect table.
  std::optional<std::int32_t> effect_table_offset;
};

inline constexpr std::size_t item_header_size = 0x72;
inline constexpr std::size_t effect_size = 0x30;
inline constexpr std::size_t itm_ability_size = 0x38;
inline constexpr std::size_t spl_ability_size = 0x28;

std::string itm_bytes(const item_desc& desc);
std::string spl_bytes(const item_desc& desc);
// The offset of the effect record with this index (global effects first) in either file.
std::size_t effect_offset(const item_desc& desc, bool spell, std::size_t index);

// An EFF V2.0 file (0x110 bytes).
struct eff_desc {
  std::string signature = "EFF V2.0";
  std::int32_t opcode = 0;
  std::int32_t target = 1;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
};
inline constexpr std::size_t eff_size = 0x110;
std::string eff_bytes(const eff_desc& desc);

// A CRE V1.0 file with its two names (0x2D4 bytes).
struct cre_desc {
  std::int32_t name1 = -1;  // 0x08
  std::int32_t name2 = -1;  // 0x0C
};
inline constexpr std::size_t cre_size = 0x2D4;
std::string cre_bytes(const cre_desc& desc);

// An area file whose region (trigger) records carry the given text references. Version
// "AREAV1.0" keeps the region count at 0x5A and the table offset at 0x5C, "AREAV9.1" at
// 0x6A and 0x6C; any other signature is written with the AREAV1.0 layout. The regions
// follow the header; each is 196 bytes with its text reference at +0x64.
struct area_desc {
  std::string signature = "AREAV1.0";
  std::vector<std::int32_t> region_strrefs;
  std::optional<int> region_count;                  // stored in place of the real count
  std::optional<std::int32_t> region_table_offset;  // stored in place of the real offset
};
inline constexpr std::size_t area_region_size = 196;
std::size_t area_header_size(const std::string& signature);
std::string are_bytes(const area_desc& desc);

}  // namespace orvan::sample
