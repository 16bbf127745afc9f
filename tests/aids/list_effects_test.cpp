// The effect listing of item, spell and effect resources on the text-output channel.
#include "aids/list_effects.hpp"

#include <gtest/gtest.h>

#include "aids/support.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "sample_game/items.hpp"

namespace orvan::aids {
namespace {

using aids_test::run_with_channel;
using sample::in_archive;
using sample::in_override;

// Display-string effects inside and outside the string table, immunities naming a known
// and an unknown opcode, opcodes named from the table and by the format, ability effects
// after the global ones, and 47 trailing bytes that do not make a record.
sample::item_desc mixed_item() {
  sample::item_desc s;
  s.global_effects = {{139, 1, 9}, {101, 1, 0, 139}, {139, 1, 10}, {139, 1, -1}};
  s.abilities = {{{{12, 2, 5}, {101, 1, 0, 0x140}, {0x3D, 1}, {0x140, 1}}}};
  s.trailing = std::string(47, 'z');
  return s;
}

const char* const mixed_lines =
    "\tDisplay string ~text 9~ [WARM] #9\n"
    "\tImmunity to effect (Display string)\n"
    "\tDisplay string <Invalid Strref 10> #10\n"
    "\tDisplay string <Invalid Strref -1> #-1\n"
    "\tDamage\n"
    "\tImmunity to effect (Unknown (140))\n"
    "\tUnknown (3D)\n"
    "\tUnknown (140)\n";

sample::eff_desc eff(std::int32_t opcode, std::int32_t param1, std::string sig = "EFF V2.0") {
  sample::eff_desc e;
  e.signature = std::move(sig);
  e.opcode = opcode;
  e.param1 = param1;
  return e;
}

// A game with ten strings whose items, spells and effects lie in a compressed archive and
// in override; the override copy of CURE.ITM hides the archived one. Diagnostics go to a
// debug log, so the console shows only what the user is meant to see.
class ListEffects : public ::testing::Test {
 protected:
  orvan::run rs;
  void SetUp() override {
    sample::game_desc d;
    d.archives = {{"data\\Items.bif", true, 256}};
    sample::item_desc damage, display;
    damage.global_effects = {{12, 1}};
    display.global_effects = {{139, 1, 3}};
    sample::item_desc beyond = mixed_item();
    beyond.effect_table_offset = 1 << 20;
    d.resources = {
        {"MIXED", "ITM", sample::itm_bytes(mixed_item()), in_archive{"data\\Items.bif"}},
        {"MIXED", "SPL", sample::spl_bytes(mixed_item()), in_override{}},
        {"CURE", "ITM", sample::itm_bytes(damage), in_archive{"data\\Items.bif"}},
        {"CURE", "ITM", sample::itm_bytes(display), in_override{}},
        {"SHOUT", "EFF", sample::eff_bytes(eff(139, 3)), in_archive{"data\\Items.bif"}},
        {"ODD", "EFF", sample::eff_bytes(eff(-2, 0)), in_override{}},
        {"OLD", "EFF", sample::eff_bytes(eff(12, 0, "EFF V1.0")), in_override{}},
        {"NONE", "ITM", sample::itm_bytes({}), in_archive{"data\\Items.bif"}},
        {"BEYOND", "ITM", sample::itm_bytes(beyond), in_override{}},
        {"GUARD", "CRE", sample::cre_bytes({1, 2}), in_archive{"data\\Items.bif"}},
    };
    for (int i = 0; i < 10; ++i)
      d.dialog.push_back(sample::text("text " + std::to_string(i), i == 9 ? "WARM" : ""));
    sample::write_game(d, dir_ / "game");
    util::init_log(rs, dir_ / "test.debug");
    g_ = load::load_game(rs, load::game_settings{.game_paths = {dir_ / "game"}});
  }
  void TearDown() override {
    util::close_log(rs);
    biff::remove_temp_copies(rs, g_.inflated);  // the inflated copy of the compressed archive
  }
  aids_test::outputs list(const std::vector<std::string>& queue) {
    return run_with_channel([&](platform::out_file& out) { list_effect_queue(g_, queue, out); });
  }
  sample::temp_dir dir_;
  load::game g_;
};

TEST_F(ListEffects, ItemsAndSpellsListEveryEffectInFileOrder) {
  aids_test::outputs got = list({"mixed.itm", "MIXED.Spl", "Mixed.ITM", "cure.itm"});
  EXPECT_EQ(got.channel, std::string("[mixed.itm] has effects:\n") + mixed_lines +
                             "[MIXED.Spl] has effects:\n" + mixed_lines +
                             "[Mixed.ITM] has effects:\n" + mixed_lines +
                             "[cure.itm] has effects:\n\tDisplay string ~text 3~ #3\n");
  EXPECT_EQ(got.console, "");
  EXPECT_FALSE(got.failure);
}

TEST_F(ListEffects, EffectFilesHoldOneRecord) {
  aids_test::outputs got = list({"Shout.eff", "ODD.EFF"});
  EXPECT_EQ(got.channel,
            "[Shout.eff] has effects:\n\tDisplay string ~text 3~ #3\n"
            "[ODD.EFF] has effects:\n\tUnknown (fffffffe)\n");
  EXPECT_FALSE(got.failure);
}

// An item whose effect table cannot be read lists only its header after "oops"; any other
// extension is read as an item or spell.
TEST_F(ListEffects, UnreadableEffectTablesListOnlyTheHeader) {
  aids_test::outputs got = list({"none.itm", "beyond.itm", "guard.cre"});
  EXPECT_EQ(got.channel,
            "[none.itm] has effects:\n[beyond.itm] has effects:\n[guard.cre] has effects:\n");
  EXPECT_EQ(got.console, "oops\noops\n");
  EXPECT_FALSE(got.failure);
}

TEST_F(ListEffects, BadEffectFileOrMissingResourceStopsTheListing) {
  struct stop_case {
    std::vector<std::string> queue;
    std::string channel;
    std::string message;
  };
  const stop_case cases[] = {
      {{"old.eff", "mixed.itm"},
       "[old.eff] has effects:\n",
       "not a valid EFF v2.0 file (wrong sig)"},
      {{"cure.itm", "nope.itm", "mixed.itm"},
       "[cure.itm] has effects:\n\tDisplay string ~text 3~ #3\n",
       "resource NOPE.ITM not found"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.queue.front());
    aids_test::outputs got = list(c.queue);
    EXPECT_EQ(got.failure.value_or("(no failure)"), c.message);
    EXPECT_EQ(got.channel, c.channel);
  }
}

}  // namespace
}  // namespace orvan::aids
