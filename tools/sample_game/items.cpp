/*
 * Builds game files field by field: each builder starts from a zero-filled string of the fixed
 * header size, overwrites fields at their offsets with the set_ helpers, and appends any variable
 * records. Items and spells share one builder and differ in signature and ability size. Abilities
 * find their effects through indices into one common table, so the order in which effect records
 * are appended must agree with the indices stored before.
 */
#include "sample_game/items.hpp"

#include "common/bytes.hpp"
#include "common/text.hpp"

namespace orvan::sample {

namespace {

void set_int(std::string& b, std::size_t at, std::int64_t v) {
  b.replace(at, 4, util::write_int(v));
}
void set_short(std::string& b, std::size_t at, std::int64_t v) {
  b.replace(at, 2, util::write_short(v));
}
void set_text(std::string& b, std::size_t at, const std::string& text, std::size_t n) {
  b.replace(at, n, util::fixed_string(text, n));
}

std::string effect_record_bytes(const effect_desc& e) {
  std::string r(effect_size, '\0');
  set_short(r, 0x00, e.opcode);
  r[0x02] = static_cast<char>(e.target);
  set_int(r, 0x04, e.param1);
  set_int(r, 0x08, e.param2);
  r[0x0C] = 1;  // timing: permanent
  r[0x0D] = static_cast<char>(e.resist_dispel);
  r[0x12] = 100;  // probability
  return r;
}

std::string item_or_spell(const item_desc& desc, bool spell) {
  std::size_t ability_size = spell ? spl_ability_size : itm_ability_size;
  // The effect table follows the abilities: with two of them it starts at 114 + 2 * 56 = 226 in an
  // item and at 114 + 2 * 40 = 194 in a spell.
  std::size_t table = item_header_size + ability_size * desc.abilities.size();
  std::string b(item_header_size, '\0');
  set_text(b, 0, spell ? "SPL V1  " : "ITM V1  ", 8);
  set_int(b, 0x08, desc.name1);
  set_int(b, 0x0C, desc.name2);
  set_int(b, 0x50, desc.unidentified_desc);
  set_int(b, 0x54, desc.desc);
  set_int(b, 0x64, static_cast<std::int64_t>(item_header_size));
  set_short(b, 0x68, static_cast<std::int64_t>(desc.abilities.size()));
  // An offset given in the description changes only this field; the effect records stay where they
  // are.
  set_int(b, 0x6A,
          desc.effect_table_offset ? *desc.effect_table_offset : static_cast<std::int64_t>(table));
  set_short(b, 0x6E, 0);
  set_short(b, 0x70, static_cast<std::int64_t>(desc.global_effects.size()));
  // Global effects take the first indices. With 2 of them and abilities of 3 and 1 effects, the
  // abilities start at 2 and 5, and the records are appended below in that same order.
  std::size_t next = desc.global_effects.size();
  for (const ability_desc& a : desc.abilities) {
    std::string ab(ability_size, '\0');
    ab[0] = 1;  // melee / ability type
    set_short(ab, 0x1E, static_cast<std::int64_t>(a.effects.size()));
    set_short(ab, 0x20, static_cast<std::int64_t>(next));
    next += a.effects.size();
    b += ab;
  }
  for (const effect_desc& e : desc.global_effects) b += effect_record_bytes(e);
  for (const ability_desc& a : desc.abilities)
    for (const effect_desc& e : a.effects) b += effect_record_bytes(e);
  b += desc.trailing;
  return b;
}

}  // namespace

std::string itm_bytes(const item_desc& desc) {
  return item_or_spell(desc, false);
}
std::string spl_bytes(const item_desc& desc) {
  return item_or_spell(desc, true);
}

// Gives the real position even when effect_table_offset is set: index 2 in an item with one
// ability is at 114 + 56 + 2 * 48 = 266.
std::size_t effect_offset(const item_desc& desc, bool spell, std::size_t index) {
  std::size_t ability_size = spell ? spl_ability_size : itm_ability_size;
  return item_header_size + ability_size * desc.abilities.size() + effect_size * index;
}

std::string eff_bytes(const eff_desc& desc) {
  std::string b(eff_size, '\0');
  set_text(b, 0x00, desc.signature, 8);
  set_text(b, 0x08, desc.signature, 8);
  set_int(b, 0x10, desc.opcode);
  set_int(b, 0x14, desc.target);
  set_int(b, 0x1C, desc.param1);
  set_int(b, 0x20, desc.param2);
  set_int(b, 0x2C, 100);  // probability
  return b;
}

std::string cre_bytes(const cre_desc& desc) {
  std::string b(cre_size, '\0');
  set_text(b, 0, "CRE V1.0", 8);
  set_int(b, 0x08, desc.name1);
  set_int(b, 0x0C, desc.name2);
  return b;
}

std::size_t area_header_size(const std::string& signature) {
  return signature == "AREAV9.1" ? 0x12C : 0x11C;
}

std::string are_bytes(const area_desc& desc) {
  bool v91 = desc.signature == "AREAV9.1";
  std::size_t header = area_header_size(desc.signature);
  std::string b(header, '\0');
  set_text(b, 0, desc.signature, 8);
  std::size_t count_field = v91 ? 0x6A : 0x5A;
  std::size_t table_field = v91 ? 0x6C : 0x5C;
  // region_count and region_table_offset replace only the header fields; one record per entry of
  // region_strrefs still follows directly after the header.
  set_short(b, count_field,
            desc.region_count ? *desc.region_count
                              : static_cast<std::int64_t>(desc.region_strrefs.size()));
  set_int(b, table_field,
          desc.region_table_offset ? *desc.region_table_offset : static_cast<std::int64_t>(header));
  for (std::size_t i = 0; i < desc.region_strrefs.size(); ++i) {
    std::string r(area_region_size, '\0');
    set_text(r, 0, util::format("Region%zu", i), 32);
    set_int(r, 0x64, desc.region_strrefs[i]);
    b += r;
  }
  return b;
}

}  // namespace orvan::sample
