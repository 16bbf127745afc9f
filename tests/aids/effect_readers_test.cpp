// The effect readers of item, spell and effect files, and the opcode names.
#include <gtest/gtest.h>

#include <climits>

#include "aids/eff_table.hpp"
#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "game/effects.hpp"
#include "game/sample_support.hpp"
#include "sample_game/items.hpp"

namespace orvan {
namespace {

using load::effect_record;
using sample::effect_desc;
using testing_support::console_of;

// A display-string and an immunity effect among the global effects, two effects on an
// ability, and 20 trailing bytes that do not make a record.
sample::item_desc mixed_item() {
  sample::item_desc s;
  s.name1 = 62170;
  // Each effect gives its opcode, target, first and second parameter and a fifth value, in the
  // order in which effect_record holds them; the record adds its file offset at the end.
  s.global_effects = {{139, 1, 62175, 0, 3}, {101, 2, 0, 25, 0}};
  // These values test widths and signs: 0x140 does not fit one byte nor 0x10000 two, -5 and -1
  // must stay negative, and 255 must not turn into -1.
  s.abilities = {{{{12, 2, -5, 0x10000, 1}, {0x140, 0, 7, -1, 255}}}};
  s.trailing = std::string(20, '\x7f');
  return s;
}

TEST(ItmSplEffects, ReadsEveryWholeRecordFromTheTableToTheEnd) {
  orvan::run rs;
  for (bool spell : {false, true}) {
    SCOPED_TRACE(spell ? "SPL" : "ITM");
    sample::item_desc s = mixed_item();
    std::string bytes = spell ? sample::spl_bytes(s) : sample::itm_bytes(s);
    // The place where record i starts. It depends on the kind of file, so the same item has
    // different offsets as ITM and as SPL.
    auto at = [&](std::size_t i) {
      return static_cast<std::int64_t>(sample::effect_offset(s, spell, i));
    };
    std::vector<effect_record> expected = {
        {139, 1, 62175, 0, 3, at(0)},
        {101, 2, 0, 25, 0, at(1)},
        {12, 2, -5, 0x10000, 1, at(2)},
        {0x140, 0, 7, -1, 255, at(3)},
    };
    std::vector<effect_record> got;
    // The empty console shows that the 20 bytes left over are dropped without the oops that an
    // unreadable file gives.
    EXPECT_EQ(console_of([&] { got = load::read_itm_spl_effects(rs, bytes); }), "");
    EXPECT_EQ(got, expected);
  }
}

TEST(ItmSplEffects, TableAtTheEndOfTheFileHasNoRecords) {
  orvan::run rs;
  sample::item_desc s;
  std::string bytes = sample::itm_bytes(s);
  // The four bytes at 0x6A hold the offset of the effect table. The case is only tested if that
  // offset equals the file size, so this is checked first.
  ASSERT_EQ(static_cast<std::size_t>(util::read_int(bytes, 0x6A)), bytes.size());
  // Starting with one record makes sure that an empty result comes from the reader.
  std::vector<effect_record> got = {effect_record{}};
  EXPECT_EQ(console_of([&] { got = load::read_itm_spl_effects(rs, bytes); }), "");
  EXPECT_TRUE(got.empty());
}

TEST(ItmSplEffects, UnreadableFilesSayOopsAndGiveNoRecords) {
  orvan::run rs;
  std::string good = sample::itm_bytes(mixed_item());
  // Replaces only the table offset in a copy, so the length and all other bytes stay valid.
  auto with_table = [&](std::int32_t table) {
    std::string b = good;
    b.replace(0x6A, 4, util::write_int(table));
    return b;
  };
  struct bad_case {
    const char* what;
    std::string bytes;
  };
  // An offset equal to the file size is accepted, as the test above shows, so one more is the
  // first bad value. The cut at 0x6C leaves two of the four bytes at 0x6A. The explicit length 8
  // keeps the NULs in the string, which would otherwise end at the first one.
  const bad_case cases[] = {
      {"empty", ""},
      {"wrong signature", "ITM V2  " + good.substr(8)},
      {"signature padded with NULs", std::string("ITM V1\0\0", 8) + good.substr(8)},
      {"too short for the table offset", good.substr(0, 0x6C)},
      {"table one byte beyond the end", with_table(static_cast<std::int32_t>(good.size() + 1))},
      {"table far beyond the end", with_table(INT32_MAX)},
      {"negative table", with_table(-48)},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<effect_record> got = {effect_record{}};
    EXPECT_EQ(console_of([&] { got = load::read_itm_spl_effects(rs, c.bytes); }), "oops\n");
    EXPECT_TRUE(got.empty());
  }
}

TEST(EffEffect, ReadsTheSingleRecord) {
  sample::eff_desc s;
  s.opcode = 139;
  s.target = 2;
  s.param1 = -1;
  s.param2 = 77;
  // The final 0 is the offset: the single record of an effect file is reported at 0.
  std::vector<effect_record> expected = {{139, 2, -1, 77, 0, 0}};
  EXPECT_EQ(load::read_eff_effect(sample::eff_bytes(s)), expected);
}

TEST(EffEffect, BadSignatureOrShortFileFails) {
  sample::eff_desc wrong;
  wrong.signature = "EFF V1.0";
  try {
    load::read_eff_effect(sample::eff_bytes(wrong));
    // Reached only when nothing was thrown; without it a reader that accepts the file would pass
    // the test.
    ADD_FAILURE() << "read a file with a wrong signature";
  } catch (const failure& e) {
    EXPECT_STREQ(e.what(), "not a valid EFF v2.0 file (wrong sig)");
  }
  EXPECT_THROW(load::read_eff_effect("EFF V2"), failure);
  // Cut inside the second parameter.
  EXPECT_THROW(load::read_eff_effect(sample::eff_bytes({}).substr(0, 0x22)), failure);
}

TEST(EffectName, NamesFromTheTableAndBeyondIt) {
  struct name_case {
    std::int64_t opcode;
    const char* name;
  };
  // Names stored in the table have upper-case digits, as in 3D, while the format for opcodes
  // beyond it gives lower-case ones, as in abcd. An opcode of -1 is shown as an unsigned 32-bit
  // number, hence ffffffff.
  const name_case cases[] = {
      {0x000, "Bonus to AC"},          {0x03D, "Unknown (3D)"},    {0x065, "Immunity to effect"},
      {0x081, "Aid (non-cumulative)"}, {0x08B, "Display string"},  {0x0B2, "THAC0 vs. type bonus"},
      {0x0D1, "Power word: Kill"},     {0x116, "THAC0 bonus"},     {0x11C, "THACO bonus"},
      {0x135, "Set local variable"},   {0x13C, "Rest (Wish)"},     {0x13F, "Unknown (13F)"},
      {0x140, "Unknown (140)"},        {0xABCD, "Unknown (abcd)"}, {-1, "Unknown (ffffffff)"},
  };
  for (const name_case& c : cases) EXPECT_EQ(aids::effect_name(c.opcode), c.name) << c.opcode;
}

TEST(EffectName, TableEntriesWithoutAMeaningCarryTheirOwnOpcode) {
  for (std::int64_t op = 0; op < aids::effect_name_count; ++op) {
    std::string name = aids::effect_name(op);
    ASSERT_FALSE(name.empty()) << op;
    if (name.rfind("Unknown (", 0) == 0) {
      // The expected name is rebuilt from the index, so an entry that was shifted or carries
      // another opcode's number fails here.
      EXPECT_EQ(name, util::format("Unknown (%X)", static_cast<unsigned>(op)));
    }
  }
}

}  // namespace
}  // namespace orvan
