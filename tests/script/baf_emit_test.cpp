// BAF emission: names, argument matching through the typed pool, object forms, global
// variables, OR indentation, ActionOverride, the choice among entries of equal value, and
// the comments.
#include "script/baf_emit.hpp"

#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "driver/conversions.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

using bcs::script_object;

// An object with the given fields (by their index 0-12) set.
script_object obj(std::initializer_list<std::pair<int, std::int32_t>> fields,
                  const std::string& name = "") {
  // Starting from empty_object leaves everything not listed neutral, above all the rectangle,
  // whose neutral value is -1 four times and not 0. The assignment reaches o because object_field
  // gives access to the field itself.
  script_object o = bcs::empty_object();
  for (auto [index, value] : fields) bcs::object_field(o, index) = value;
  o.name = name;
  return o;
}
script_object named(const std::string& name) {
  return obj({}, name);
}

// Positions in the 13-field object, counted with subrace in whichever layout the game uses. In the
// layout without subrace the field index and the printed position part ways after race: alignment
// is field 7 but the seventh specifier, position 6.
constexpr int ea = 0, race = 2, subrace = 3, alignment = 7, id1 = 8, id2 = 9, id3 = 10;
// Values of the BG2-like tables.
constexpr int PC = 2, ENEMY = 255, ELF = 2, Myself = 1, NearestEnemyOf = 12, LastSeenBy = 18,
              Player1 = 21;

// Fields without a parameter here (param2, param3, string2) keep the defaults of bcs::trigger.
bcs::trigger trig(std::int32_t id, std::int32_t param1 = 0, const std::string& string1 = "",
                  script_object object = bcs::empty_object(), bool negated = false) {
  bcs::trigger t;
  t.id = id;
  t.param1 = param1;
  t.string1 = string1;
  t.object = std::move(object);
  t.negated = negated;
  return t;
}

// object1 is the action's first argument object, not its actor. The actor and the point keep their
// defaults, so a test that wants an ActionOverride or a position sets them on the result.
bcs::action act(std::int32_t id, script_object object1 = bcs::empty_object(),
                const std::string& string1 = "", std::int32_t int1 = 0) {
  bcs::action a;
  a.id = id;
  a.object1 = std::move(object1);
  a.string1 = string1;
  a.int1 = int1;
  return a;
}

// A resource whose strref field at `offset` holds `strref`.
std::string named_resource(std::size_t offset, std::int32_t strref) {
  // The strref follows directly on `offset` zero bytes, so the resource ends with the field. For
  // offset 12 that makes 16 bytes, the shortest resource that still holds the whole strref.
  std::string bytes(offset, '\0');
  util::put_int(bytes, strref);
  return bytes;
}

// Prints scripts against the game set up by ScriptGame and keeps the console output apart from the
// BAF text, so that a test can check both.
class BafEmit : public ScriptGame {
 protected:
  std::string baf(const bcs::script& s) {
    std::string text;
    printed_ = captured([&] { text = baf::baf_text(g_, s); });
    return text;
  }
  // Holds the console output of the latest baf call only. Each call overwrites it, so a check on
  // it has to come before the next call.
  std::string printed_;
};

// Strrefs are handed out in the order of the add_string calls, and the resources below refer to
// them by number. A string inserted further up would shift the names expected in the comments.
TEST_F(BafEmit, WritesReadableSource) {
  add_string("Ogre");               // 0
  add_string("Long Sword");         // 1
  add_string("Hello there", "HI");  // 2
  add_string("Viconia");            // 3
  put("OGRE01.CRE", named_resource(12, 0));
  put("SW1H01.ITM", named_resource(12, 1));
  put("viconia.cre", named_resource(12, 3));

  bcs::condition_response cr;
  cr.triggers = {
      trig(0x401C, 0, "", obj({{ea, PC}}), true),  // !See([PC])
      trig(0x4089, 2),                             // OR(2)
      trig(0x400F, 1, "GLOBALfoo"),                // Global("foo","GLOBAL",1)
      trig(0x4051, 0, "ogre01"),                   // Dead("ogre01")
      trig(0x400C, 1, "", obj({{id1, Player1}})),  // Class(Player1,MAGE)
      trig(0x401C, 0, "", named("Viconia")),       // See("Viconia")
  };
  // SetGlobal prints two strings, but the action stores one: the scope is the first six
  // characters, the variable name the rest. So LOCALSbar with int1 7 gives "bar","LOCALS",7.
  bcs::action set = act(30, bcs::empty_object(), "LOCALSbar", 7);
  // Identifiers nest from id1 outwards: Myself is innermost, LastSeenBy goes around it and
  // NearestEnemyOf around both. The actor set below then wraps the whole action in ActionOverride.
  bcs::action override_attack =
      act(3, obj({{id1, Myself}, {id2, LastSeenBy}, {id3, NearestEnemyOf}}));
  override_attack.actor = named("Imoen");
  // Here the single identifier encloses the specifiers. The general field between ENEMY and ELF is
  // not set but is still printed as 0, because a specifier is known only by its position.
  bcs::action attack = act(3, obj({{id1, NearestEnemyOf}, {ea, ENEMY}, {race, ELF}}));
  bcs::action move = act(23);
  move.point = {10, -20};
  bcs::action create = act(7, bcs::empty_object(), "ogre01");
  create.point = {5, 6};
  create.int1 = 3;
  bcs::action give = act(140, obj({{id1, Player1}}), "sw1h01", 1);
  bcs::action say = act(269, obj({{id1, Myself}}), "", 2);
  bcs::action spell = act(31, bcs::empty_object(), "spwi101");
  bcs::action no_item = act(82);  // an empty resource name gets no comment
  bcs::response r;
  r.weight = 100;
  r.actions = {set, override_attack, attack, move, create, give, say, spell, no_item};
  bcs::response other;
  other.weight = 0;
  other.actions = {act(111)};
  cr.responses = {r, other};
  // A block with neither triggers nor responses still prints its IF, THEN and END lines.
  bcs::condition_response empty;

  // OR(2) pushes the next two triggers in by two more spaces, and Class is back at the normal
  // depth. The comments come from different places: Ogre through the strref in the creature, Hello
  // there through the action's own strref with its sound in brackets, and spwi101 is the bare
  // name, since no such resource was put.
  EXPECT_EQ(baf({cr, empty}),
            "IF\n"
            "  !See([PC])\n"
            "  OR(2)\n"
            "    Global(\"foo\",\"GLOBAL\",1)\n"
            "    Dead(\"ogre01\")  // ~Ogre~\n"
            "  Class(Player1,MAGE)\n"
            "  See(\"Viconia\")  // ~Viconia~\n"
            "THEN\n"
            "  RESPONSE #100\n"
            "    SetGlobal(\"bar\",\"LOCALS\",7)\n"
            "    ActionOverride(\"Imoen\",Attack(NearestEnemyOf(LastSeenBy(Myself))))\n"
            "    Attack(NearestEnemyOf([ENEMY.0.ELF]))\n"
            "    MoveToPoint([10.-20])\n"
            "    CreateCreature(\"ogre01\",[5.6],3)  // ~Ogre~\n"
            "    GiveItemCreate(\"sw1h01\",Player1,1,0,0)  // ~Long Sword~\n"
            "    DisplayStringHead(Myself,2)  // ~Hello there~ [HI]\n"
            "    SpellRES(\"spwi101\",[ANYONE])  // spwi101\n"
            "    CreateItem(\"\",0,0,0)\n"
            "  RESPONSE #0\n"
            "    DestroySelf()\n"
            "END\n\n"
            "IF\n"
            "THEN\n"
            "END\n\n");
  // A resource that is not there shows its name, and nothing is reported.
  EXPECT_EQ(printed_.find("ERROR"), std::string::npos) << printed_;
  // The same text on a channel.
  EXPECT_EQ(testing_support::channel_text(
                [&](platform::out_file& out) { baf::print_script(g_, out, {cr}); }),
            baf({cr}));
}

// Specifiers print up to the last one that is not zero. With ea 255 and race 2 the result is
// [ENEMY.0.ELF]: the zero in between stays and those after race vanish. When nothing is left to
// print, the object becomes [ANYONE].
TEST_F(BafEmit, ObjectForms) {
  struct {
    script_object object;
    const char* text;
  } cases[] = {
      {bcs::empty_object(), "[ANYONE]"},
      {named("Imoen"), "\"Imoen\""},
      // The name wins over identifiers and specifiers.
      {obj({{id1, Myself}, {ea, PC}}, "Imoen"), "\"Imoen\""},
      {obj({{id1, Myself}}), "Myself"},
      {obj({{id1, Myself}, {id2, LastSeenBy}}), "LastSeenBy(Myself)"},
      // Zero identifiers are skipped, the outermost comes first.
      {obj({{id3, NearestEnemyOf}, {id1, Myself}}), "NearestEnemyOf(Myself)"},
      {obj({{id1, NearestEnemyOf}, {ea, PC}}), "NearestEnemyOf([PC])"},
      {obj({{ea, ENEMY}, {race, ELF}}), "[ENEMY.0.ELF]"},
      {obj({{alignment, 0x11}}), "[0.0.0.0.0.0.LAWFUL_GOOD]"},
      // Values without a name are written in decimal; subrace is not in this layout.
      {obj({{ea, 77}, {subrace, 5}}), "[77]"},
      {obj({{subrace, 5}}), "[ANYONE]"},
      {obj({{id1, 9999}}), "9999"},
  };
  for (const auto& c : cases) {
    // Action 3 is Attack, whose only argument is the object, so the expected texts differ in
    // nothing but the object form.
    bcs::condition_response cr;
    cr.responses = {bcs::response{1, {act(3, c.object)}}};
    EXPECT_EQ(baf({cr}),
              std::string("IF\nTHEN\n  RESPONSE #1\n    Attack(") + c.text + ")\nEND\n\n")
        << c.text;
  }
}

// The flag adds SUBRACE as the fourth specifier, moves alignment to the eighth and looks it up in
// ALIGNMNT instead of ALIGN. The value 0x11 prints as LG here and as LAWFUL_GOOD in the other
// layout, which shows that the table really changed.
TEST_F(BafEmit, SubraceLayoutUsesItsOwnTables) {
  put("SUBRACE.IDS", "IDS V1.0\n1 DEEP\n");
  put("ALIGNMNT.IDS", "IDS V1.0\n0x11 LG\n");
  g_.has_subrace_ids = true;
  bcs::condition_response cr;
  cr.triggers = {trig(0x401C, 0, "", obj({{ea, PC}, {subrace, 1}, {alignment, 0x11}}))};
  EXPECT_EQ(baf({cr}), "IF\n  See([PC.0.0.DEEP.0.0.0.LG])\nTHEN\nEND\n\n");
}

// The cut is after six characters, whatever they are: AR0602long_name gives scope AR0602 and name
// long_name. A string of six characters or fewer is all scope and leaves the name empty, so "ab"
// is not taken for a variable name.
TEST_F(BafEmit, GlobalVariablesAreSplitIntoNameAndScope) {
  struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"GLOBALfoo", "\"foo\",\"GLOBAL\""},
      {"LOCALS", "\"\",\"LOCALS\""},
      {"ab", "\"\",\"ab\""},
      {"", "\"\",\"\""},
      {"AR0602long_name", "\"long_name\",\"AR0602\""},
  };
  for (const auto& c : cases) {
    bcs::condition_response cr;
    cr.responses = {bcs::response{1, {act(30, bcs::empty_object(), c.stored, 5)}}};
    EXPECT_EQ(baf({cr}),
              std::string("IF\nTHEN\n  RESPONSE #1\n    SetGlobal(") + c.shown + ",5)\nEND\n\n")
        << c.stored;
  }
}

// In the first script OR(2) sets the count to 2 and True() takes it to 1. OR(1) is itself
// indented, uses up that 1 and adds 1, so one more True() is indented. The last two print at the
// normal depth.
TEST_F(BafEmit, OrCountsIndentTheFollowingTriggers) {
  bcs::condition_response cr;
  cr.triggers = {trig(0x4089, 2), trig(0x4023), trig(0x4089, 1),
                 trig(0x4023),    trig(0x4023), trig(0x4023)};
  // One counter: the second OR uses up the first one's count and adds its own.
  EXPECT_EQ(baf({cr}),
            "IF\n  OR(2)\n    True()\n    OR(1)\n    True()\n  True()\n  True()\nTHEN\nEND\n\n");
  // Counts as large as the stored numbers go add up without overflowing.
  cr.triggers = {trig(0x4089, INT32_MAX), trig(0x4089, INT32_MAX), trig(0x4023)};
  // The second OR takes 1 off and adds its own count: 2147483647 - 1 + 2147483647 = 4294967293,
  // which a signed 32-bit counter could not hold.
  EXPECT_EQ(baf({cr}), "IF\n  OR(2147483647)\n    OR(2147483647)\n    True()\nTHEN\nEND\n\n");
}

// Replaces the BG2-like tables by tiny ones in which several entries share a number, so that each
// choice the emitter makes can be traced by hand.
class BafEmitOwnTables : public BafEmit {
 protected:
  // Takes the place of the inherited SetUp instead of extending it. The tables are written here,
  // before a test body prints its first script.
  void SetUp() override {
    make_game(false);
    put("TRIGGER.IDS", "IDS V1.0\n1 Near(P:Where*)\n");
    // The order of the lines is part of the tests: when no entry fits, the last one with that
    // number is taken. Numbers 5, 7 and 8 have entries that differ in how many strings, objects
    // and integers they can show.
    put("ACTION.IDS",
        "IDS V1.0\n"
        "1 ActionOverride(O:Actor*,A:Action*)\n"
        "5 None()\n5 One(S:a*)\n5 Two(S:a*,S:b*)\n"
        "7 TwoFirst(S:a*,S:b*,O:o*)\n7 OneLast(S:a*,O:o*,I:i*)\n"
        "8 Moving(S:a*,I:x*,I:y*)\n8 Plain()\n"
        "6 Style(I:How*STYLE,I:Plain*)\n");
    put("OBJECT.IDS", "IDS V1.0\n");
    // Two names for the value 1; the later one, QUICK, is the one printed.
    put("STYLE.IDS", "IDS V1.0\n1 FAST\n1 QUICK\n");
  }
};

// An entry must not drop a value that is set, and should not show an empty string. For 7 with "x"
// and "y", OneLast would lose "y", so the earlier TwoFirst is taken. With "x" alone TwoFirst would
// show an empty string, so OneLast wins. For 8 with int1 20455, Plain() has no room for the
// number, so Moving is used despite its empty string.
TEST_F(BafEmitOwnTables, ChoosesAmongEntriesOfEqualValueByTheirStrings) {
  // Rows that leave out the last two members test number 5 with int1 0.
  struct {
    const char* string1;
    const char* string2;
    const char* shown;
    int value = 5;
    std::int32_t int1 = 0;
  } cases[] = {
      {"", "", "None()"},
      {"x", "", "One(\"x\")"},
      {"x", "y", "Two(\"x\",\"y\")"},
      // Nothing fits: the last entry in the file.
      {"", "y", "Two(\"\",\"y\")"},
      // The entry that holds both strings, although a later one fits the first.
      {"x", "y", "TwoFirst(\"x\",\"y\",[ANYONE])", 7},
      {"x", "", "OneLast(\"x\",[ANYONE],0)", 7},
      // Nothing fits but one holds every string that is there.
      {"", "y", "TwoFirst(\"\",\"y\",[ANYONE])", 7},
      // A set number is held too, even by an entry whose string is empty.
      {"", "", "Plain()", 8},
      {"", "", "Moving(\"\",20455,0)", 8, 20455},
      {"x", "", "Moving(\"x\",0,0)", 8},
  };
  for (const auto& c : cases) {
    bcs::action a = act(c.value, bcs::empty_object(), c.string1);
    a.string2 = c.string2;
    a.int1 = c.int1;
    bcs::condition_response cr;
    cr.responses = {bcs::response{1, {a}}};
    EXPECT_EQ(baf({cr}), std::string("IF\nTHEN\n  RESPONSE #1\n    ") + c.shown + "\nEND\n\n")
        << c.shown;
  }
}

// Only a parameter that names a table is looked up. Both integers of the first action are 1, yet
// How* prints QUICK through STYLE and Plain* stays 1. The value 3 is not in STYLE and falls back
// to decimal.
TEST_F(BafEmitOwnTables, IntegersAreNamedThroughTheirTable) {
  bcs::action a = act(6, bcs::empty_object(), "", 1);
  a.int2 = 1;
  bcs::action unnamed = act(6, bcs::empty_object(), "", 3);
  bcs::condition_response cr;
  cr.responses = {bcs::response{1, {a, unnamed}}};
  EXPECT_EQ(baf({cr}), "IF\nTHEN\n  RESPONSE #1\n    Style(QUICK,1)\n    Style(3,0)\nEND\n\n");
}

// Two ways to fail: a number with no entry in its table, and an entry whose signature asks for
// something the stored record has no field for, such as a point in a trigger.
TEST_F(BafEmitOwnTables, ValuesThatCannotBeShownFailTheScript) {
  struct {
    bcs::condition_response cr;
    const char* message;
  } cases[] = {
      {{{trig(77)}, {}}, "trigger value 77 has no entry in TRIGGER.IDS"},
      {{{}, {bcs::response{1, {act(78)}}}}, "action value 78 has no entry in ACTION.IDS"},
      {{{trig(1)}, {}}, "[Near] declares more point parameters than the script holds"},
      {{{}, {bcs::response{1, {act(1)}}}},
       "[ActionOverride] declares more action parameters than the script holds"},
  };
  for (const auto& c : cases) {
    try {
      // The call must throw. ADD_FAILURE only records the problem and does not leave the loop, so
      // the remaining cases still run.
      baf({c.cr});
      ADD_FAILURE() << "emitted: " << c.message;
    } catch (const failure& f) {
      EXPECT_STREQ(f.what(), c.message);
    }
  }
}

// The comment falls back in steps: the text behind the strref, with line ends removed and the
// sound in brackets; a marker if the strref is not in the dialog; the plain name if the resource
// is missing, too short or not a possible name.
TEST_F(BafEmit, ResourceNameComments) {
  add_string("A sword");
  add_string("Line one\nline two", "SND");
  // One byte too short: a strref at offset 12 covers bytes 12 to 15, and this resource ends at
  // byte 14.
  put("SHORT.ITM", std::string(15, 'x'));
  put("EXACT.ITM", named_resource(12, 0));
  put("TWO.SPL", named_resource(8, 1));
  // The dialog holds two strings, so 5000 lies far past its end.
  put("FAR.ITM", named_resource(12, 5000));
  struct {
    const char* name;
    const char* ext;
    std::size_t offset;
    const char* comment;
  } cases[] = {
      {"exact", "ITM", 12, "~A sword~"},
      {"TWO", "SPL", 8, "~Line oneline two~ [SND]"},
      {"short", "ITM", 12, "short"},
      {"missing", "ITM", 12, "missing"},
      {"FAR", "ITM", 12, "<Invalid Strref 5000>"},
      // Names that cannot be resources are not looked up.
      {"../../x", "ITM", 12, "../../x"},
      {"/etc/pas", "ITM", 12, "/etc/pas"},
      {"NINECHARS", "ITM", 12, "NINECHARS"},
  };
  for (const auto& c : cases) {
    std::string comment;
    std::string printed =
        captured([&] { comment = baf::resource_name_comment(g_, c.name, c.ext, c.offset); });
    EXPECT_EQ(comment, c.comment) << c.name;
    // Even a missing resource prints nothing here, since a comment is optional and its absence is
    // no error.
    EXPECT_EQ(printed, "") << c.name;
  }
  // The quiet flag covers one probe only: a later miss is reported again.
  std::string printed =
      captured([&] { EXPECT_THROW(load::load_resource(g_, true, "missing", "ITM"), failure); });
  EXPECT_NE(printed.find("ERROR locating resource"), std::string::npos);
}

TEST(SpecifierTableName, PositionsOfBothLayouts) {
  const char* without[] = {"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"};
  const char* with[] = {"EA",    "GENERAL",  "RACE",   "SUBRACE",
                        "CLASS", "SPECIFIC", "GENDER", "ALIGNMNT"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(baf::specifier_table_name(false, i), without[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(baf::specifier_table_name(true, i), with[i]);
  // The first position past the end of each layout, 7 for seven tables and 8 for eight, and one
  // below zero. Position 7 is valid with subrace, so the limit has to depend on the flag.
  for (auto [subrace, position] : {std::pair{false, 7}, {true, 8}, {false, -1}}) {
    try {
      baf::specifier_table_name(subrace, position);
      ADD_FAILURE() << position;
    } catch (const failure& f) {
      EXPECT_EQ(f.what(), util::format("Don't know what to do with the %dth specifier", position));
    }
  }
}

// Adds nothing to the fixture; it gives the driver tests a suite name of their own.
class BcsFileToBaf : public BafEmit {};

TEST_F(BcsFileToBaf, WritesOneBafFileFromTheScript) {
  std::string in = dir_ / "in", out = dir_ / "out";
  sample::make_directories(out);
  std::string ob = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
  sample::write_file(in + "/MyScript.Bcs", "SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" " + ob +
                                               "TR\nCO\nRS\nRE\n100AC\n111" + ob + ob + ob +
                                               "0 0 0 0 0\"\" \"\" AC\nRE\nRS\nCR\nSC\n");
  std::string printed = captured([&] { driver::bcs_file_to_baf(g_, in + "/MyScript.Bcs", out); });
  // The whole console text is compared, so the order counts: the script is parsed first, then the
  // tables the emitter needs, and the output is reported last. OBJECT.IDS does not appear, as
  // neither True() nor DestroySelf() prints an object.
  EXPECT_EQ(printed, "[" + in +
                         "/MyScript.Bcs] parsed\n[TRIGGER.IDS] parsed\n[ACTION.IDS] parsed\n[" +
                         out + "/MyScript.baf] created from [" + in + "/MyScript.Bcs]\n");
  EXPECT_EQ(testing_support::read_text_file(out + "/MyScript.baf"),
            "IF\n  True()\nTHEN\n  RESPONSE #100\n    DestroySelf()\nEND\n\n");

  // A damaged file: the message names it, the failure goes on, nothing is written.
  sample::write_file(in + "/bad.bs", "SC\nCR\nXX\n");
  printed =
      captured([&] { EXPECT_THROW(driver::bcs_file_to_baf(g_, in + "/bad.bs", out), failure); });
  EXPECT_NE(printed.find("invalid keyword [XX]"), std::string::npos) << printed;
  // One line names what stopped.
  EXPECT_NE(printed.find("ERROR: parsing [" + in + "/bad.bs]: syntax error\n"), std::string::npos)
      << printed;
  // The parser has already reported the file by name, so the driver must not add its own line for
  // the same failure. For the two failures below, which are not syntax errors, that line is the
  // only one that names the file.
  EXPECT_EQ(printed.find("problem loading"), std::string::npos) << printed;
  EXPECT_FALSE(fs::exists(out + "/bad.baf"));
  // A script that cannot be shown writes nothing either.
  sample::write_file(in + "/odd.bcs", "SC\nCR\nCO\nTR\n12345 0 " + ob + "TR\nCO\nRS\nRS\nCR\nSC\n");
  printed =
      captured([&] { EXPECT_THROW(driver::bcs_file_to_baf(g_, in + "/odd.bcs", out), failure); });
  EXPECT_NE(printed.find("ERROR: problem loading [" + in +
                         "/odd.bcs]: trigger value 12345 has no entry in TRIGGER.IDS\n"),
            std::string::npos)
      << printed;
  // This script parsed without error and failed only while being printed, so the output file must
  // not be created before the whole text exists.
  EXPECT_FALSE(fs::exists(out + "/odd.baf"));
  // A missing file.
  printed =
      captured([&] { EXPECT_THROW(driver::bcs_file_to_baf(g_, in + "/none.bcs", out), failure); });
  EXPECT_NE(printed.find("ERROR: problem loading [" + in + "/none.bcs]"), std::string::npos)
      << printed;
}

}  // namespace
}  // namespace orvan::script_test
