/*
 * Turns the raw bytes of item, spell and effect resources into effect_record values. Both readers
 * check the signature and then read fields at fixed offsets. On failure they part ways:
 * read_itm_spl_effects prints a message and returns an empty list, while read_eff_effect lets the
 * exception reach its caller.
 */
#include "game/effects.hpp"

#include "common/run.hpp"

#include <string>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

namespace orvan::load {

namespace {

std::vector<effect_record> itm_spl_effects(std::string_view contents) {
  // Contents shorter than 8 bytes give a shorter view, which fails the comparison below.
  std::string_view sig = contents.substr(0, 8);
  if (sig != "SPL V1  " && sig != "ITM V1  ") throw failure("not a valid SPL/ITM file (wrong sig)");
  std::int64_t table = util::read_int(contents, itm_spl_effect_table_field);
  auto length = static_cast<std::int64_t>(contents.size());
  if (table < 0 || table > length)
    throw failure(util::format("effect table offset %lld lies outside the file (%lld bytes)",
                               static_cast<long long>(table), static_cast<long long>(length)));
  // The table is inside the file, so every whole record after it is too.
  std::size_t count = static_cast<std::size_t>(length - table) / itm_spl_effect_size;
  std::vector<effect_record> records;
  records.reserve(count);
  // A table at 850 in a 1000-byte file leaves 150 bytes: records at 850, 898 and 946, with 6 bytes
  // ignored.
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t pos = static_cast<std::size_t>(table) + itm_spl_effect_size * i;
    effect_record r;
    r.opcode = util::read_short(contents, pos);
    r.target = util::read_byte(contents, pos + 0x02);
    r.param1 = util::read_int(contents, pos + 0x04);
    r.param2 = util::read_int(contents, pos + 0x08);
    r.resist_dispel = util::read_byte(contents, pos + 0x0D);
    r.offset = static_cast<std::int64_t>(pos);
    records.push_back(r);
  }
  return records;
}

}  // namespace

std::vector<effect_record> read_itm_spl_effects(orvan::run& r, std::string_view contents) {
  try {
    return itm_spl_effects(contents);
  } catch (const failure&) {
    r.console->out("oops\n");
    return {};
  }
}

std::vector<effect_record> read_eff_effect(std::string_view contents) {
  if (contents.substr(0, 8) != "EFF V2.0") throw failure("not a valid EFF v2.0 file (wrong sig)");
  effect_record r;
  // Opcode and target are read with read_int here, unlike the narrower reads for ITM/SPL records.
  r.opcode = util::read_int(contents, 0x10);
  r.target = util::read_int(contents, 0x14);
  r.param1 = util::read_int(contents, 0x1C);
  r.param2 = util::read_int(contents, 0x20);
  return {r};
}

}  // namespace orvan::load
