// The program as a user runs it with D file arguments on the bundled sample game: a D file
// using every construct becomes DLG files whose structure is read back, DLG -> D -> DLG
// round trips (also through --trans), and errors that name the file and the position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.hpp"
#include "common/run.hpp"
#include "dialog/compiled_dialogue.hpp"
#include "dialog/dlg.hpp"
#include "driver/support.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan {
namespace {

using driver_test::read_text;
using driver_test::temp_dir;

driver_test::run_result run(const temp_dir& dir, const std::vector<std::string>& args) {
  return driver_test::run_program(dir, {args, "", "xterm"});
}

class DCompileProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    game_ = new sample::game_desc(sample::bundled_game());
    // A large generated dialogue in override, leading into the bundled ones.
    sample::dialogue_desc gen = sample::generated_dialogue(0, 300, 300, 1);
    game_->resources.push_back({"GEN0", "DLG", sample::dlg_bytes(gen), sample::in_override{}, {}});
    // Journal texts with the solved and unsolved flags, alone and with other flags.
    sample::dialogue_desc journal{"JRNL", 0, {sample::state_desc{.say = 1}}};
    for (std::int64_t flags : {0x100, 0x40, 0x160, 0x20, 0})
      journal.states[0].lines.push_back(
          sample::line_desc{.reply = 2, .journal = 3, .extra_flags = flags});
    journal.states[0].lines.push_back(sample::line_desc{.extra_flags = 0x140});
    game_->resources.push_back(
        {"JRNL", "DLG", sample::dlg_bytes(journal), sample::in_override{}, {}});
    sample::write_game(*game_, *dir_ / "game");
  }
  static void TearDownTestSuite() {
    delete game_;
    delete dir_;
  }

  static dlg::dlg read_dlg(const std::string& path) {
    std::string name = util::file_name_part(path);
    orvan::run quiet;
    quiet.console = &platform::silent_console();  // the "loaded" report
    return dlg::load_dlg(quiet, name.substr(0, name.rfind('.')), read_text(path));
  }
  // The original bytes of a bundled dialogue.
  static std::string original(const std::string& name) {
    for (const auto& r : game_->resources)
      if (r.name == name && r.ext == "DLG") return r.bytes;
    ADD_FAILURE() << "no dialogue " << name;
    return {};
  }

  static temp_dir* dir_;
  static sample::game_desc* game_;
};
temp_dir* DCompileProgram::dir_ = nullptr;
sample::game_desc* DCompileProgram::game_ = nullptr;

using compiled = dialog_test::compiled_dialogue;

TEST_F(DCompileProgram, EveryConstructAgainstTheSampleGame) {
  temp_dir run_dir;
  sample::write_file(run_dir / "all.d", R"(// every construct
BEGIN ~NEWD~
IF ~True()~ THEN BEGIN start
  SAY ~First new line.~ = ~Second new line.~
  IF ~~ THEN REPLY ~Tell me more.~ GOTO more
  IF ~~ THEN REPLY ~Goodbye.~ EXIT
END
IF ~~ THEN BEGIN more
  SAY #3
  IF ~~ THEN EXTERN SAMGUARD 1
END
APPENDI SAMFRND
  IF ~~ THEN BEGIN fr SAY ~From APPENDI.~ IF ~~ THEN EXIT END
END

APPEND SAMMERCH
  IF ~~ THEN BEGIN copy SAY ~Copy of zero.~ COPY_TRANS SAMMERCH 0 END
  CHAIN2 SAMGUARD c2 ~C2 guard.~ == ~C2 merchant.~ END SAMMERCH 0
END
EXTEND_BOTTOM SAMMERCH 0 IF ~~ THEN REPLY ~Bottom zero.~ EXIT END
EXTEND_TOP SAMMERCH 0 #1 IF ~~ THEN REPLY ~Top one.~ EXIT END
EXTEND_BOTTOM SAMGUARD 1 #1 IF ~~ THEN REPLY ~Bottom one.~ EXIT END
REPLACE SAMGUARD
  IF ~~ THEN BEGIN 2 SAY ~Replaced guard.~ IF ~~ THEN EXIT END
  IF ~~ THEN BEGIN 99 SAY ~Never.~ IF ~~ THEN EXIT END
END
REPLACE_SAY SAMMERCH 2 ~Replaced say.~
SET_WEIGHT SAMGUARD 0 #7
R_S_T SAMMERCH 2 ~NumTimesTalkedToGT(1)~
A_S_T SAMGUARD 1 ~Global("x","GLOBAL",0)~
A_T_T SAMFRND 0 ~Global("y","GLOBAL",0)~
R_T_T SAMGUARD ~sam_road~ ~sam_path~
R_A_T SAMFRND ~JoinParty()~ ~JoinParty() SetGlobal("joined","GLOBAL",1)~
CHAIN IF ~Global("talk","GLOBAL",1)~ THEN SAMMERCH talk
  ~Merchant line.~
  == SAMGUARD ~Guard line.~
  == SAMFRND IF ~InParty(Myself)~ THEN ~Friend line.~ DO ~SetGlobal("talk","GLOBAL",2)~
EXIT
INTERJECT_COPY_TRANS SAMGUARD 1 ictv
  == SAMFRND ~Friend interjects.~
END
)");
  auto r =
      run(run_dir, {"--game", dir_->path + "/game", "all.d", "--out", ".", "--tlkout", "out.tlk"});
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[all.d] parsed\nAdding NEWD to internal list of available DLGs\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("WARNING: internal label [99] not found in processed DLG [SAMGUARD]\n"
                       "WARNING: REPLACE 99 out of range 0-3\n"),
            std::string::npos)
      << r.out;
  for (const char* name : {"NEWD", "SAMMERCH", "SAMGUARD", "SAMFRND"})
    EXPECT_NE(r.out.find("[./" + std::string(name) + ".DLG] saved\t"), std::string::npos) << name;

  // New strings reach the string table once, at the end of the run.
  orvan::run quiet;
  quiet.console = &platform::silent_console();  // the "loaded" report
  tlk::tlk_table tlk = tlk::load_tlk(quiet, "out.tlk", read_text(run_dir / "out.tlk"));
  ASSERT_EQ(tlk.size(), game_->dialog.size() + 17) << r.out;
  EXPECT_EQ(driver_test::count(r.out, "characters added to DIALOG.TLK"), 1u);

  compiled newd{read_dlg(run_dir / "NEWD.DLG"), &tlk};
  compiled merch{read_dlg(run_dir / "SAMMERCH.DLG"), &tlk};
  compiled guard{read_dlg(run_dir / "SAMGUARD.DLG"), &tlk};
  compiled frnd{read_dlg(run_dir / "SAMFRND.DLG"), &tlk};

  // Several SAY texts; GOTO and EXTERN.
  ASSERT_EQ(newd.d.states.size(), 3u);
  EXPECT_EQ(newd.d.states[0].trigger, "True()");
  EXPECT_EQ(newd.transitions(0), "[>NEWD.1]");
  EXPECT_EQ(newd.transitions(1), "[\"Tell me more.\" >NEWD.2][\"Goodbye.\" EXIT]");
  EXPECT_EQ(newd.transitions(2), "[>SAMGUARD.1]");

  // EXTEND positions, and COPY_TRANS of the state before this run's EXTENDs.
  EXPECT_EQ(merch.transitions(0),
            "[\"Show me your wares.\" !StartStore(\"SAMSTORE\",LastTalkedToBy(Myself)) EXIT]"
            "[\"Top one.\" EXIT][\"Any news from the road?\" >SAMMERCH.1][\"Farewell.\" EXIT]"
            "[\"Bottom zero.\" EXIT]");
  EXPECT_EQ(merch.transitions(merch.find("Copy of zero.")),
            "[\"Show me your wares.\" !StartStore(\"SAMSTORE\",LastTalkedToBy(Myself)) EXIT]"
            "[\"Any news from the road?\" >SAMMERCH.1][\"Farewell.\" EXIT]");
  EXPECT_EQ(merch.text(merch.d.states[2].say), "Replaced say.");
  EXPECT_EQ(merch.d.states[2].trigger, "NumTimesTalkedToGT(1)");

  // REPLACE, SET_WEIGHT, ADD_STATE_TRIGGER, REPLACE_TRIGGER_TEXT, EXTEND_BOTTOM #1 and the
  // interjection at the bottom.
  EXPECT_EQ(guard.text(guard.d.states[2].say), "Replaced guard.");
  EXPECT_EQ(guard.d.states[2].trigger, "");
  EXPECT_EQ(guard.d.states[1].trigger, "Global(\"x\",\"GLOBAL\",0)\r\nTrue()");
  EXPECT_EQ(guard.d.states[1].trigger_weight, 0);  // weight 0 before weight 7
  EXPECT_EQ(guard.d.states[0].trigger_weight, 1);
  std::int64_t ict = frnd.find("Friend interjects.");
  EXPECT_EQ(guard.transitions(1),
            "[\"Why is the road closed?\" >SAMGUARD.2][\"Bottom one.\" EXIT]"
            "[?!Global(\"sam_path\",\"GLOBAL\",1) \"Farewell.\" EXIT]"
            "[?Global(\"ictv\",\"GLOBAL\",0) !SetGlobal(\"ictv\",\"GLOBAL\",1) >SAMFRND." +
                std::to_string(ict) + "]");
  // INTERJECT_COPY_TRANS: the transitions of the state interjected into, from before the run.
  EXPECT_EQ(frnd.transitions(ict),
            "[\"Why is the road closed?\" >SAMGUARD.2]"
            "[?!Global(\"sam_road\",\"GLOBAL\",1) \"Farewell.\" EXIT]");

  // A chain across three dialogues: the condition on the last line gives the guard's line
  // its unconditional ending first.
  std::int64_t m = merch.find("Merchant line.");
  std::int64_t g = guard.find("Guard line.");
  std::int64_t f = frnd.find("Friend line.");
  EXPECT_EQ(merch.d.states[static_cast<std::size_t>(m)].trigger, "Global(\"talk\",\"GLOBAL\",1)");
  EXPECT_EQ(merch.transitions(m), "[>SAMGUARD." + std::to_string(g) + "]");
  EXPECT_EQ(guard.transitions(g), "[EXIT][?InParty(Myself) >SAMFRND." + std::to_string(f) + "]");
  EXPECT_EQ(frnd.transitions(f), "[!SetGlobal(\"talk\",\"GLOBAL\",2) EXIT]");

  // CHAIN2 inside APPEND; APPENDI inside BEGIN; the action and trigger changes of SAMFRND.
  std::int64_t c2 = merch.find("C2 merchant.");
  EXPECT_EQ(guard.transitions(guard.find("C2 guard.")), "[>SAMMERCH." + std::to_string(c2) + "]");
  EXPECT_EQ(merch.transitions(c2), "[>SAMMERCH.0]");
  EXPECT_EQ(frnd.transitions(frnd.find("From APPENDI.")), "[EXIT]");
  EXPECT_EQ(frnd.transitions(0),
            "[?Global(\"y\",\"GLOBAL\",0) \"Yes, let us go.\" "
            "!JoinParty()\r\nSetGlobal(\"joined\",\"GLOBAL\",1) EXIT]"
            "[?Global(\"y\",\"GLOBAL\",0) \"Wait here for me.\" "
            "!SetGlobal(\"sam_wait\",\"GLOBAL\",1)\r\nMoveToPoint([100.200]) EXIT]");
}

TEST_F(DCompileProgram, TwoDFilesThatBeginOneDialogueWriteNothing) {
  temp_dir run_dir;
  sample::write_file(run_dir / "a.d", "BEGIN ~TWICE~ IF ~~ THEN BEGIN 0 SAY #1 END");
  sample::write_file(run_dir / "b.d", "BEGIN ~TWICE~ IF ~~ THEN BEGIN 0 SAY #2 END");
  auto r = run(run_dir, {"--game", dir_->path + "/game", "a.d", "b.d"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("BEGIN TWICE when TWICE is already loaded/created\n"
                       "(you should say BEGIN TWICE exactly once and before APPEND TWICE, "
                       "etc.)\nERROR: [b.d] BEGIN at line 1 column 1 failed\n"
                       "ERROR: problem processing D files: invalid D file\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(platform::exists(run_dir / "TWICE.DLG"));
}

// Every error names the D file and the position of the text it concerns, once: a trigger or
// action text that the BAF compiler rejects is reported at the line and column of the D
// file where the offending token stands, and one line names the file that stopped the run.
TEST_F(DCompileProgram, ErrorsNameTheFileAndThePosition) {
  struct {
    const char* source;
    std::vector<std::string> printed;
    std::size_t errors;  // how many times "ERROR" is printed in all
  } cases[] = {
      {"BEGIN ~B~\nIF ~~ THEN BEGIN 0 SAY #1\n  IF ~NoSuchTrigger()~ THEN EXIT\nEND\n",
       {"\n[bad.d] PARSE ERROR at line 3 column 7-19\nNear Text: NoSuchTrigger\n"
        "\t[NoSuchTrigger] not found in TRIGGER.IDS\nERROR: parsing [bad.d]: syntax error\n"},
       2},
      {"APPEND SAMMERCH IF ~~ THEN BEGIN x SAY #1 IF ~~ THEN DO ~SetGlobal(1)~ EXIT END END",
       {"\n[bad.d] PARSE ERROR at line 1 column 68-68\nNear Text: 1\n\tType mismatch in "
        "\"Name\" argument of [SetGlobal].\n\tExpecting type \"string\".\n"
        "ERROR: parsing [bad.d]: syntax error\n"},
       2},
      // A text spread over lines: the error's own line.
      {"BEGIN ~B~\nIF ~~ THEN BEGIN 0 SAY #1\n  IF ~True()\n\tFalse()\n  Nope()~ THEN EXIT\nEND\n",
       {"\n[bad.d] PARSE ERROR at line 5 column 3-6\nNear Text: Nope\n"},
       2},
      {"BEGIN ~B~\nIF ~~ THEN BEGIN 0 SAY #1\n  IF ~~ THEN DO ~SetGlobal(\"a\",\"GLOBAL\",1)~ "
       "EXIT\n",
       {"\n[bad.d] PARSE ERROR at line 3, end of file\n\texpected END of the state\n"
        "ERROR: parsing [bad.d]: syntax error\n"},
       2},
      {"BEGIN ~B~\nIF ~~ THEN BEGIN 0 SAY #1\n  IF ~~ THEN REPLY ~Bye EXIT\nEND\n",
       {"\n[bad.d] LEXER ERROR at line 3 column 20-20\nNear Text: ~\n\tunterminated string\n"},
       2},
      // Copies of each other: the COPY_TRANS of the second state is copied into the first.
      {"BEGIN ~A~ IF ~~ a SAY #1 IF ~~ EXIT END\n"
       "BEGIN ~B~ IF ~~ s1 SAY #1 COPY_TRANS B s2 END IF ~~ s2 SAY #2 COPY_TRANS B s1 END\n",
       {"ERROR: problem saving [./B.DLG]: unresolved COPY_TRANS\n"},
       1},
      {"BEGIN ~B~\nIF ~~ THEN BEGIN 0 SAY #1\n  IF ~~ THEN GOTO\nEND\n",
       {"\n[bad.d] PARSE ERROR at line 4 column 1-3\nNear Text: END\n\texpected the state label "
        "of GOTO\n"},
       2},
      {"APPEND SAMMERCH IF ~~ THEN BEGIN x SAY #1 IF ~~ THEN GOTO nowhere END END",
       {"ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [SAMMERCH]\nKnown "
        "labels: 0 1 2 x\nERROR: [bad.d] uses label [nowhere] of DLG [SAMMERCH] at line 1 "
        "column 59\nERROR: Cannot postprocess SAMMERCH\n"
        "ERROR: problem processing D files: cannot resolve label\n"},
       4},
  };
  for (const auto& c : cases) {
    temp_dir run_dir;
    sample::write_file(run_dir / "bad.d", c.source);
    auto r = run(run_dir, {"--game", dir_->path + "/game", "bad.d"});
    EXPECT_EQ(r.exit_code, 1);
    for (const std::string& p : c.printed) EXPECT_NE(r.out.find(p), std::string::npos) << r.out;
    EXPECT_EQ(driver_test::count(r.out, "ERROR"), c.errors) << r.out;
    EXPECT_FALSE(platform::exists(run_dir / "SAMMERCH.DLG"));
    EXPECT_FALSE(platform::exists(run_dir / "B.DLG"));
    EXPECT_FALSE(platform::exists(run_dir / "A.DLG"));
  }
}

// A transition into a dialogue that is neither in the game nor compiled in the same run is
// warned about once, naming the dialogue and where the D file names it; the dialogues are
// written all the same.
TEST_F(DCompileProgram, TargetsThatNameNoDialogueAreWarnedAbout) {
  temp_dir run_dir;
  sample::write_file(run_dir / "a.d",
                     "BEGIN ~FIRST~\n"
                     "IF ~~ THEN BEGIN a\n"
                     "  SAY ~Hi~\n"
                     "  IF ~~ THEN EXTERN NOWHERE 0\n"   // missing
                     "  IF ~~ THEN EXTERN NOWHERE 1\n"   // the same again: one warning
                     "  IF ~~ THEN EXTERN SAMGUARD 0\n"  // in the game
                     "  IF ~~ THEN EXTERN SECOND 0\n"    // compiled from the other file
                     "END\n"
                     "CHAIN IF ~~ THEN SAMGUARD newc\n~Line~\nEXTERN GONE 2\n"
                     "INTERJECT SAMGUARD 0 v1\n== SAMFRND ~Me too.~\nEND lost 1\n");
  sample::write_file(run_dir / "b.d",
                     "BEGIN ~SECOND~ IF ~~ THEN BEGIN 0 SAY ~Two~ IF ~~ THEN EXIT END\n");
  auto r = run(run_dir, {"--game", dir_->path + "/game", "a.d", "b.d", "--out", "."});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const char* what = "is neither in the game nor compiled in this run\n";
  const std::vector<std::string> warnings = {
      "WARNING: [a.d] at line 4 column 29: dialogue [NOWHERE] " + std::string(what),
      "WARNING: [a.d] at line 11 column 13: dialogue [GONE] " + std::string(what),
      "WARNING: [a.d] at line 14 column 10: dialogue [lost] " + std::string(what),
  };
  for (const std::string& w : warnings) EXPECT_EQ(driver_test::count(r.out, w), 1u) << w << r.out;
  EXPECT_EQ(driver_test::count(r.out, "WARNING: [a.d]"), warnings.size()) << r.out;
  EXPECT_TRUE(platform::exists(run_dir / "FIRST.DLG"));
  EXPECT_TRUE(platform::exists(run_dir / "SECOND.DLG"));
}

// DLG -> D -> DLG gives the original file back, with the strings as numbers and through
// a TRA file; also for journal texts with the solved and unsolved flags.
TEST_F(DCompileProgram, RoundTripsGiveTheOriginalDialogues) {
  const std::vector<std::string> names = {"SAMMERCH", "SAMGUARD", "SAMFRND", "GEN0", "JRNL"};
  for (bool trans : {false, true}) {
    temp_dir run_dir;
    std::vector<std::string> args = {"--game", dir_->path + "/game", "--out", "d"};
    for (const auto& n : names) args.push_back(n + ".DLG");
    if (trans) args.push_back("--trans");
    platform::make_directory(run_dir / "d");
    auto to_d = run(run_dir, args);
    ASSERT_EQ(to_d.out.find("\nERROR:"), std::string::npos) << to_d.out;
    std::string journal_d = driver_test::read_text_output(run_dir / "d/JRNL.D");
    EXPECT_EQ(driver_test::count(journal_d, " SOLVED_JOURNAL "), 2u) << journal_d;
    EXPECT_EQ(driver_test::count(journal_d, " UNSOLVED_JOURNAL "), 1u) << journal_d;

    args = {"--game", dir_->path + "/game", "--out", "dlg", "--tlkout", "out.tlk"};
    for (const auto& n : names) {
      if (trans) args.push_back("d/" + n + ".TRA");
      args.push_back("d/" + n + ".D");
    }
    platform::make_directory(run_dir / "dlg");
    auto to_dlg = run(run_dir, args);
    // (The generated dialogue's actions draw case warnings from the script check.)
    ASSERT_EQ(to_dlg.out.find("\nERROR:"), std::string::npos) << to_dlg.out;
    EXPECT_EQ(to_dlg.out.find("added to DIALOG.TLK"), std::string::npos) << to_dlg.out;
    for (const auto& n : names) {
      std::string bytes = read_text(run_dir / ("dlg/" + n + ".DLG"));
      // Script texts as text (the writer's line ends), everything else byte for byte: the
      // originals were written by the same writer, so the files are equal.
      EXPECT_EQ(bytes, original(n)) << n << (trans ? " with --trans" : "");
    }
  }
}

// With a female string table the TRA file carries both texts where they differ, and they
// find the same entries again.
TEST(DCompileProgramFemale, RoundTripThroughTraWithTwoStringTables) {
  temp_dir dir;
  // The bundled game for its IDS tables, with string tables of its own.
  sample::game_desc g = sample::bundled_game();
  g.dialog.clear();
  g.dialogf = tlk::tlk_table{};
  for (int i = 0; i < 120; ++i) {
    std::string text = "Line " + std::to_string(i);
    std::string sound = i % 4 == 0 ? "SND" + std::to_string(i) : "";
    g.dialog.push_back(sample::text(text, sound));
    g.dialogf->push_back(sample::text(i % 3 == 0 ? "Her line " + std::to_string(i) : text, sound));
  }
  std::string original = sample::dlg_bytes(sample::generated_dialogue(1, 150, 120, 1));
  g.resources.push_back({"GEN1", "DLG", original, sample::in_override{}, {}});
  sample::write_game(g, dir / "game");
  platform::make_directory(dir / "d");
  auto to_d = run(dir, {"--game", "game", "--out", "d", "GEN1.DLG", "--trans"});
  ASSERT_EQ(to_d.out.find("\nERROR:"), std::string::npos) << to_d.out;
  EXPECT_NE(driver_test::read_text_output(dir / "d/GEN1.TRA").find(" ~Her line 3~"),
            std::string::npos);
  platform::make_directory(dir / "dlg");
  auto to_dlg = run(dir, {"--game", "game", "--out", "dlg", "d/GEN1.TRA", "d/GEN1.D"});
  ASSERT_EQ(to_dlg.out.find("\nERROR:"), std::string::npos) << to_dlg.out;
  EXPECT_EQ(to_dlg.out.find("added to DIALOG.TLK"), std::string::npos) << to_dlg.out;
  EXPECT_EQ(read_text(dir / "dlg/GEN1.DLG"), original);
}

}  // namespace
}  // namespace orvan
