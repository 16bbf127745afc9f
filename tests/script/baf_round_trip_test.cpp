// Realistic area, creature and cutscene scripts against the BG2-like tables: compiled,
// written as BCS, read back, printed as BAF by the decompiler and compiled again, they give
// the same BCS bytes.
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "dialog/tra.hpp"
#include "script/baf.hpp"
#include "script/baf_emit.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

const std::string baf_dir = std::string(ORVAN_FIXTURES_DIR) + "/baf/";

class BafRoundTrip : public ScriptGame {
 protected:
  void SetUp() override {
    ScriptGame::SetUp();
    add_string("The square is quiet tonight.");  // 0, reused
    add_string("Well met.");                     // 1, reused
    tr_.next = static_cast<std::int64_t>(g_.dialog.size());
    tra::load_translations(
        tr_,
        {{1, dlg::Literal{tlk::literal_text{"Find the captain.", "", "Find the captain.", ""}}},
         {2, dlg::Strref{1}}});
  }
  bcs::script compile(const std::string& name, const std::string& text) {
    bcs::script s;
    captured([&] { s = baf::compile_baf(rs, name, text, {&g_, {&tr_, &g_, nullptr}}); });
    return s;
  }
  tra::translations tr_;
};

TEST_F(BafRoundTrip, RealisticScriptsRecompileByteForByte) {
  std::string all_baf;
  for (const char* name : {"ar0100", "guard", "cut01a"}) {
    std::string source = util::load_file(rs, baf_dir + name + ".baf");
    std::string bcs1 = bcs::bcs_text(compile(name, source), false);
    bcs::script read;
    std::string baf2;
    captured([&] {
      read = bcs::parse_bcs(rs, std::string(name) + ".bcs", bcs1);
      baf2 = baf::baf_text(g_, read);
    });
    std::size_t strings_before = tr_.added.size();
    bcs::script again = compile(std::string(name) + " again", baf2);
    EXPECT_EQ(bcs::bcs_text(again, false), bcs1) << name << "\n" << baf2;
    EXPECT_EQ(tr_.added.size(), strings_before) << "the decompiled text names strrefs";
    std::string baf3;
    captured([&] { baf3 = baf::baf_text(g_, again); });
    EXPECT_EQ(baf3, baf2) << name;
    all_baf += baf2;
  }
  // What the scripts hold survives the trip.
  for (const char* line : {
           "  OR(2)\n    TimeOfDay(NIGHT)\n    TimeOfDay(DUSK)\nTHEN\n  RESPONSE #60\n",
           "  RESPONSE #1\n    NoAction()\n",
           "    CreateCreature(\"BANDIT03\",[-10.-20],0)",
           "    SetGlobalTimer(\"AmbushTimer\",\"AR0100\",ONE_DAY)\n",
           "    DisplayString(Myself,0)",
           "    AddJournalEntry(2,QUEST)\n",
           "    ActionOverride(\"Guard01\",DisplayStringHead(Myself,1))  // ~Well met.~\n",
           "    ActionOverride(\"Bandit01\",EscapeArea())\n",
           "  AttackedBy([GOODCUTOFF.0.0.THIEF],DEFAULT)\n",
           "  See([EVILCUTOFF.HUMANOID.HUMAN.MAGE.0.MALE.CHAOTIC_EVIL])\n",
           "    AttackNoSound(LastTargetedBy(LastAttackerOf(Player2)))\n",
           "    ActionOverride(NearestEnemyOf(LastSeenBy(LastTalkedToBy(Myself))),Help())\n",
           "    Spell(LastSeenBy(Myself),WIZARD_MAGIC_MISSILE)\n",
           "    TriggerActivation(\"Tran0200\",TRUE)\n",
       })
    EXPECT_NE(all_baf.find(line), std::string::npos) << line << "\nin\n" << all_baf;
  // A name with a line end inside is shown in a comment on one line.
  std::string two_lines = "IF\n  HasItem(\"two\nlines\",\"Some\none\")\nTHEN\nEND\n";
  std::string compiled = bcs::bcs_text(compile("names", two_lines), false);
  std::string printed;
  captured([&] { printed = baf::baf_text(g_, bcs::parse_bcs(rs, "names.bcs", compiled)); });
  EXPECT_NE(printed.find("  // twolines\n"), std::string::npos) << printed;
  EXPECT_EQ(bcs::bcs_text(compile("names again", printed), false), compiled) << printed;

  // New texts: without a female table the cutscene's two-form greeting is the male entry 1.
  ASSERT_EQ(tr_.added.size(), 2u);
  EXPECT_EQ(tr_.added[0].first.male_text, "Find the captain.");
  EXPECT_EQ(tr_.added[1].first, (tlk::literal_text{"Halt! Who goes there?", "GUARD01",
                                                   "Halt! Who goes there?", "GUARD01"}));
}

}  // namespace
}  // namespace orvan::script_test
