// The effect listing of item, spell and effect resources on the text-output channel.
#include "aids/list_effects.hpp"

#include <gtest/gtest.h>

#include "aids/support.hpp"
#include "common/failure.hpp"
#include "sample_game/items.hpp"

namespace orvan::aids {
namespace {

using aids_test::run_with_channel;
using aids_test::write_file;

// Resources are found in a search directory of an otherwise empty game whose DIALOG.TLK
// has ten strings.
class ListEffects : public aids_test::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    load::reset_settings();
    load::add_search_path("over");
    g_ = load::no_game();
    for (int i = 0; i < 10; ++i) {
      tlk::tlk_entry e;
      e.text = "text " + std::to_string(i);
      if (i == 9) e.sound = "WARM";
      g_.dialog.push_back(e);
    }
  }
  void TearDown() override {
    load::reset_settings();
    InTempDir::TearDown();
  }
  aids_test::outputs list(const std::vector<std::string>& queue) {
    return run_with_channel([&](platform::out_file& out) { list_effect_queue(g_, queue, out); });
  }
  load::game g_;
};

sample::item_spec mixed_item() {
  sample::item_spec s;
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

TEST_F(ListEffects, ItemsAndSpellsListEveryEffectInFileOrder) {
  write_file("over/mixed.itm", sample::itm_bytes(mixed_item()));
  write_file("over/mixed.spl", sample::spl_bytes(mixed_item()));
  aids_test::outputs got = list({"mixed.itm", "MIXED.Spl"});
  EXPECT_EQ(got.channel, std::string("[mixed.itm] has effects:\n") + mixed_lines +
                             "[MIXED.Spl] has effects:\n" + mixed_lines);
  EXPECT_EQ(got.console, "");
}

TEST_F(ListEffects, EffectFilesHoldOneRecord) {
  sample::eff_spec shout;
  shout.opcode = 139;
  shout.param1 = 3;
  write_file("over/shout.eff", sample::eff_bytes(shout));
  sample::eff_spec odd;
  odd.opcode = -2;
  write_file("over/odd.eff", sample::eff_bytes(odd));
  aids_test::outputs got = list({"Shout.eff", "ODD.EFF"});
  EXPECT_EQ(got.channel,
            "[Shout.eff] has effects:\n\tDisplay string ~text 3~ #3\n"
            "[ODD.EFF] has effects:\n\tUnknown (fffffffe)\n");
}

// An item whose effect table cannot be read lists only its header after "oops"; any other
// extension is read as an item or spell.
TEST_F(ListEffects, UnreadableEffectTablesListOnlyTheHeader) {
  write_file("over/none.itm", sample::itm_bytes({}));
  sample::item_spec beyond = mixed_item();
  beyond.effect_table_offset = 1 << 20;
  write_file("over/beyond.itm", sample::itm_bytes(beyond));
  write_file("over/guard.cre", sample::cre_bytes({1, 2}));
  aids_test::outputs got = list({"none.itm", "beyond.itm", "guard.cre"});
  EXPECT_EQ(got.channel,
            "[none.itm] has effects:\n[beyond.itm] has effects:\n[guard.cre] has effects:\n");
  EXPECT_EQ(got.console, "oops\noops\n");
}

TEST_F(ListEffects, BadEffectFileOrMissingResourceStopsTheListing) {
  sample::eff_spec old;
  old.signature = "EFF V1.0";
  write_file("over/old.eff", sample::eff_bytes(old));
  write_file("over/mixed.itm", sample::itm_bytes(mixed_item()));
  struct stop_case {
    std::vector<std::string> queue;
    std::string channel;
    std::string message;
  };
  const stop_case cases[] = {
      {{"old.eff", "mixed.itm"},
       "[old.eff] has effects:\n",
       "not a valid EFF v2.0 file (wrong sig)"},
      {{"nope.itm", "mixed.itm"}, "", "resource NOPE.ITM not found"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.queue.front());
    std::string channel;
    try {
      run_with_channel([&](platform::out_file& out) {
        try {
          list_effect_queue(g_, c.queue, out);
        } catch (...) {
          platform::flush(out);
          channel = aids_test::read_file("channel.txt");
          throw;
        }
      });
      ADD_FAILURE() << "listed";
    } catch (const failure& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_EQ(channel, c.channel);
  }
}

}  // namespace
}  // namespace orvan::aids
