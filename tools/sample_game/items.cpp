#include "sample_game/items.hpp"

#include "common/util.hpp"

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

std::string effect_record_bytes(const effect_spec& e) {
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

std::string item_or_spell(const item_spec& spec, bool spell) {
  std::size_t ability_size = spell ? spl_ability_size : itm_ability_size;
  std::size_t table = item_header_size + ability_size * spec.abilities.size();
  std::string b(item_header_size, '\0');
  set_text(b, 0, spell ? "SPL V1  " : "ITM V1  ", 8);
  set_int(b, 0x08, spec.name1);
  set_int(b, 0x0C, spec.name2);
  set_int(b, 0x50, spec.unidentified_desc);
  set_int(b, 0x54, spec.desc);
  set_int(b, 0x64, static_cast<std::int64_t>(item_header_size));
  set_short(b, 0x68, static_cast<std::int64_t>(spec.abilities.size()));
  set_int(b, 0x6A,
          spec.effect_table_offset ? *spec.effect_table_offset : static_cast<std::int64_t>(table));
  set_short(b, 0x6E, 0);
  set_short(b, 0x70, static_cast<std::int64_t>(spec.global_effects.size()));
  std::size_t next = spec.global_effects.size();
  for (const ability_spec& a : spec.abilities) {
    std::string ab(ability_size, '\0');
    ab[0] = 1;  // melee / ability type
    set_short(ab, 0x1E, static_cast<std::int64_t>(a.effects.size()));
    set_short(ab, 0x20, static_cast<std::int64_t>(next));
    next += a.effects.size();
    b += ab;
  }
  for (const effect_spec& e : spec.global_effects) b += effect_record_bytes(e);
  for (const ability_spec& a : spec.abilities)
    for (const effect_spec& e : a.effects) b += effect_record_bytes(e);
  b += spec.trailing;
  return b;
}

}  // namespace

std::string itm_bytes(const item_spec& spec) {
  return item_or_spell(spec, false);
}
std::string spl_bytes(const item_spec& spec) {
  return item_or_spell(spec, true);
}

std::size_t effect_offset(const item_spec& spec, bool spell, std::size_t index) {
  std::size_t ability_size = spell ? spl_ability_size : itm_ability_size;
  return item_header_size + ability_size * spec.abilities.size() + effect_size * index;
}

std::string eff_bytes(const eff_spec& spec) {
  std::string b(eff_size, '\0');
  set_text(b, 0x00, spec.signature, 8);
  set_text(b, 0x08, spec.signature, 8);
  set_int(b, 0x10, spec.opcode);
  set_int(b, 0x14, spec.target);
  set_int(b, 0x1C, spec.param1);
  set_int(b, 0x20, spec.param2);
  set_int(b, 0x2C, 100);  // probability
  return b;
}

std::string cre_bytes(const cre_spec& spec) {
  std::string b(cre_size, '\0');
  set_text(b, 0, "CRE V1.0", 8);
  set_int(b, 0x08, spec.name1);
  set_int(b, 0x0C, spec.name2);
  return b;
}

std::size_t area_header_size(const std::string& signature) {
  return signature == "AREAV9.1" ? 0x12C : 0x11C;
}

std::string are_bytes(const area_spec& spec) {
  bool v91 = spec.signature == "AREAV9.1";
  std::size_t header = area_header_size(spec.signature);
  std::string b(header, '\0');
  set_text(b, 0, spec.signature, 8);
  std::size_t count_field = v91 ? 0x6A : 0x5A;
  std::size_t table_field = v91 ? 0x6C : 0x5C;
  set_short(b, count_field,
            spec.region_count ? *spec.region_count
                              : static_cast<std::int64_t>(spec.region_strrefs.size()));
  set_int(b, table_field,
          spec.region_table_offset ? *spec.region_table_offset : static_cast<std::int64_t>(header));
  for (std::size_t i = 0; i < spec.region_strrefs.size(); ++i) {
    std::string r(area_region_size, '\0');
    set_text(r, 0, util::format("Region%zu", i), 32);
    set_int(r, 0x64, spec.region_strrefs[i]);
    b += r;
  }
  return b;
}

}  // namespace orvan::sample
