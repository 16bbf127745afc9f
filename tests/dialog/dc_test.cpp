// The D compiler against a game written by the sample-game builder: every action, positions
// of EXTEND, COPY_TRANS taken before the run's actions, chains and interjections, label
// resolution and its messages, and states out of range.
#include "dialog/dc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/d_show.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::dc {
namespace {

using dialog_test::show;
using sample::dialogue_desc;
using sample::line_desc;
using sample::state_desc;

struct outcome {
  std::string printed;
  std::string failure;
};

class DCompiler : public ::testing::Test {
 protected:
  sample::temp_dir dir;
  orvan::run rs;
  load::game game;
  tra::translations tr;
  compiler c;

  void SetUp() override {
    sample::game_desc g;
    g.archives = {sample::archive{"data\\Dlg.bif"}};
    for (int i = 0; i < 200; ++i) g.dialog.push_back(sample::text("s" + std::to_string(i)));
    // X: ten states saying #0..#9; state 0 has no transitions, state 3 has three.
    dialogue_desc x{"X", 0, {}};
    for (int k = 0; k < 10; ++k) {
      state_desc s{.say = k};
      if (k == 3)
        s.lines = {line_desc{.reply = 100}, line_desc{.reply = 101, .action = "A3()"},
                   line_desc{.reply = 102, .next = "Y:1"}};
      else if (k != 0)
        s.lines = {line_desc{.reply = 110 + k, .trigger = "T()"}};
      if (k == 2) s.trigger = "S2()";
      x.states.push_back(s);
    }
    dialogue_desc y{"Y", 0, {state_desc{.say = 20, .lines = {line_desc{}}}, state_desc{.say = 21}}};
    for (const dialogue_desc* d : {&x, &y})
      g.resources.push_back(
          {d->name, "DLG", sample::dlg_bytes(*d), sample::in_archive{"data\\Dlg.bif"}, {}});
    sample::write_game(g, dir.path);
    ::testing::internal::CaptureStdout();
    game = load::load_game(rs, load::game_settings{.game_paths = {dir.path}});
    load::load_resource(game, true, "X", "DLG");  // opens the archive, which reports
    ::testing::internal::GetCapturedStdout();
    tr.next = static_cast<std::int64_t>(game.dialog.size());
  }

  void queue(const std::string& text, const std::string& name = "test.d") {
    syntax::source src = syntax::make_source(rs, name, text);
    queue_actions(c, dgram::parse_d(src, parse_options_for(c)));
  }

  // Parses and compiles the text, returning what was printed and the failure's text.
  outcome compile(const std::string& text) {
    ::testing::internal::CaptureStdout();
    outcome r;
    try {
      queue(text);
      compile_pending(c, tr, game);
    } catch (const failure& f) {
      r.failure = f.what();
    }
    r.printed = ::testing::internal::GetCapturedStdout();
    return r;
  }

  // The messages of a compilation without its loading reports.
  static std::string messages(const std::string& printed) {
    std::string r;
    std::size_t from = 0;
    while (from < printed.size()) {
      std::size_t end = printed.find('\n', from);
      end = end == std::string::npos ? printed.size() : end + 1;
      std::string line = printed.substr(from, end - from);
      if (line.find("] loaded\n") == std::string::npos) r += line;
      from = end;
    }
    return r;
  }

  std::string state(const std::string& d, std::size_t i) {
    const dlg::dlg* x = find_dialogue(c, d);
    if (!x) return "(no dialogue " + d + ")";
    if (i >= x->states.size()) return "(no state " + std::to_string(i) + ")";
    return show(x->states[i]);
  }
  std::size_t count(const std::string& d) { return find_dialogue(c, d)->states.size(); }
};

TEST_F(DCompiler, BeginAfterAppendAndTheOriginalStatesStay) {
  outcome r = compile(
      "APPEND new IF ~~ a SAY #1 IF ~~ GOTO s END END\n"
      "BEGIN new IF ~~ s SAY #0 IF ~~ GOTO a END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(r.printed, "Adding NEW to internal list of available DLGs\n");
  EXPECT_EQ(show(find_dialogue(c, "NEW")->states), "s{#0 [NEW.1]}a{#1 [NEW.0]}");
}

TEST_F(DCompiler, TwoFilesThatBeginOneDialogueFail) {
  ::testing::internal::CaptureStdout();
  queue("BEGIN n IF ~~ s SAY #0 END", "b.d");
  queue("BEGIN n IF ~~ t SAY #1 END", "a.d");
  EXPECT_THROW(compile_pending(c, tr, game), failure);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Adding N to internal list of available DLGs\n"
            "BEGIN N when N is already loaded/created\n"
            "(you should say BEGIN N exactly once and before APPEND N, etc.)\n"
            "ERROR: [b.d] BEGIN at line 1 column 0 failed\n");
}

TEST_F(DCompiler, ReplaceByLabelAndOutOfRange) {
  outcome r = compile("REPLACE x IF ~R()~ 7 SAY #50 IF ~~ EXIT END IF ~~ 99 SAY #51 END END");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(messages(r.printed),
            "WARNING: internal label [99] not found in processed DLG [X]\n"
            "WARNING: REPLACE 99 out of range 0-10\n");
  EXPECT_EQ(state("X", 7), "7{?R() #50 [EXIT]}");
  EXPECT_EQ(count("X"), 10u);
}

TEST_F(DCompiler, ExtendPositions) {
  struct {
    const char* action;
    std::size_t state;
    const char* transitions;
    const char* printed;
  } cases[] = {
      {"EXTEND_TOP x 3", 3, "[r#9 EXIT][r#100 EXIT][r#101 !A3() EXIT][r#102 Y.1]", ""},
      {"EXTEND_BOTTOM x 3", 3, "[r#100 EXIT][r#101 !A3() EXIT][r#102 Y.1][r#9 EXIT]", ""},
      {"EXTEND_TOP x 3 #1", 3, "[r#100 EXIT][r#9 EXIT][r#101 !A3() EXIT][r#102 Y.1]", ""},
      {"EXTEND_TOP x 3 #5", 3, "[r#100 EXIT][r#101 !A3() EXIT][r#9 EXIT][r#102 Y.1]",
       "WARNING: EXTEND_TOP #position 5 out of range 0-3\n"},
      {"EXTEND_BOTTOM x 3 #1", 3, "[r#100 EXIT][r#101 !A3() EXIT][r#9 EXIT][r#102 Y.1]", ""},
      {"EXTEND_BOTTOM x 3 #3", 3, "[r#100 EXIT][r#9 EXIT][r#101 !A3() EXIT][r#102 Y.1]",
       "WARNING: EXTEND_BOTTOM #position 3 out of range 0-3\n"},
      // A state without transitions gets the new ones as its only ones.
      {"EXTEND_TOP x 0 #2", 0, "[r#9 EXIT]", "WARNING: EXTEND_TOP #position 2 out of range 0-0\n"},
      {"EXTEND_BOTTOM x 0 #1", 0, "[r#9 EXIT]",
       "WARNING: EXTEND_BOTTOM #position 1 out of range 0-0\n"},
      {"EXTEND_BOTTOM x 12 3", 3, "[r#100 EXIT][r#101 !A3() EXIT][r#102 Y.1][r#9 EXIT]",
       "WARNING: internal label [12] not found in processed DLG [X]\n"
       "WARNING: EXTEND_BOTTOM state #12 out of range 0-10, SKIPPED\n"},
  };
  for (const auto& k : cases) {
    reset_d(c);
    outcome r = compile(std::string(k.action) + " IF ~~ REPLY #9 EXIT END");
    ASSERT_EQ(r.failure, "") << k.action << r.printed;
    EXPECT_EQ(messages(r.printed), k.printed) << k.action;
    EXPECT_EQ(show(find_dialogue(c, "X")->states[k.state].transitions), k.transitions) << k.action;
  }
  reset_d(c);
  outcome negative = compile("EXTEND_TOP x 3 #-1 IF ~~ EXIT END");
  EXPECT_EQ(negative.failure, "EXTEND_TOP #position must be non-negative");
  reset_d(c);
  negative = compile("EXTEND_BOTTOM x 3 #-2 IF ~~ EXIT END");
  EXPECT_EQ(negative.failure, "EXTEND_BOTTOM #position must be non-negative");
}

TEST_F(DCompiler, CopyTransTakesTheStateBeforeTheRunsActions) {
  outcome r = compile(
      "EXTEND_BOTTOM x 3 5 IF ~~ REPLY #9 EXIT END\n"
      "APPEND x IF ~~ c SAY #1 COPY_TRANS X 3 IF ~~ REPLY #8 EXIT COPY_TRANS X 5 END END\n"
      "APPEND y IF ~~ d SAY #2 COPY_TRANS X 3 END END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 10),
            "c{#1 [r#100 EXIT] [r#101 !A3() EXIT] [r#102 Y.1] [r#8 EXIT] [?T() r#115 EXIT]}");
  EXPECT_EQ(state("X", 3), "3{#3 [r#100 EXIT] [r#101 !A3() EXIT] [r#102 Y.1] [r#9 EXIT]}");
  EXPECT_EQ(state("Y", 2), "d{#2 [r#100 EXIT] [r#101 !A3() EXIT] [r#102 Y.1]}");
  // A COPY_TRANS of its own state copies the list as it was, the COPY_TRANS included.
  reset_d(c);
  r = compile("BEGIN n IF ~~ s SAY #1 IF ~T()~ REPLY #2 EXIT COPY_TRANS N s END");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("N", 0), "s{#1 [?T() r#2 EXIT] [?T() r#2 EXIT] [copy N:s]}");
  reset_d(c);
  r = compile("APPEND x IF ~~ c SAY #1 COPY_TRANS X 30 END END");
  EXPECT_EQ(r.failure, "COPY_TRANS state 30 of [X] out of range 0-10");
  EXPECT_NE(r.printed.find("ERROR: Cannot process COPY_TRANS\n"), std::string::npos);
}

TEST_F(DCompiler, StateActionsAndTheirRangeChecks) {
  outcome r = compile(
      "REPLACE_SAY X 1 #77\n"
      "SET_WEIGHT X 2 #5\n"
      "R_S_T x 4 ~N()~ 5\n"
      "A_S_T x 2 ~A()~ 6\n"
      "A_T_T x 3 ~C()~\n"
      "REPLACE_SAY X 10 #1 SET_WEIGHT X 11 #1 R_S_T x 12 ~N()~ A_S_T x 13 ~N()~ "
      "A_T_T x 14 ~N()~\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 1), "1{#77 [?T() r#111 EXIT]}");
  EXPECT_EQ(state("X", 2), "2{w5 ?A()\r\nS2() #2 [?T() r#112 EXIT]}");
  EXPECT_EQ(state("X", 4), "4{?N() #4 [?T() r#114 EXIT]}");
  EXPECT_EQ(state("X", 5), "5{?N() #5 [?T() r#115 EXIT]}");
  EXPECT_EQ(state("X", 6), "6{?A()\r\n #6 [?T() r#116 EXIT]}");
  EXPECT_EQ(state("X", 3), "3{#3 [?C() r#100 EXIT] [?C() r#101 !A3() EXIT] [?C() r#102 Y.1]}");
  std::string printed = messages(r.printed);
  for (const char* w :
       {"REPLACE_SAY state #10", "SET_WEIGHT state #11", "REPLACE_STATE_TRIGGER state #12",
        "ADD_STATE_TRIGGER state #13", "ADD_TRANS_TRIGGER state #14"})
    EXPECT_NE(printed.find(std::string("WARNING: ") + w + " out of range 0-10, SKIPPED\n"),
              std::string::npos)
        << w << "\n"
        << printed;
}

TEST_F(DCompiler, TriggerAndActionTextReplacement) {
  outcome r = compile(
      "R_T_T x ~\\([A-Z]\\)()~ ~\\1x()~\n"
      "REPLACE_ACTION_TEXT x ~A3~ ~B3~\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 2), "2{w0 ?S2() #2 [?Tx() r#112 EXIT]}");
  EXPECT_EQ(state("X", 3), "3{#3 [r#100 EXIT] [r#101 !B3() EXIT] [r#102 Y.1]}");
}

// A pattern that matches between every two characters multiplies a text at each replacement:
// the replacement that would make one longer than the largest file fails instead of growing
// it without end.
TEST_F(DCompiler, TextReplacementsStopAtTheLargestFile) {
  std::string d;
  for (int i = 0; i < 30; ++i) d += "REPLACE_TRIGGER_TEXT y ~~ ~" + std::string(100, 'a') + "~\n";
  outcome r = compile(d);
  EXPECT_EQ(r.failure, "replacing [] would make a text longer than 16777211 bytes") << r.printed;
}

TEST_F(DCompiler, ChainsAcrossThreeDialogues) {
  outcome r = compile(
      "BEGIN z\n"
      "CHAIN IF WEIGHT #3 ~E()~ THEN x ch #60 == y #61 == z #62 == x #63 DO ~A()~ EXIT\n"
      "CHAIN x c2 #64 == y IF ~C()~ THEN #65 == x #66 END x 0\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 10), "ch{w3 ?E() #60 [Y.2]}");
  EXPECT_EQ(state("Y", 2), "!chain_2{#61 [Z.0]}");
  EXPECT_EQ(state("Z", 0), "!chain_3{#62 [X.11]}");
  EXPECT_EQ(state("X", 11), "!chain_4{#63 [!A() EXIT]}");
  // A line with a condition: the unconditional transition to the line after it comes first.
  EXPECT_EQ(state("X", 12), "c2{#64 [X.13] [?C() Y.3]}");
  EXPECT_EQ(state("Y", 3), "!chain_6{#65 [X.13]}");
  EXPECT_EQ(state("X", 13), "!chain_7{#66 [X.0]}");
}

TEST_F(DCompiler, IdenticalChainLinesShareALabel) {
  outcome r = compile("CHAIN x ch #60 == y #61 == y #61 EXIT");
  EXPECT_EQ(r.failure, "cannot resolve label");
  EXPECT_NE(r.printed.find("ERROR: internal label [!chain_3] appears 2 times in processed DLG "
                           "[Y]\nERROR: Cannot postprocess X\n"),
            std::string::npos)
      << r.printed;
}

TEST_F(DCompiler, Interjections) {
  outcome r = compile(
      "EXTEND_BOTTOM x 3 IF ~~ REPLY #9 EXIT END\n"
      "INTERJECT x 3 v == y IF ~C()~ THEN #61 = #62 END X 5\n"
      "I_C_T x 3 w == y #63 == x #64 DO ~D()~ END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 3),
            "3{#3 [r#100 EXIT] [r#101 !A3() EXIT] [r#102 Y.1] [r#9 EXIT] "
            "[?Global(\"v\",\"GLOBAL\",0) C() !SetGlobal(\"v\",\"GLOBAL\",1) Y.2] "
            "[?Global(\"w\",\"GLOBAL\",0) !SetGlobal(\"w\",\"GLOBAL\",1) Y.4]}");
  EXPECT_EQ(state("Y", 2), "!chain_1{#61 [X.5] [?C() Y.3]}");
  EXPECT_EQ(state("Y", 3), "!chain_2{#62 [X.5]}");
  EXPECT_EQ(state("Y", 4), "!chain_3{#63 [X.10]}");
  // The last line's transitions: state 3's before this run's actions, with the line's action.
  EXPECT_EQ(state("X", 10), "!chain_4{#64 [r#100 !D() EXIT] [r#101 !D() EXIT] [r#102 !D() Y.1]}");
}

TEST_F(DCompiler, Chain2InsideABlock) {
  outcome r = compile(
      "APPEND x IF ~~ a SAY #1 IF ~~ EXIT END\n"
      "  CHAIN2 Y c2 #60 == #61 = #62 == #63 END x a\n"
      "END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 10), "a{#1 [EXIT]}");
  EXPECT_EQ(state("Y", 2), "c2{#60 [X.11]}");
  EXPECT_EQ(state("X", 11), "!chain_1{#61 [X.12]}");
  EXPECT_EQ(state("X", 12), "!chain_2{#62 [Y.3]}");
  EXPECT_EQ(state("Y", 3), "!chain_3{#63 [X.10]}");
}

TEST_F(DCompiler, LabelsThatCannotBeResolved) {
  struct {
    const char* source;
    const char* printed;
  } cases[] = {
      {"APPEND x IF ~~ a SAY #1 IF ~~ GOTO nowhere END END",
       "ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [X]\n"
       "Known labels: 0 1 2 3 4 5 6 7 8 9 a\n"
       "ERROR: [test.d] uses label [nowhere] of DLG [X] at line 1 column 35\n"
       "ERROR: Cannot postprocess X\n"},
      {"APPEND x IF ~~ a SAY #1 IF ~~ EXTERN q b END END",
       "ERROR: Cannot resolve external symbolic label [b] for DLG [Q]\n"
       "ERROR: [test.d] uses label [b] of DLG [Q] at line 1 column 39\n"
       "ERROR: Cannot postprocess X\n"},
      // Several SAY texts in REPLACE: the generated labels are not in the dialogue.
      {"REPLACE x IF ~~ 4 SAY #1 = #2 END END",
       "ERROR: Cannot resolve internal symbolic label [!chain_1] for DLG [X]\n"
       "Known labels: 0 1 2 3 4 5 6 7 8 9\n"
       "ERROR: [test.d] uses label [!chain_1] of DLG [X] at line 1 column 25\n"
       "ERROR: [test.d] REPLACE at line 1 column 0 failed\n"},
  };
  for (const auto& k : cases) {
    reset_d(c);
    c.labels = {};
    outcome r = compile(k.source);
    EXPECT_EQ(r.failure, "cannot resolve label") << k.source;
    EXPECT_EQ(messages(r.printed), k.printed) << k.source;
  }
}

TEST_F(DCompiler, TextsBecomeStrrefsAndLabelsKeepCounting) {
  outcome r = compile("BEGIN n IF ~~ s SAY ~s5~ = ~brand new~ IF ~~ REPLY ~brand new~ EXIT END");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(show(find_dialogue(c, "N")->states), "s{#5 [N.1]}!chain_1{#200 [r#200 EXIT]}");
  reset_d(c);
  EXPECT_EQ(c.table.size(), 0u);
  EXPECT_EQ(new_label(c), "!chain_2");
}

}  // namespace
}  // namespace orvan::dc
