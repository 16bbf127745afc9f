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

// Output and failure text of one compilation; an empty failure means it finished.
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
    // String number k reads "s" followed by k, so #5 and ~s5~ mean the same text. The numbers 0 to
    // 199 are taken.
    for (int i = 0; i < 200; ++i) g.dialog.push_back(sample::text("s" + std::to_string(i)));
    // X: ten states saying #0..#9; state 0 has no transitions, state 3 has three.
    dialogue_desc x{"X", 0, {}};
    // State k says #k. Apart from states 0 and 3 it has one transition with trigger T() and reply
    // 110 + k, so r#115 in an expectation points back to state 5. State 2 is the only one with a
    // trigger of its own.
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
    // Y has two states, the first with one plain transition and the second with none. States added
    // to Y therefore start at number 2, and those added to X at 10.
    dialogue_desc y{"Y", 0, {state_desc{.say = 20, .lines = {line_desc{}}}, state_desc{.say = 21}}};
    for (const dialogue_desc* d : {&x, &y})
      g.resources.push_back(
          {d->name, "DLG", sample::dlg_bytes(*d), sample::in_archive{"data\\Dlg.bif"}, {}});
    sample::write_game(g, dir.path);
    ::testing::internal::CaptureStdout();
    game = load::load_game(rs, load::game_settings{.game_paths = {dir.path}});
    // Done while output is captured, so that the report of opening the archive does not turn up in
    // what a test compares.
    load::load_resource(game, true, "X", "DLG");  // opens the archive, which reports
    ::testing::internal::GetCapturedStdout();
    // New strings are numbered from the end of the game's table, so the first one added gets 200.
    tr.next = static_cast<std::int64_t>(game.dialog.size());
  }

  // Parses with options taken from the compiler and queues the actions without running them. A
  // test can thus queue several files under different names before one compile_pending.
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
    // Goes line by line, keeping the newline with its line. A last line without a newline is taken
    // up to the end of the text.
    std::string r;
    std::size_t from = 0;
    while (from < printed.size()) {
      std::size_t end = printed.find('\n', from);
      end = end == std::string::npos ? printed.size() : end + 1;
      std::string line = printed.substr(from, end - from);
      // The newline is part of the search, so a line is dropped only if it ends in "] loaded".
      if (line.find("] loaded\n") == std::string::npos) r += line;
      from = end;
    }
    return r;
  }

  // Gives a readable placeholder for a missing dialogue or state, so a failed expectation says
  // what was missing instead of crashing the test.
  std::string state(const std::string& d, std::size_t i) {
    const dlg::dlg* x = find_dialogue(c, d);
    if (!x) return "(no dialogue " + d + ")";
    if (i >= x->states.size()) return "(no state " + std::to_string(i) + ")";
    return show(x->states[i]);
  }
  // Uses the lookup's result directly, so the dialogue must already be loaded.
  std::size_t count(const std::string& d) { return find_dialogue(c, d)->states.size(); }

  // One action (with `suffix` after it) compiled afresh: its messages and the transitions
  // of a state of X afterwards.
  struct transitions_case {
    const char* action;
    std::size_t state;
    const char* transitions;
    const char* printed;
  };
  void expect_transitions(const transitions_case& k, const std::string& suffix = "") {
    reset_d(c);
    outcome r = compile(k.action + suffix);
    ASSERT_EQ(r.failure, "") << k.action << r.printed;
    EXPECT_EQ(messages(r.printed), k.printed) << k.action;
    EXPECT_EQ(show(find_dialogue(c, "X")->states[k.state].transitions), k.transitions) << k.action;
  }
};

TEST_F(DCompiler, BeginAfterAppendAndTheOriginalStatesStay) {
  outcome r = compile(
      "APPEND new IF ~~ a SAY #1 IF ~~ GOTO s END END\n"
      "BEGIN new IF ~~ s SAY #0 IF ~~ GOTO a END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(r.printed, "Adding NEW to internal list of available DLGs\n");
  // BEGIN takes effect before APPEND although it is written second: s is state 0 and a is state 1.
  // Both jumps have become state numbers, including the one in APPEND to a label defined later in
  // the text.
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
            "ERROR: [b.d] BEGIN at line 1 column 1 failed\n");
}

TEST_F(DCompiler, ReplaceByLabelAndOutOfRange) {
  outcome r = compile("REPLACE x IF ~R()~ 7 SAY #50 IF ~~ EXIT END IF ~~ 99 SAY #51 END END");
  ASSERT_EQ(r.failure, "") << r.printed;
  // A name not found as a label is tried as a state number. 99 fails as both, which gives two
  // warnings, and that state is left out. The upper bound is exclusive: 0-10 means ten states, the
  // last being 9.
  EXPECT_EQ(messages(r.printed),
            "WARNING: internal label [99] not found in processed DLG [X]\n"
            "WARNING: REPLACE 99 out of range 0-10\n");
  EXPECT_EQ(state("X", 7), "7{?R() #50 [EXIT]}");
  EXPECT_EQ(count("X"), 10u);
}

TEST_F(DCompiler, ExtendPositions) {
  const transitions_case cases[] = {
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
  for (const auto& k : cases) expect_transitions(k, " IF ~~ REPLY #9 EXIT END");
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
  // Copies go in where COPY_TRANS stands, so the state's own reply #8 lies between those of state
  // 3 and of state 5. Reply #9 is missing from the copy even though EXTEND_BOTTOM comes first in
  // the text, while state 3 itself has it.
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
  // A missing source state is fatal here, where an EXTEND would merely skip the state.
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
  // The added trigger goes in front of the old one, separated by \r\n. State 6 had no trigger, and
  // the separator is written there as well.
  EXPECT_EQ(state("X", 2), "2{w5 ?A()\r\nS2() #2 [?T() r#112 EXIT]}");
  EXPECT_EQ(state("X", 4), "4{?N() #4 [?T() r#114 EXIT]}");
  EXPECT_EQ(state("X", 5), "5{?N() #5 [?T() r#115 EXIT]}");
  EXPECT_EQ(state("X", 6), "6{?A()\r\n #6 [?T() r#116 EXIT]}");
  // A_T_T reaches the three transitions of the state, with and without an action alike.
  EXPECT_EQ(state("X", 3), "3{#3 [?C() r#100 EXIT] [?C() r#101 !A3() EXIT] [?C() r#102 Y.1]}");
  std::string printed = messages(r.printed);
  // Warnings use the long keyword even where the source has the short one, such as R_S_T. State 10
  // is already out of range, since X has ten.
  for (const char* w :
       {"REPLACE_SAY state #10", "SET_WEIGHT state #11", "REPLACE_STATE_TRIGGER state #12",
        "ADD_STATE_TRIGGER state #13", "ADD_TRANS_TRIGGER state #14"})
    EXPECT_NE(printed.find(std::string("WARNING: ") + w + " out of range 0-10, SKIPPED\n"),
              std::string::npos)
        << w << "\n"
        << printed;
}

// The transition edits on state 3 of X ([r#100 EXIT] [r#101 !A3() EXIT] [r#102 Y.1]) and
// the triggered states 1, 2, 4: states by label or number, transitions by number (none: all
// of them), UNLESS, and states and transitions outside their lists skipped with a warning.
TEST_F(DCompiler, TransitionEdits) {
  const transitions_case cases[] = {
      {"ADD_TRANS_ACTION x BEGIN 3 END BEGIN END ~B()~", 3,
       "[r#100 !B() EXIT][r#101 !A3()\r\nB() EXIT][r#102 !B() Y.1]", ""},
      {"ADD_TRANS_ACTION x BEGIN 3 END BEGIN 2 0 END ~B()~ UNLESS ~A3~", 3,
       "[r#100 !B() EXIT][r#101 !A3() EXIT][r#102 !B() Y.1]", ""},
      {"ADD_TRANS_ACTION x BEGIN 3 END BEGIN END ~B()~ UNLESS ~A3~", 3,
       "[r#100 !B() EXIT][r#101 !A3() EXIT][r#102 !B() Y.1]", ""},
      {"ADD_TRANS_ACTION x BEGIN 3 12 END BEGIN 1 5 END ~B()~", 3,
       "[r#100 EXIT][r#101 !A3()\r\nB() EXIT][r#102 Y.1]",
       "WARNING: ADD_TRANS_ACTION transition #5 of state [3] out of range 0-3, SKIPPED\n"
       "WARNING: internal label [12] not found in processed DLG [X]\n"
       "WARNING: ADD_TRANS_ACTION state #12 out of range 0-10, SKIPPED\n"},
      {"REPLACE_TRANS_ACTION x BEGIN 3 END BEGIN END ~A\\([0-9]\\)~ ~C\\1(Myself)~", 3,
       "[r#100 EXIT][r#101 !C3(Myself)() EXIT][r#102 Y.1]", ""},
      {"REPLACE_TRANS_ACTION x BEGIN 3 END BEGIN END ~A3~ ~C3~ UNLESS ~()~", 3,
       "[r#100 EXIT][r#101 !A3() EXIT][r#102 Y.1]", ""},
      {"REPLACE_TRANS_TRIGGER x BEGIN 4 END BEGIN 0 END ~T()~ ~U()~", 4, "[?U() r#114 EXIT]", ""},
      {"REPLACE_TRANS_TRIGGER x BEGIN 4 END BEGIN END ~T()~ ~U()~ UNLESS ~T~", 4,
       "[?T() r#114 EXIT]", ""},
      {"ALTER_TRANS x BEGIN 3 END BEGIN 1 END BEGIN TRIGGER ~G()~ ACTION ~~ REPLY #7 FLAGS ~32~ "
       "SOLVED_JOURNAL #8 EPILOGUE ~GOTO 5~ END",
       3, "[r#100 EXIT][?G() r#7 j#8 f288 X.5][r#102 Y.1]", ""},
      {"ALTER_TRANS x BEGIN 3 END BEGIN 0 2 END BEGIN UNSOLVED_JOURNAL #8 EPILOGUE ~EXTERN \"Y\" "
       "0~ "
       "END",
       3, "[r#100 j#8 f64 Y.0][r#101 !A3() EXIT][r#102 j#8 f64 Y.0]", ""},
      {"ALTER_TRANS x BEGIN 3 END BEGIN END BEGIN JOURNAL ~x~ TRIGGER ~~ EPILOGUE ~EXIT~ END", 3,
       "[r#100 j#200 EXIT][r#101 !A3() j#200 EXIT][r#102 j#200 EXIT]", ""},
      {"ADD_TRANS_TRIGGER x 3 ~C()~ DO 0 2", 3,
       "[?C() r#100 EXIT][r#101 !A3() EXIT][?C() r#102 Y.1]", ""},
      {"A_T_T x 4 ~C()~ 3 DO 2", 4, "[?T() r#114 EXIT]",
       "WARNING: ADD_TRANS_TRIGGER transition #2 of state [4] out of range 0-1, SKIPPED\n"},
  };
  for (const auto& k : cases) expect_transitions(k);
}

// One dialogue whatever the letter case of its name: every action edits the same entry,
// which is saved under the upper-cased name.
TEST_F(DCompiler, DialogueNamesIgnoreLetterCase) {
  outcome r = compile(
      "REPLACE_SAY ~x~ 1 #77\n"
      "APPEND ~X~ IF ~~ a SAY #1 IF ~~ EXTERN ~y~ 0 END END\n"
      "SET_WEIGHT ~X~ 2 #5\n"
      "EXTEND_BOTTOM x 1 COPY_TRANS ~y~ 0 END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  ASSERT_EQ(c.table.size(), 1u);
  EXPECT_EQ(c.table[0].name, "X");
  EXPECT_EQ(state("x", 1), "1{#77 [?T() r#111 EXIT] [EXIT]}");
  EXPECT_EQ(state("X", 2), "2{w5 ?S2() #2 [?T() r#112 EXIT]}");
  EXPECT_EQ(state("X", 10), "a{#1 [Y.0]}");
}

// The replacements in one dialogue; the _REGEXP forms edit every dialogue whose name the
// pattern matches and whose texts hold a match, and the others are not loaded, so they are
// not written either.
TEST_F(DCompiler, TriggerAndActionTextReplacement) {
  outcome r = compile(
      "R_T_T x ~\\([A-Z]\\)()~ ~\\1x()~\n"
      "REPLACE_ACTION_TEXT x ~A3~ ~B3~\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 2), "2{w0 ?S2() #2 [?Tx() r#112 EXIT]}");
  EXPECT_EQ(state("X", 3), "3{#3 [r#100 EXIT] [r#101 !B3() EXIT] [r#102 Y.1]}");

  reset_d(c);
  r = compile(
      "BEGIN xnew IF ~T()~ s SAY #1 IF ~~ DO ~A3()~ EXIT END\n"
      "REPLACE_ACTION_TEXT_REGEXP ~[xy]~ ~A3~ ~B3~\n"
      "REPLACE_TRIGGER_TEXT_REGEXP ~X$~ ~T()~ ~U()~\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 3), "3{#3 [r#100 EXIT] [r#101 !B3() EXIT] [r#102 Y.1]}");
  EXPECT_EQ(state("X", 4), "4{#4 [?U() r#114 EXIT]}");
  EXPECT_EQ(state("XNEW", 0), "s{?T() #1 [!B3() EXIT]}");
  EXPECT_EQ(find_dialogue(c, "Y"), nullptr);
  EXPECT_EQ(c.table.size(), 2u);
}

// A pattern that matches between every two characters multiplies a text at each replacement:
// the replacement that would make one longer than the largest file fails instead of growing
// it without end.
TEST_F(DCompiler, TextReplacementsStopAtTheLargestFile) {
  for (const char* action :
       {"REPLACE_TRIGGER_TEXT y", "REPLACE_TRANS_ACTION x BEGIN 3 END BEGIN END"}) {
    std::string d;
    for (int i = 0; i < 30; ++i) d += std::string(action) + " ~~ ~" + std::string(100, 'a') + "~\n";
    compiler fresh;
    std::swap(c, fresh);
    outcome r = compile(d);
    EXPECT_EQ(r.failure, "replacing [] would make a text longer than 16777211 bytes")
        << action << r.printed;
  }
}

// Dialogues that would grow past what a file can hold fail before they are built: a chain's
// run of conditional lines gives transitions in the square of its length, and copies of
// copies double a state at each step. A kilobyte of such copies once took gigabytes.
TEST_F(DCompiler, DialoguesStopAtWhatAFileCanHold) {
  std::string chain = "CHAIN x c ~l~\n";
  for (int i = 0; i < 1100; ++i) chain += "== x IF ~True()~ THEN ~m" + std::to_string(i) + "~\n";
  std::string copies = "BEGIN ~CT~\nIF ~~ s0 SAY #1 IF ~~ EXIT END\n";
  for (int i = 1; i < 30; ++i)
    copies +=
        util::format("IF ~~ s%d SAY #1 COPY_TRANS CT s%d COPY_TRANS CT s%d END\n", i, i - 1, i - 1);
  const struct {
    std::string source, failure;
  } cases[] = {
      {chain + "EXIT\n",
       "the chain into [X] state [c] would give 606651 transitions, more than the 524286 a "
       "dialogue file can hold"},
      {copies,
       "COPY_TRANS of [CT] state [s18] would give a state more than the 524286 transitions a "
       "dialogue file can hold"},
  };
  for (const auto& k : cases) {
    compiler fresh;
    std::swap(c, fresh);
    outcome r = compile(k.source);
    EXPECT_EQ(r.failure, k.failure) << r.printed;
  }
}

TEST_F(DCompiler, ChainsAcrossThreeDialogues) {
  outcome r = compile(
      "BEGIN z\n"
      "CHAIN IF WEIGHT #3 ~E()~ THEN x ch #60 == y #61 == z #62 == x #63 DO ~A()~ EXIT\n"
      "CHAIN x c2 #64 == y IF ~C()~ THEN #65 == x #66 END x 0\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  // Each line becomes a state at the end of its speaker's dialogue, and its transition leads to
  // the next line's state. The first line uses up a number too, although its state takes the
  // chain's own label; hence the second is !chain_2, and in the next chain !chain_6.
  EXPECT_EQ(state("X", 10), "ch{w3 ?E() #60 [Y.2]}");
  EXPECT_EQ(state("Y", 2), "!chain_2{#61 [Z.0]}");
  EXPECT_EQ(state("Z", 0), "!chain_3{#62 [X.11]}");
  EXPECT_EQ(state("X", 11), "!chain_4{#63 [!A() EXIT]}");
  // A line with a condition: the unconditional transition to the line after it comes first.
  EXPECT_EQ(state("X", 12), "c2{#64 [X.13] [?C() Y.3]}");
  EXPECT_EQ(state("Y", 3), "!chain_6{#65 [X.13]}");
  EXPECT_EQ(state("X", 13), "!chain_7{#66 [X.0]}");
}

// Lines alike in speaker, condition, action and text are each a state of their own.
TEST_F(DCompiler, IdenticalChainLinesAreEachSaid) {
  outcome r = compile("CHAIN x ch #60 == y #61 == y #61 == x #60 EXIT");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 10), "ch{#60 [Y.2]}");
  EXPECT_EQ(state("Y", 2), "!chain_2{#61 [Y.3]}");
  EXPECT_EQ(state("Y", 3), "!chain_3{#61 [X.11]}");
  EXPECT_EQ(state("X", 11), "!chain_4{#60 [EXIT]}");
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
  // The last line's transitions: state 3's before this run's actions, each doing the line's
  // action and then its own.
  EXPECT_EQ(state("X", 10),
            "!chain_4{#64 [r#100 !D() EXIT] [r#101 !D()\r\nA3() EXIT] [r#102 !D() Y.1]}");
}

TEST_F(DCompiler, Chain2InsideABlock) {
  // CHAIN2 is hoisted out of the block and runs after the APPEND, so a is state 10 and the chain's
  // X lines follow as 11 and 12. The final jump to x a can then be resolved to X.10.
  outcome r = compile(
      "APPEND x IF ~~ a SAY #1 IF ~~ EXIT END\n"
      "  CHAIN2 Y c2 #60 == #61 = #62 == #63 END x a\n"
      "END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(state("X", 10), "a{#1 [EXIT]}");
  // The first line takes the label c2 without using up a number, unlike CHAIN, so the next line is
  // !chain_1.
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
       "ERROR: [test.d] uses label [nowhere] of DLG [X] at line 1 column 36\n"
       "ERROR: Cannot postprocess X\n"},
      {"APPEND x IF ~~ a SAY #1 IF ~~ EXTERN q b END END",
       "ERROR: Cannot resolve external symbolic label [b] for DLG [Q]\n"
       "ERROR: [test.d] uses label [b] of DLG [Q] at line 1 column 40\n"
       "ERROR: Cannot postprocess X\n"},
      // Several SAY texts in REPLACE: the generated labels are not in the dialogue.
      {"REPLACE x IF ~~ 4 SAY #1 = #2 END END",
       "ERROR: Cannot resolve internal symbolic label [!chain_1] for DLG [X]\n"
       "Known labels: 0 1 2 3 4 5 6 7 8 9\n"
       "ERROR: [test.d] uses label [!chain_1] of DLG [X] at line 1 column 26\n"
       "ERROR: [test.d] REPLACE at line 1 column 1 failed\n"},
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
  // ~s5~ is found in the game's strings and becomes #5. ~brand new~ is added as 200, and its
  // second use gets the same number.
  EXPECT_EQ(show(find_dialogue(c, "N")->states), "s{#5 [N.1]}!chain_1{#200 [r#200 EXIT]}");
  reset_d(c);
  EXPECT_EQ(c.table.size(), 0u);
  // The reset empties the table but leaves the label counter, so labels from before and after it
  // cannot coincide.
  EXPECT_EQ(new_label(c), "!chain_2");
}

}  // namespace
}  // namespace orvan::dc
