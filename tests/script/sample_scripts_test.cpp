// The sample-game builder's script resources against the program's readers: every BCS it
// writes reads back and writes out unchanged, its IDS tables read as described, and the
// bundled game's scripts decompile through the tables in its archive.
#include "sample_game/scripts.hpp"

#include <gtest/gtest.h>

#include "script/baf_emit.hpp"
#include "script/bcs.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

// A description that sets every field, with negative and extreme numbers.
std::vector<sample::bcs_block> every_field() {
  sample::bcs_object o;
  // Gives the values -200, -163 and so on up to 244, all different, so a field read from the wrong
  // place shows up as a wrong number.
  for (std::size_t i = 0; i < 13; ++i) o.fields[i] = static_cast<std::int32_t>(i * 37) - 200;
  o.name = "Some Name";
  o.rect = {0, -5, 640, 480};
  o.extra1 = -1;
  o.extra2 = 2147483647;
  // Object2 is left at its defaults between filled objects, so both forms occur in one action. The
  // lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
  // int.
  sample::bcs_action a{.id = 42,
                       .actor = o,
                       .object1 = o,
                       .object2 = sample::bcs_object{},
                       .int1 = -2147483647 - 1,
                       .x = -1,
                       .y = 99,
                       .int2 = 7,
                       .int3 = -8,
                       .string1 = "first",
                       .string2 = "second"};
  // The first block has one trigger and two responses, one with two equal actions and one with
  // none. The second block is wholly empty.
  return {
      {{{.id = 0x4089,
         .param1 = 2,
         .negated = true,
         .param2 = -3,
         .param3 = 4,
         .string1 = "GLOBALvar",
         .string2 = "two words",
         .object = o}},
       {{.weight = 0, .actions = {a, a}}, {.weight = -5, .actions = {}}}},
      {},
  };
}

TEST(SampleScripts, EveryWrittenScriptReadsBackUnchanged) {
  orvan::run rs;
  auto scripts = sample::bundled_scripts();
  scripts.push_back({"EVERY", every_field()});
  // A script without any blocks must survive the round trip too.
  scripts.push_back({"EMPTY", {}});
  for (const auto& [name, blocks] : scripts) {
    for (bool with_subrace : {false, true}) {
      std::string text = sample::encode_bcs(blocks, with_subrace);
      bcs::script s;
      // The reader is not told whether the text has the subrace field; only the writers on either
      // side take the flag.
      captured([&] { s = bcs::parse_bcs(rs, name + ".BCS", text); });
      EXPECT_EQ(bcs::bcs_text(s, with_subrace), text) << name << " " << with_subrace;
      EXPECT_EQ(s.size(), blocks.size());
    }
  }
  // The fields land where the format puts them.
  bcs::script s;
  // A round trip would still succeed if reading and writing confused the same two fields.
  // Comparing named fields with the description rules that out.
  captured([&] { s = bcs::parse_bcs(rs, "EVERY.BCS", sample::encode_bcs(every_field(), true)); });
  // Takes the second of the two equal actions, so the reader must also have stopped exactly at the
  // end of the first. A missing element makes at() throw.
  const bcs::action& a = s.at(0).responses.at(0).actions.at(1);
  // Element 3 of fields, 3 * 37 - 200 = -89, is the subrace; element 12, which is 244, is
  // identifier5.
  EXPECT_EQ(a.actor.subrace, 3 * 37 - 200);
  EXPECT_EQ(a.actor.identifier5, 12 * 37 - 200);
  EXPECT_EQ(a.actor.rect, (std::array<std::int32_t, 4>{0, -5, 640, 480}));
  EXPECT_EQ(a.actor.extra2, 2147483647);
  EXPECT_EQ(a.int1, -2147483647 - 1);
  // The separate x and y of the description come back as one point.
  EXPECT_EQ(a.point, (bcs::point{-1, 99}));
  EXPECT_EQ(a.string2, "second");
  EXPECT_TRUE(s.at(0).triggers.at(0).negated);
  EXPECT_EQ(s.at(0).responses.at(1).weight, -5);
}

class SampleIds : public ScriptGame {
 protected:
  void SetUp() override { make_game(false); }
};

TEST_F(SampleIds, EncodedTablesReadAsDescribed) {
  put("MINE.IDS", sample::encode_ids({{0x4001, "Foo(O:Who*,I:How*MINE)", true},
                                      {-3, "Negative", false},
                                      {0xFFFFFFFF, "All", true}}));
  std::vector<ids::ids_entry> entries;
  captured([&] { entries = ids::get_ids_table(g_, "MINE").entries; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].value, 0x4001);
  EXPECT_EQ(entries[0].params.at(1).param_ids, "MINE");
  EXPECT_EQ(entries[1].value, -3);
  // 0xFFFFFFFF has all 32 bits set, which is -1 as a signed value.
  EXPECT_EQ(entries[2].value, -1);
}

// The bundled game, written to disk and loaded as a user's game would be.
class BundledGame : public ::testing::Test {
 protected:
  // Declared before g_ and so destroyed after it; the game is loaded with a reference to this run.
  orvan::run rs;
  void SetUp() override {
    sample::write_game(sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids"), dir_.path);
    // Directory listings may have been remembered before the game was written. They are dropped so
    // that loading sees the new files.
    platform::forget_cached_directories();
    captured([&] { g_ = load::load_game(rs, load::game_settings{.game_paths = {dir_.path}}); });
  }
  // Follows the program's own path from resource bytes to parsed script to BAF text. Console
  // output is swallowed, and an exception from any step ends the test.
  std::string decompiled(const std::string& name) {
    std::string text;
    captured([&] {
      std::string bytes = load::load_resource(g_, true, name, "BCS").bytes;
      text = baf::baf_text(g_, bcs::parse_bcs(rs, name + ".BCS", bytes));
    });
    return text;
  }
  sample::temp_dir dir_;
  load::game g_;
};

TEST_F(BundledGame, ScriptsDecompileThroughTheArchivedTables) {
  // The expected text takes its string comments from g_.dialog, the string table loaded from disk.
  for (const char* name : {"BALDUR", "OGRE01", "AR0100"})
    EXPECT_EQ(decompiled(name), bundled_baf(name, g_.dialog)) << name;
}

}  // namespace
}  // namespace orvan::script_test
