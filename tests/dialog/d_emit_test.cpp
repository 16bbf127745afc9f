// D emission: the exact D text of the cases that matter (BEGIN lines, weights, targets,
// flags, the four comment/text modes, translation numbering shared by dialogues, the
// "// from:" comments), failures, and the single-state mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/dialogue_state.hpp"
#include "dialog/dlg.hpp"
#include "driver/conversions.hpp"
#include "platform/platform.hpp"
#include "sample_game/dialogues.hpp"

namespace orvan {
namespace {

using sample::dialogue_desc;
using sample::line_desc;
using sample::state_desc;

using DEmitTest = dialog_test::DialogueStateTest;

// Builds a string table in which the strref of a text is its position in the list. Tests that need
// a sound name set it on the entry afterwards.
tlk::tlk_table table(const std::vector<std::string>& texts) {
  tlk::tlk_table t;
  for (const std::string& s : texts) t.push_back(tlk::tlk_entry{0, "", 0, 0, s});
  return t;
}

// Gathers everything one emission produces. After a failure, d still holds the text written up to
// that point, and error stays empty on success.
struct emitted {
  std::string d, tra, printed;
  std::string error;  // the failure's text, if any
};

// Emits one dialogue into strings. The emission is passed by reference because it carries the
// options and the translation numbering, so consecutive calls with the same object share numbers.
// Without a state the whole dialogue is emitted.
emitted emit(d_emit::emission& em, const dlg::dlg& d, const tlk::tlk_table& male,
             const tlk::tlk_table* female, bool with_tra,
             std::optional<std::int64_t> state = std::nullopt) {
  // A new run for each call leaves em as the one argument that can carry changes from one call to
  // the next.
  orvan::run rs;
  emitted e;
  ::testing::internal::CaptureStdout();
  // The failure is caught here so that the capture of stdout is ended in either case. The messages
  // printed before the failure are then available for comparison.
  try {
    // A null translation target makes the texts appear as strrefs such as #0 instead of @ numbers.
    d_emit::emit_d_text(rs, d, male, female, e.d, with_tra ? &e.tra : nullptr, state, em);
  } catch (const failure& f) {
    e.error = f.what();
  }
  e.printed = ::testing::internal::GetCapturedStdout();
  return e;
}

TEST_F(DEmitTest, PlainDialogueWithoutComments) {
  // Turning comments off also removes the "// from:" comments, although from_comments is left
  // untouched here.
  em_.options.comments = false;
  dialogue_desc desc{"foo", 0, {state_desc{0, "", {}, {line_desc{.reply = 1}}}}};
  emitted e = emit(em_, sample::dialogue_model(desc), table({"a", "b"}), nullptr, false);
  EXPECT_EQ(e.d, "BEGIN ~FOO~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\n  IF ~~ THEN REPLY #1 EXIT\nEND\n");
  EXPECT_EQ(e.error, "");

  // Flags other than zero follow the name on the BEGIN line. A dialogue without states gives that
  // line alone, and an empty string table is enough for it.
  dialogue_desc flagged{"foo", 7, {}};
  EXPECT_EQ(emit(em_, sample::dialogue_model(flagged), {}, nullptr, false).d, "BEGIN ~FOO~ 7\n");
  em_.options.comments = true;
  EXPECT_EQ(emit(em_, sample::dialogue_model(flagged), {}, nullptr, false).d,
            "BEGIN ~FOO~ 7 // non-zero flags may indicate non-pausing dialogue\n");
}

// Three states with distinct triggers, where w0 to w2 are the weights of states 0 to 2. Each has
// one plain transition that ends the dialogue.
dialogue_desc weighted(std::int64_t w0, std::int64_t w1, std::int64_t w2) {
  dialogue_desc d{"W", 0, {}};
  d.states.push_back(state_desc{0, "A()", w0, {line_desc{}}});
  d.states.push_back(state_desc{1, "B()", w1, {line_desc{}}});
  d.states.push_back(state_desc{2, "C()", w2, {line_desc{}}});
  return d;
}

TEST_F(DEmitTest, NonTrivialWeightsGetTheBannerAndWeightParts) {
  em_.options.from_comments = false;
  tlk::tlk_table tlk = table({"zero", "one", "two"});
  // Weights 2, 0, 1 make the order of trial 1, 2, 0. State 0 comes first in the file but is tried
  // last, so its comment names 1 and 2. States 1 and 2 have no later state with a lower weight and
  // get no such comment.
  EXPECT_EQ(emit(em_, sample::dialogue_model(weighted(2, 0, 1)), tlk, nullptr, false).d,
            "BEGIN ~W~\n"
            "//////////////////////////////////////////////////\n"
            "// WARNING: this file contains non-trivial WEIGHTs\n"
            "//////////////////////////////////////////////////\n"
            "\nIF WEIGHT #2 /* Triggers after states #: 1 2 even though they appear after this "
            "state */\n~A()~ THEN BEGIN 0\n  SAY #0 /* ~zero~ */\n  IF ~~ THEN EXIT\nEND\n"
            "\nIF WEIGHT #0 ~B()~ THEN BEGIN 1\n  SAY #1 /* ~one~ */\n  IF ~~ THEN EXIT\nEND\n"
            "\nIF WEIGHT #1 ~C()~ THEN BEGIN 2\n  SAY #2 /* ~two~ */\n  IF ~~ THEN EXIT\nEND\n");
  // Weights equal to the state positions say nothing beyond the file order, so both the banner and
  // the WEIGHT parts are left out.
  EXPECT_EQ(emit(em_, sample::dialogue_model(weighted(0, 1, 2)), tlk, nullptr, false).d,
            "BEGIN ~W~\n"
            "\nIF ~A()~ THEN BEGIN 0\n  SAY #0 /* ~zero~ */\n  IF ~~ THEN EXIT\nEND\n"
            "\nIF ~B()~ THEN BEGIN 1\n  SAY #1 /* ~one~ */\n  IF ~~ THEN EXIT\nEND\n"
            "\nIF ~C()~ THEN BEGIN 2\n  SAY #2 /* ~two~ */\n  IF ~~ THEN EXIT\nEND\n");
  // Without comments the weights stay, the banner and the comment go.
  em_.options.comments = false;
  std::string quiet = emit(em_, sample::dialogue_model(weighted(2, 0, 1)), tlk, nullptr, false).d;
  EXPECT_TRUE(quiet.starts_with("BEGIN ~W~\n\nIF WEIGHT #2 ~A()~ THEN BEGIN 0\n")) << quiet;
}

TEST_F(DEmitTest, TransitionPartsTargetsAndFlags) {
  em_.options.comments = false;
  dialogue_desc desc{"FOO", 0, {state_desc{0, "", {}, {}}}};
  // A reference into desc, so the lines added below belong to the dialogue that is emitted.
  auto& lines = desc.states[0].lines;
  // The positional values are reply, journal, trigger, action, target and flags. The double spaces
  // between the two triggers and between the two actions come out as line breaks. The target "0"
  // has no dialogue name and becomes GOTO 0, while "BAR:3" below becomes EXTERN.
  lines.push_back(line_desc{1, 2, "See([PC])  Range([PC],5)",
                            "SetGlobal(\"a\",\"LOCALS\",1)  Kill(Myself)", "0", 0x20});
  lines.push_back(line_desc{.next = "BAR:3"});
  // A journal text with the solved or unsolved bit is printed in that form, after the
  // other flags; without a journal text the bits are flags like any other.
  lines.push_back(line_desc{.journal = 2, .extra_flags = 0x100});
  // 0x40 selects the unsolved form and 0x100 the solved one. With both set, as in 0x160, solved
  // wins: 0x100 is taken out and the remaining 0x60 is printed as FLAGS 96. Without a journal
  // text, 0x140 stays whole as FLAGS 320.
  lines.push_back(line_desc{.journal = 2, .extra_flags = 0x40});
  lines.push_back(line_desc{.journal = 2, .extra_flags = 0x160});
  lines.push_back(line_desc{.extra_flags = 0x140});
  EXPECT_EQ(emit(em_, sample::dialogue_model(desc), table({"a", "b", "c"}), nullptr, false).d,
            "BEGIN ~FOO~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\n"
            "  IF ~See([PC])\nRange([PC],5)~ THEN REPLY #1 DO ~SetGlobal(\"a\",\"LOCALS\",1)\n"
            "Kill(Myself)~ JOURNAL #2 FLAGS 32 GOTO 0\n"
            "  IF ~~ THEN EXTERN ~BAR~ 3\n"
            "  IF ~~ THEN SOLVED_JOURNAL #2 EXIT\n"
            "  IF ~~ THEN UNSOLVED_JOURNAL #2 EXIT\n"
            "  IF ~~ THEN FLAGS 96 SOLVED_JOURNAL #2 EXIT\n"
            "  IF ~~ THEN FLAGS 320 EXIT\n"
            "END\n");
}

TEST_F(DEmitTest, StringsInTheFourCommentAndTextModes) {
  // Four empty entries put the text at strref 4, so the expected "#4" cannot be confused with
  // state 0.
  tlk::tlk_table male = table({"", "", "", "", "Hi"});
  male[4].sound = "HI01";
  tlk::tlk_table different = table({"", "", "", "", "Hey"});
  // Copied after the sound is set, so the female entry equals the male one completely. Such an
  // entry must not be printed a second time.
  tlk::tlk_table same = male;
  tlk::tlk_table shorter = table({"", ""});  // a female table without entry 4
  // One combination of options and female table, with the text expected after SAY.
  struct mode_case {
    bool comments, text;
    const tlk::tlk_table* female;
    std::string say;
  };
  // Male text with its sound, then the female text, which has no sound in this table.
  const std::string both = "~Hi~ [HI01] ~Hey~";
  std::vector<mode_case> cases = {
      {true, false, &different, "#4 /* " + both + " */"},
      {true, true, &different, both + " /* #4 */"},
      {false, false, &different, "#4"},
      {false, true, &different, both},
      {true, false, nullptr, "#4 /* ~Hi~ [HI01] */"},
      {true, true, &same, "~Hi~ [HI01] /* #4 */"},
      {false, true, nullptr, "~Hi~ [HI01]"},
      // No female text rather than an invalid-reference form that cannot be read back.
      {false, true, &shorter, "~Hi~ [HI01]"},
      {true, false, &shorter, "#4 /* ~Hi~ [HI01] */"},
  };
  dialogue_desc desc{"M", 0, {state_desc{4, "", {}, {}}}};
  for (const mode_case& c : cases) {
    // em_ lives through the whole loop, so each case sets all the options it depends on.
    em_.options.comments = c.comments;
    em_.options.text = c.text;
    em_.options.from_comments = false;
    std::string d = emit(em_, sample::dialogue_model(desc), male, c.female, false).d;
    EXPECT_EQ(d, "BEGIN ~M~\n\nIF ~~ THEN BEGIN 0\n  SAY " + c.say + "\nEND\n")
        << c.comments << c.text;
  }
}

// Texts printed as source read back as the same string: a tilde moves the text between
// double quotes, a text holding both delimiters or a missing entry stands as its number, and
// comment delimiters inside a comment are split.
TEST_F(DEmitTest, PrintedTextsReadBackAsTheSameString) {
  // Entry 0 holds a tilde, entry 1 both kinds of delimiter, and entry 2 the two comment
  // delimiters. Strref 9 in the cases below lies past the end of this table.
  tlk::tlk_table male = table({"a ~b~", "say \"x\" ~y~", "1 */ 2 /* 3", "plain"});
  male[0].sound = "S0";
  struct text_case {
    std::int64_t strref;
    bool comments, text;
    std::string say;
  };
  std::vector<text_case> cases = {
      {0, false, true, "\"a ~b~\" [S0]"},
      {1, false, true, "#1"},
      {9, true, true, "#9 /* #9 */"},
      {2, true, true, "~1 */ 2 /* 3~ /* #2 */"},
      {2, true, false, "#2 /* ~1 * / 2 / * 3~ */"},
      {0, true, false, "#0 /* ~a ~b~~ [S0] */"},
  };
  for (const text_case& c : cases) {
    em_.options.comments = c.comments;
    em_.options.text = c.text;
    em_.options.from_comments = false;
    dialogue_desc desc{"M", 0, {state_desc{c.strref, "", {}, {}}}};
    std::string d = emit(em_, sample::dialogue_model(desc), male, nullptr, false).d;
    EXPECT_EQ(d, "BEGIN ~M~\n\nIF ~~ THEN BEGIN 0\n  SAY " + c.say + "\nEND\n") << c.strref;
  }
  // The loop leaves the options of its last case behind, so the two that matter here are set
  // again. from_comments stays off.
  em_.options.comments = true;
  em_.options.text = false;
  dialogue_desc desc{
      "T", 0, {state_desc{0, "", {}, {line_desc{.reply = 1}}}, state_desc{2, "", {}, {}}}};
  emitted e = emit(em_, sample::dialogue_model(desc), male, nullptr, true);
  // Numbers are given in the order of output: SAY of state 0, its reply, then SAY of state 1.
  // Entry 1 cannot be quoted either way, so @2 stands for its strref.
  EXPECT_EQ(e.tra,
            "// T translation file\n@1   = \"a ~b~\" [S0]\n@2   = #1\n@3   = ~1 */ 2 /* 3~\n");
  EXPECT_NE(e.d.find("SAY @3 /* ~1 * / 2 / * 3~ #2 */"), std::string::npos) << e.d;
}

TEST_F(DEmitTest, TranslationNumbersAreSharedAcrossDialogues) {
  em_.options.from_comments = false;
  // Strrefs 0, 1 and 3 hold the same text. Numbers belong to texts and not to strrefs, so all
  // three must share @1.
  tlk::tlk_table tlk = table({"Hello", "Hello", "Bye", "Hello", "New"});
  dialogue_desc a{
      "A", 0, {state_desc{0, "", {}, {line_desc{.reply = 2}}}, state_desc{1, "", {}, {}}}};
  dialogue_desc b{"B", 0, {state_desc{3, "", {}, {line_desc{.reply = 4}}}}};
  // A must be emitted before B with the same em_, because B is expected to reuse the numbers A has
  // handed out.
  emitted ea = emit(em_, sample::dialogue_model(a), tlk, nullptr, true);
  emitted eb = emit(em_, sample::dialogue_model(b), tlk, nullptr, true);
  EXPECT_EQ(ea.tra, "// A translation file\n@1   = ~Hello~\n@2   = ~Bye~\n");
  EXPECT_EQ(ea.d,
            "BEGIN ~A~\n\nIF ~~ THEN BEGIN 0\n  SAY @1 /* ~Hello~ #0 */\n"
            "  IF ~~ THEN REPLY @2 /* ~Bye~ #2 */ EXIT\nEND\n"
            "\nIF ~~ THEN BEGIN 1\n  SAY @1 /* ~Hello~ #1 */\nEND\n");
  // B uses "Hello" again and adds one text, so its file lists just @3. A reader of B also needs
  // the entries of A to resolve @1.
  EXPECT_EQ(eb.tra, "// B translation file\n@3   = ~New~\n");
  EXPECT_EQ(eb.d,
            "BEGIN ~B~\n\nIF ~~ THEN BEGIN 0\n  SAY @1 /* ~Hello~ #3 */\n"
            "  IF ~~ THEN REPLY @3 /* ~New~ #4 */ EXIT\nEND\n");

  // Without comments: bare numbers and no heading in the TRA file.
  em_.numbering = {};
  em_.options.comments = false;
  emitted quiet = emit(em_, sample::dialogue_model(b), tlk, nullptr, true);
  EXPECT_EQ(quiet.tra, "@1   = ~Hello~\n@2   = ~New~\n");
  EXPECT_EQ(quiet.d,
            "BEGIN ~B~\n\nIF ~~ THEN BEGIN 0\n  SAY @1\n  IF ~~ THEN REPLY @2 EXIT\nEND\n");
}

TEST_F(DEmitTest, TranslationEntriesWithReferencesAndFemaleTexts) {
  em_.options.from_comments = false;
  // Eighteen entries make 17 the last valid strref.
  tlk::tlk_table male(18);
  male[17].text = "Hello";
  tlk::tlk_table female = male;
  female[17].text = "Hallo";
  dialogue_desc desc{"R", 0, {state_desc{17, "", {}, {}}}};

  // With references on, the translation entry keeps the strref and the text moves into a comment.
  // The D text stays the same as without the option.
  em_.options.tra_references = true;
  emitted e = emit(em_, sample::dialogue_model(desc), male, nullptr, true);
  EXPECT_EQ(e.tra, "// R translation file\n@1   = #17 /* ~Hello~ */\n");
  EXPECT_NE(e.d.find("  SAY @1 /* ~Hello~ #17 */\n"), std::string::npos) << e.d;

  em_.options.tra_references = false;
  // Without this reset "Hello" would count as already numbered, and the next translation file
  // would not list it.
  em_.numbering = {};
  e = emit(em_, sample::dialogue_model(desc), male, &female, true);
  EXPECT_EQ(e.tra, "// R translation file\n@1   = ~Hello~ ~Hallo~\n");

  em_.numbering = {};
  // Cuts off entry 17, so the female table ends just before the strref in use. The male text must
  // then stand alone.
  female.resize(17);
  e = emit(em_, sample::dialogue_model(desc), male, &female, true);
  EXPECT_EQ(e.tra, "// R translation file\n@1   = ~Hello~\n");
}

TEST_F(DEmitTest, FromCommentsListIncomingTransitionsNewestFirst) {
  // Transition 0 of A's state 0 leads to state 1 of A. In B the second transition leads to the
  // same state, which gives the two origins expected below.
  dialogue_desc a{
      "A",
      0,
      {state_desc{0, "", {}, {line_desc{.reply = 1, .next = "1"}}}, state_desc{1, "", {}, {}}}};
  dialogue_desc b{
      "B", 0, {state_desc{0, "", {}, {line_desc{}, line_desc{.reply = 1, .next = "A:1"}}}}};
  // These dialogues go through the loader as bytes, since loading with origins_ is what records
  // the incoming transitions.
  std::string ba = sample::dlg_bytes(a), bb = sample::dlg_bytes(b);
  ::testing::internal::CaptureStdout();
  dlg::dlg la = dlg::load_dlg(rs, "a", ba, &origins_);
  // B is loaded after A so that its transition is the newest and is listed first. The returned
  // dialogue is not needed, just the origins it adds.
  dlg::load_dlg(rs, "b", bb, &origins_);
  ::testing::internal::GetCapturedStdout();
  tlk::tlk_table tlk = table({"x", "y"});
  std::string d = emit(em_, la, tlk, nullptr, false).d;
  EXPECT_NE(d.find("IF ~~ THEN BEGIN 0 // from:\n"), std::string::npos) << d;
  // "B:0.1" is transition 1 of state 0 in B. "0.0" has no dialogue name because it comes from A
  // itself. State 0 of A has no incoming transition and keeps an empty list.
  EXPECT_NE(d.find("IF ~~ THEN BEGIN 1 // from: B:0.1 0.0\n"), std::string::npos) << d;
  em_.options.from_comments = false;
  EXPECT_EQ(emit(em_, la, tlk, nullptr, false).d.find("// from:"), std::string::npos);
}

TEST_F(DEmitTest, FailuresReportTheStateAndTransitionAndKeepWhatWasPrinted) {
  em_.options.comments = false;
  // A text given directly instead of by strref. The emitter refuses it both as SAY and as REPLY.
  tlk::literal_text hello{"Hello", "", "Hello", ""};
  // One state that cannot be emitted: its parts, the text of the failure, and the messages printed
  // on the way out.
  struct fail_case {
    const char* what;
    dlg::text_ref say;
    std::optional<dlg::text_ref> reply;
    dlg::next_target next;
    std::string error, printed;
  };
  // A failure in SAY is reported once, for the state. A failure in a transition is reported first
  // for the transition and then for its state, with the same text both times, so the lines run
  // from the inside out.
  std::vector<fail_case> cases = {
      {"literal SAY",
       dlg::Literal{hello},
       {},
       dlg::Exit{},
       "emit_d:ts: lse",
       "ERROR: problem emitting state 1: emit_d:ts: lse\n"},
      {"reference SAY",
       dlg::TraRef{2},
       {},
       dlg::Exit{},
       "emit_d:ts: ts",
       "ERROR: problem emitting state 1: emit_d:ts: ts\n"},
      {"literal REPLY", dlg::Strref{0}, dlg::Literal{hello}, dlg::Exit{}, "emit_d:ts: lse",
       "ERROR: problem emitting trans 0: emit_d:ts: lse\n"
       "ERROR: problem emitting state 1: emit_d:ts: lse\n"},
      {"symbolic target",
       dlg::Strref{0},
       {},
       dlg::Symbolic{"X", "a"},
       "emit_d : symbolic next",
       "ERROR: problem emitting trans 0: emit_d : symbolic next\n"
       "ERROR: problem emitting state 1: emit_d : symbolic next\n"},
      {"copy placeholder",
       dlg::Strref{0},
       {},
       dlg::Copy{"X", "a"},
       "emit_d : unresolved COPY_TRANS",
       "ERROR: problem emitting trans 0: emit_d : unresolved COPY_TRANS\n"
       "ERROR: problem emitting state 1: emit_d : unresolved COPY_TRANS\n"},
  };
  for (const fail_case& c : cases) {
    SCOPED_TRACE(c.what);
    dlg::dlg d{"F", {}, 0};
    // State 0 is valid, so there is output before the failure. The faulty state comes second and
    // is reported as state 1.
    d.states.push_back(dlg::make_state(dlg::Strref{0}, "0", {}));
    dlg::dlg_transition t = dlg::make_transition(c.next);
    t.reply = c.reply;
    d.states.push_back(dlg::make_state(c.say, "1", {t}));
    emitted e = emit(em_, d, table({"x"}), nullptr, false);
    EXPECT_EQ(e.error, c.error);
    EXPECT_EQ(e.printed, c.printed);
    // What was written before the failure must remain, including the opening line of the faulty
    // state. The rest of the text is not compared because it depends on how far each case gets.
    EXPECT_TRUE(
        e.d.starts_with("BEGIN ~F~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\nEND\n\nIF ~~ THEN BEGIN 1\n"))
        << e.d;
  }
}

TEST_F(DEmitTest, SingleStateModeAndTheChannels) {
  em_.options.comments = false;
  dialogue_desc desc{
      "S", 0, {state_desc{0, "", {}, {}}, state_desc{1, "", {}, {line_desc{.reply = 0}}}}};
  dlg::dlg d = sample::dialogue_model(desc);
  tlk::tlk_table tlk = table({"x", "y"});
  // A single state is printed without the BEGIN line of the dialogue and keeps its own number.
  EXPECT_EQ(emit(em_, d, tlk, nullptr, false, 1).d,
            "\nIF ~~ THEN BEGIN 1\n  SAY #1\n  IF ~~ THEN REPLY #0 EXIT\nEND\n");
  // Asking for a state past the end is a failure that names the dialogue and the state.
  EXPECT_EQ(emit(em_, d, tlk, nullptr, false, 5).error, "emit_d: S has no state 5");

  std::string dir = platform::temp_directory();
  platform::temp_file dfile = platform::create_temp_file(dir, "demit", 8, ".d", 10);
  platform::temp_file tfile = platform::create_temp_file(dir, "demit", 8, ".tra", 10);
  // One state: the D channel stays open, the TRA channel is closed, nothing is reported.
  ::testing::internal::CaptureStdout();
  // Passing the translation channel turns the texts into @1 and @2 in this part of the D file.
  d_emit::emit_d(rs, d, "S.D", tlk, nullptr, dfile.file, &tfile.file, em_, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(tfile.file.fp, nullptr);
  // Shows that the D channel is still usable after a single state, so a caller can add more to the
  // same file.
  platform::write(dfile.file, "// more\n");
  // The whole dialogue: reported and closed.
  ::testing::internal::CaptureStdout();
  // Writes to the same channel, so the whole dialogue lands after the earlier text. There is no
  // translation channel this time, and the texts are strrefs again.
  d_emit::emit_d(rs, d, "S.D", tlk, nullptr, dfile.file, nullptr, em_);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[S.D] created from [S.DLG]\n");
  EXPECT_EQ(dfile.file.fp, nullptr);
  // Read back after the channel is closed. The file holds the single state, the extra line and the
  // whole dialogue, in the order written.
  EXPECT_EQ(util::load_file(rs, dfile.path),
            "\nIF ~~ THEN BEGIN 1\n  SAY @1\n  IF ~~ THEN REPLY @2 EXIT\nEND\n// more\n"
            "BEGIN ~S~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\nEND\n"
            "\nIF ~~ THEN BEGIN 1\n  SAY #1\n  IF ~~ THEN REPLY #0 EXIT\nEND\n");
  // State 1 says strref 1 and replies with strref 0, so "y" is @1 and "x" is @2: first use
  // decides, not the strref.
  EXPECT_EQ(util::load_file(rs, tfile.path), "@1   = ~y~\n@2   = ~x~\n");
  platform::remove_file(dfile.path);
  platform::remove_file(tfile.path);
}

TEST_F(DEmitTest, DNamesFollowTheDoutListAndTraNamesReplaceTheExtension) {
  // position is the index into the dout list. Positions past its end, such as 3 here, make the
  // file name come from the dialogue name.
  struct name_case {
    std::string name;
    std::size_t position;
    std::string d_file, tra_file;
  };
  // A bare name is placed in the output directory, while a name with a directory or a drive is
  // used as it stands.
  const std::vector<std::string> dout = {"first.d", "sub/second.d", "C:third"};
  std::vector<name_case> cases = {
      {"X", 0, "out/first.d", "out/first.TRA"},
      {"Y", 1, "sub/second.d", "sub/second.TRA"},
      {"Z", 2, "C:third", "C:third.TRA"},
      {"DIR/Z", 3, "out/DIR/Z.D", "out/DIR/Z.TRA"},
      {"/TMP/GAME.V2/Z", 3, "out/Z.D", "out/Z.TRA"},
      {"C:\\GAME\\Z", 3, "out/Z.D", "out/Z.TRA"},
      {"C:Z", 3, "out/Z.D", "out/Z.TRA"},
  };
  // For names taken from the dialogue, a relative path such as DIR/Z is kept below the output
  // directory. An absolute path or one with a drive is cut down to its last part, so the file
  // still ends up in "out".
  for (const name_case& c : cases) {
    std::string d_file = driver::d_file_name(c.name, c.position, dout, "out");
    EXPECT_EQ(d_file, c.d_file) << c.name;
    EXPECT_EQ(driver::tra_file_name(d_file), c.tra_file) << c.name;
  }
  // The dot in "dir.v2" belongs to a directory and is not an extension, so .TRA is appended and
  // nothing is replaced.
  EXPECT_EQ(driver::tra_file_name("../dir.v2/name"), "../dir.v2/name.TRA");
}

}  // namespace
}  // namespace orvan
