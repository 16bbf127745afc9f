/*
 * Turns the text of a patch location into a byte offset, first by a linear search of a fixed table
 * and then by reading the text as an integer. The offset is not compared with any contents here:
 * an integer may be negative or past the end, so callers must check it before use. Text that fits
 * neither way is logged with the whole table before the failure is thrown.
 */
#include "installer/tp_table.hpp"

#include <array>
#include <string>

#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/text.hpp"

namespace orvan::tp {

namespace {

// The size has to follow the number of rows: too many rows do not compile, but too few leave rows
// with an empty name and offset 0, which an empty location would then match. Two names may share
// an offset, as NAME2 and STORE_NAME do at 0x0C, because the lookup only goes from name to offset.
// Of two equal names the first would win.
constexpr std::array<symbolic_location, 82> table = {{
    {"NAME1", 0x08},
    {"NAME2", 0x0C},
    {"STORE_NAME", 0x0C},
    {"UNIDENTIFIED_DESC", 0x50},
    {"DESC", 0x54},
    {"INITIAL_MEETING", 0xA4},
    {"MORALE", 0xA8},
    {"HAPPY", 0xAC},
    {"UNHAPPY_ANNOYED", 0xB0},
    {"UNHAPPY_SERIOUS", 0xB4},
    {"UNHAPPY_BREAKING", 0xB8},
    {"LEADER", 0xBC},
    {"TIRED", 0xC0},
    {"BORED", 0xC4},
    {"BATTLE_CRY1", 0xC8},
    {"BATTLE_CRY2", 0xCC},
    {"BATTLE_CRY3", 0xD0},
    {"BATTLE_CRY4", 0xD4},
    {"BATTLE_CRY5", 0xD8},
    {"ATTACK1", 0xDC},
    {"ATTACK2", 0xE0},
    {"ATTACK3", 0xE4},
    {"ATTACK4", 0xE8},
    {"DAMAGE", 0xEC},
    {"DYING", 0xF0},
    {"HURT", 0xF4},
    {"AREA_FOREST", 0xF8},
    {"AREA_CITY", 0xFC},
    {"AREA_DUNGEON", 0x100},
    {"AREA_DAY", 0x104},
    {"AREA_NIGHT", 0x108},
    {"SELECT_COMMON1", 0x10C},
    {"SELECT_COMMON2", 0x110},
    {"SELECT_COMMON3", 0x114},
    {"SELECT_COMMON4", 0x118},
    {"SELECT_COMMON5", 0x11C},
    {"SELECT_COMMON6", 0x120},
    {"SELECT_ACTION1", 0x124},
    {"SELECT_ACTION2", 0x128},
    {"SELECT_ACTION3", 0x12C},
    {"SELECT_ACTION4", 0x130},
    {"SELECT_ACTION5", 0x134},
    {"SELECT_ACTION6", 0x138},
    {"SELECT_ACTION7", 0x13C},
    {"INTERACTION1", 0x140},
    {"INTERACTION2", 0x144},
    {"INTERACTION3", 0x148},
    {"INTERACTION4", 0x14C},
    {"INTERACTION5", 0x150},
    {"INSULT", 0x154},
    {"COMPLIMENT1", 0x160},
    {"COMPLIMENT2", 0x164},
    {"COMPLIMENT3", 0x168},
    {"SPECIAL1", 0x16C},
    {"SPECIAL2", 0x170},
    {"SPECIAL3", 0x174},
    {"REACT_TO_DIE_GENERAL", 0x178},
    {"REACT_TO_DIE_SPECIFIC", 0x17C},
    {"MISCELLANEOUS", 0x180},
    {"RESPONSE_TO_COMPLIMENT2", 0x184},
    {"RESPONSE_TO_COMPLIMENT3", 0x188},
    {"RESPONSE_TO_INSULT1", 0x18C},
    {"RESPONSE_TO_INSULT2", 0x190},
    {"RESPONSE_TO_INSULT3", 0x194},
    {"DIALOGUE_HOSTILE", 0x198},
    {"DIALOGUE_DEFAULT", 0x19C},
    {"SELECT_RARE1", 0x1A0},
    {"SELECT_RARE2", 0x1A4},
    {"CRITICAL_HIT", 0x1A8},
    {"CRITICAL_MISS", 0x1AC},
    {"TARGET_IMMUNE", 0x1B0},
    {"INVENTORY_FULL", 0x1B4},
    {"PICKED_POCKET", 0x1B8},
    {"EXISTANCE1", 0x1BC},
    {"HIDDEN_IN_SHADOWS", 0x1BC},
    {"EXISTANCE2", 0x1C0},
    {"SPELL_DISRUPTED", 0x1C0},
    {"EXISTANCE3", 0x1C4},
    {"SET_A_TRAP", 0x1C4},
    {"EXISTANCE4", 0x1C8},
    {"EXISTANCE5", 0x1CC},
    {"BIO", 0x1CC},
}};

}  // namespace

// The span refers to the static table, so it stays valid for the whole program.
std::span<const symbolic_location> symbolic_locations() {
  return table;
}

std::int64_t resolve_location(orvan::run& r, std::string_view text) {
  // Names come before integers: "DESC" gives 84 (0x54), while "desc" matches no row and goes on to
  // the integer parser.
  for (const auto& l : table)
    if (l.name == text) return l.offset;
  if (auto v = util::parse_integer(text)) return *v;
  // A view need not end in a zero byte, so it is copied before c_str is used.
  std::string t(text);
  util::log_and_print(r, "ERROR: unknown symbolic patch location [%s]\n", t.c_str());
  for (const auto& l : table) {
    std::string name(l.name);
    util::log_and_print(r, "\tKnown symbolic location [%s] means 0x%llx\n", name.c_str(),
                        static_cast<unsigned long long>(l.offset));
  }
  throw failure("unknown symbolic patch location [" + t + "]");
}

}  // namespace orvan::tp
