// BAF arguments on the command line: the program, run as a user runs it on the bundled
// sample game, writes the compiled BCS into the output directory; new texts reach
// DIALOG.TLK; a BAF that fails writes nothing, names the file and the position, and stops
// the run.
#include <gtest/gtest.h>

#include "driver/support.hpp"
#include "game/tlk.hpp"
#include "sample_game/scripts.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

using driver_test::count;
using driver_test::read_text;
using driver_test::run_program;
using driver_test::run_result;

// Each test starts with the sample game written to dir_/game and an empty dir_/out, runs the
// program on BAF inputs through run_program, then checks the exit code, the printed output and the
// files left behind. game_ keeps the description the game was written from, so expected string
// numbers follow from the size of its dialog table. The tests cover a successful compilation
// compared byte for byte, a failing script after a good one, and a compiled script handed back to
// the program to be printed as BAF.
class BafCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids");
    sample::write_game(game_, dir_ / "game");
    sample::make_directories(dir_ / "out");
  }
  sample::temp_dir dir_;
  sample::game_desc game_;
};

// Shared by the first two tests, as the script under test and as the good neighbour of a failing
// one. The comma in the text stands between tildes, so it does not separate arguments.
constexpr const char* guard_baf =
    "IF\n"
    "  !Global(\"Warned\",\"LOCALS\",1)\n"
    "  See([PC])\n"
    "THEN\n"
    "  RESPONSE #100\n"
    "    SetGlobal(\"Warned\",\"LOCALS\",1)\n"
    "    DisplayStringHead(Myself,~Stay back, stranger!~)\n"
    "    Attack(NearestEnemyOf(Myself))\n"
    "END\n";

TEST_F(BafCommand, WritesTheCompiledScriptAndItsNewStrings) {
  orvan::run rs;
  sample::write_file(dir_ / "in/Guard.baf", guard_baf);
  sample::write_file(dir_ / "in/other.baf",
                     "IF True() THEN RESPONSE #1 DisplayString(Myself,@1) END");
  sample::write_file(dir_ / "in/other.tra", "@1 = ~From the translation file~");
  // Argument order decides the string numbers checked below: Guard.baf compiles first and its text
  // takes the first free number, other.baf takes the next. The translation file stands ahead of
  // other.baf, which refers to its @1.
  run_result r = run_program(dir_, {{"--game", "game", "--out", "out", "--tlkout", "new.tlk",
                                     "in/Guard.baf", "in/other.tra", "in/other.baf"},
                                    "",
                                    ""});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("[in/Guard.baf] parsed\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;

  // New strings go after the existing ones, so the first new number equals the old table size:
  // with 10 strings numbered 0 to 9, it would be 10.
  const auto fresh = static_cast<std::int32_t>(game_.dialog.size());
  sample::bcs_block block;
  // The two strings of Global become one, with the scope in front of the variable name: "Warned"
  // and "LOCALS" give "LOCALSWarned". The same merge applies to SetGlobal below.
  sample::bcs_trigger warned{0x400F, 1, true, 0, 0, "LOCALSWarned", "", {}};
  sample::bcs_trigger see{0x401C, 0, false, 0, 0, "", "", {}};
  see.object.fields[0] = 2;  // PC
  block.triggers = {warned, see};
  sample::bcs_action set{30, {}, {}, {}, 1, 0, 0, 0, 0, "LOCALSWarned", ""};
  sample::bcs_action say{269, {}, {}, {}, fresh, 0, 0, 0, 0, "", ""};
  say.object1.fields[8] = 1;  // Myself
  sample::bcs_action attack{3, {}, {}, {}, 0, 0, 0, 0, 0, "", ""};
  // Nested object functions are stored from the inside out: Myself, the innermost, goes into field
  // 8 and NearestEnemyOf, which wraps it, into field 9.
  attack.object1.fields[8] = 1;
  attack.object1.fields[9] = 12;  // NearestEnemyOf
  block.responses = {{100, {set, say, attack}}};
  EXPECT_EQ(read_text(dir_ / "out/Guard.bcs"), sample::encode_bcs({block}, false));

  tlk::tlk_table written;
  captured([&] { written = tlk::load_tlk(rs, "new.tlk", read_text(dir_ / "new.tlk")); });
  ASSERT_EQ(written.size(), game_.dialog.size() + 2);
  EXPECT_EQ(written[game_.dialog.size()].text, "Stay back, stranger!");
  EXPECT_EQ(written.back().text, "From the translation file");
  // The translated text was the second one added, so the action line in other.bcs must begin with
  // fresh + 1.
  EXPECT_NE(
      read_text(dir_ / "out/other.bcs").find(util::format("\n%d 0 0 0 0\"\" \"\" AC\n", fresh + 1)),
      std::string::npos)
      << read_text(dir_ / "out/other.bcs");
}

TEST_F(BafCommand, AFailingScriptWritesNothingAndStopsTheRun) {
  sample::write_file(dir_ / "in/bad.baf",
                     "IF\n  See([PC])\nTHEN\n  RESPONSE #100\n    Atack(Myself)\nEND\n");
  sample::write_file(dir_ / "in/good.baf", guard_baf);
  // An earlier output is planted here so that the test can tell a file left alone from one that
  // was emptied or replaced by the failed compilation.
  sample::write_file(dir_ / "out/bad.bcs", "old contents");
  run_result r = run_program(
      dir_, {{"--game", "game", "--out", "out", "--tlkout", "new.tlk", "in/good.baf", "in/bad.baf"},
             "",
             ""});
  EXPECT_EQ(r.exit_code, 1);
  // The error once, then one line that names what stopped, at the very end of the output.
  const std::string report =
      "\n[in/bad.baf] PARSE ERROR at line 5 column 5-9\nNear Text: Atack\n"
      "\t[Atack] not found in ACTION.IDS\n"
      "ERROR: parsing [in/bad.baf]: syntax error\n";
  // This must stop the test when the output is too short, because the unsigned subtraction in the
  // next check would wrap around.
  ASSERT_GE(r.out.size(), report.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report) << r.out;
  // The two matches are the "PARSE ERROR" with the position and the closing "ERROR: parsing" line;
  // a third would mean that the failure was reported twice.
  EXPECT_EQ(count(r.out, "ERROR"), 2u) << r.out;
  EXPECT_EQ(read_text(dir_ / "out/bad.bcs"), "old contents");
  EXPECT_NE(read_text(dir_ / "out/good.bcs"), "") << "the file before it was compiled";
  EXPECT_FALSE(platform::exists(dir_ / "new.tlk")) << "a failed run writes no string table";
  for (const auto& name : util::directory_entries(platform::disk(), dir_ / "out"))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// A script as a mod shipped it (tests/data/baf/vampire.baf: closing parentheses left out,
// ANYONE in points, an action whose entry shares its value with one of fewer strings)
// compiles with a warning at each inserted ")", and prints back as what was meant.
TEST_F(BafCommand, ForgivingCompilationAndTheEntryThatHoldsEveryString) {
  sample::write_file(dir_ / "in/vampire.tra", "@3 = ~You will not leave this crypt.~\n");
  run_result r = run_program(dir_, {{"--game", "game", "--out", "out", "--tlkout", "new.tlk",
                                     "in/vampire.tra", ORVAN_FIXTURES_DIR "/baf/vampire.baf"},
                                    "",
                                    ""});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  const std::string file = ORVAN_FIXTURES_DIR "/baf/vampire.baf";
  // The second value of each pair is the token the parenthesis goes before. It is shown when a
  // check fails and is not itself compared with the output.
  for (auto [line, before] :
       {std::pair{6, "\"!\""}, {13, "[Wait]"}, {19, "THEN"}, {23, "[ReallyForceSpellRES]"}})
    EXPECT_NE(
        r.out.find(util::format("\n[%s] PARSE WARNING at line %d column ", file.c_str(), line)),
        std::string::npos)
        << before << r.out;
  // Four warnings for the four lines listed above, so no further parenthesis was inserted anywhere
  // else.
  EXPECT_EQ(driver_test::count(r.out, "\tmissing \")\" inserted before "), 4u) << r.out;

  // Printed back against the new string table.
  sample::write_file(dir_ / "game/DIALOG.TLK", read_text(dir_ / "new.tlk"));
  // The compiled script holds string numbers, so the game needs the table written by the first run
  // before this one can show the new text beside its action.
  run_result back =
      run_program(dir_, {{"--game", "game", "--out", "out", "out/vampire.bcs"}, "", ""});
  std::string baf = driver_test::read_text_output(dir_ / "out/VAMPIRE.baf");
  EXPECT_NE(baf.find("    CreateCreatureObjectEffect(\"VAMPAMB\",\"SPFLESHS\",Myself)\n"),
            std::string::npos)
      << back.out << baf;
  // ANYONE in a point compiles to 0, and the printed form keeps the number and not the word.
  EXPECT_NE(baf.find("    CreateCreature(\"BANDIT01\",[0.5],0)"), std::string::npos) << baf;
  EXPECT_NE(baf.find("    ActionOverride(\"Thrall01\",MoveToPoint([0.0]))\n"), std::string::npos)
      << baf;
  EXPECT_NE(baf.find("// ~You will not leave this crypt.~\n    Wait(2)\n"), std::string::npos)
      << baf;
  EXPECT_NE(baf.find("  !StateCheck(Myself,STATE_SLEEPING)\nTHEN\n"), std::string::npos) << baf;
}

}  // namespace
}  // namespace orvan::script_test
