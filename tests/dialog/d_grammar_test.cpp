// The D start symbol: what each construct builds, the current unit, hoisted blocks, several
// SAY texts, the checks of trigger and action texts in their own error contexts, and PARSE
// errors with the file and the position.
#include "dialog/d_grammar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/d_show.hpp"
#include "syntax/parse.hpp"

namespace orvan::dgram {
namespace {

// Outcome of one parse. When the parser throws, the assignment to actions is skipped, so actions
// stays empty and failure holds the exception's text. Tests that expect success therefore assert
// an empty failure before they index actions.
struct parsed {
  std::vector<d_action> actions;
  std::string printed;
  std::string failure;
};

class DGrammar : public ::testing::Test {
 protected:
  // Runs parse_d on the text under the name test.d, the name that the expected origins and error
  // reports contain. Standard output is captured around the parse alone, and a thrown failure
  // becomes data in the result, so a test can compare the report and the exception text side by
  // side.
  parsed parse(const std::string& text) {
    parsed r;
    // A copy, so the fixture's options keep what the test set in them, such as checks or a literal
    // record, and only this call's copy gets the label counter.
    parse_options o = options;
    o.labels = &labels;
    syntax::source src = syntax::make_source(rs, "test.d", text);
    ::testing::internal::CaptureStdout();
    try {
      r.actions = parse_d(src, o);
    } catch (const failure& f) {
      r.failure = f.what();
    }
    // Stands after the try block so that the capture ends on both paths, with and without a
    // failure; gtest allows one stdout capture at a time.
    r.printed = ::testing::internal::GetCapturedStdout();
    return r;
  }

  orvan::run rs;
  // Lives in the fixture, not in parse, so a test can preset the last number used before a parse
  // and read it back afterwards.
  label_counter labels;
  parse_options options;
};

using dialog_test::show;

// Covers the optional words of a state and the rule for repeated clauses. Each source string ends
// in a newline, so the input keeps real line breaks.
TEST_F(DGrammar, BeginBlocksAndStateForms) {
  parsed r = parse(
      "BEGIN ~foo~ 3\n"
      "IF ~c~ x SAY #1 END\n"                           // THEN and BEGIN left out
      "IF WEIGHT #2 ~~ THEN BEGIN y SAY ~a~ [S] ~b~\n"  // male and female texts
      "  IF ~~ EXIT\n"                                  // empty trigger, no THEN
      "  IF ~t~ THEN REPLY #1 REPLY #2 DO ~A()~ JOURNAL @3 FLAGS 0x10 FLAGS 7 GOTO x\n"
      "  IF ~~ THEN EXTERN bar 3\n"
      "  COPY_TRANS bar z\n"
      "END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  ASSERT_EQ(r.actions.size(), 1u);
  const auto& c = std::get<Create>(r.actions[0]);
  EXPECT_EQ(c.dialogue.name, "FOO");
  EXPECT_EQ(c.dialogue.flags, 3);
  // In the second transition the later clause wins: REPLY #1 REPLY #2 leaves #2, and FLAGS 0x10
  // FLAGS 7 leaves 7, not the combined 23. GOTO x is stored with the unit's own name as FOO:x.
  // EXTERN puts its dialogue in upper case, while COPY_TRANS inside a state keeps bar as written.
  // An empty trigger shows as nothing.
  EXPECT_EQ(show(c.dialogue.states),
            "x{?c #1}y{w2 ~a~ [EXIT] [?t r#2 !A() j@3 f7 FOO:x] [BAR:3] [copy bar:z]}");
  // show prints just the first text, so the literal is compared field by field: male text, its
  // sound, female text, its sound. The sound S belongs to the male text and is not carried over to
  // a separately written female one.
  const auto& lit = std::get<dlg::Literal>(c.dialogue.states[1].say).text;
  EXPECT_EQ(lit, (tlk::literal_text{"a", "S", "b", ""}));
}

// One line of input per action, in the order of the indexes used below. std::get throws if an
// action has another type than expected, so each access also checks the kind that was built.
TEST_F(DGrammar, EveryTopLevelAction) {
  parsed r = parse(
      "APPEND a IF ~~ s SAY #1 END END\n"
      "EXTEND_TOP b 1 2 #3 IF ~~ EXIT END\n"
      "EXTEND b 4 END\n"
      "REPLACE c IF ~~ 5 SAY #2 END END\n"
      "REPLACE_SAY dd 6 #7\n"
      "R_S_T e 1 ~T1()~ 2 3\n"
      "A_S_T e 4 ~T2()~\n"
      "ADD_TRANS_TRIGGER e 5 ~T3()~\n"
      "SET_WEIGHT ff 8 #-2\n"
      "R_T_T g ~pat~ ~rep~\n"
      "REPLACE_ACTION_TEXT g ~p2~ ~r2~\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  ASSERT_EQ(r.actions.size(), 11u);
  EXPECT_EQ(show(std::get<Append>(r.actions[0]).states), "s{#1}");
  const auto& top = std::get<ExtendTop>(r.actions[1]);
  EXPECT_EQ(top.dialogue, "B");
  // Bare words before the # are state labels and #3 is the position, so the labels are 1 and 2
  // only. Without a # the position is 0, as the EXTEND case shows.
  EXPECT_EQ(top.labels, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(top.position, 3);
  EXPECT_EQ(top.transitions.size(), 1u);
  const auto& bottom = std::get<ExtendBottom>(r.actions[2]);
  EXPECT_EQ(bottom.labels, (std::vector<std::string>{"4"}));
  EXPECT_EQ(bottom.position, 0);
  EXPECT_TRUE(bottom.transitions.empty());
  EXPECT_EQ(std::get<Replace>(r.actions[3]).dialogue, "C");
  const auto& say = std::get<ReplaceSay>(r.actions[4]);
  EXPECT_EQ(say.dialogue, "dd");  // kept as written
  EXPECT_EQ(show(say.text), "#7");
  const auto& rst = std::get<ReplaceStateTrigger>(r.actions[5]);
  // The trigger text stands between the first label and the rest: 1 comes before ~T1()~, 2 and 3
  // after it, and all three end up in one list in written order.
  EXPECT_EQ(rst.labels, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(rst.trigger, "T1()");
  EXPECT_EQ(std::get<AddStateTrigger>(r.actions[6]).trigger, "T2()");
  EXPECT_EQ(std::get<AddTransTrigger>(r.actions[7]).ref.dialogue, "E");
  const auto& w = std::get<SetWeight>(r.actions[8]);
  EXPECT_EQ(w.dialogue, "ff");
  EXPECT_EQ(w.weight, -2);
  const auto& rtt = std::get<ReplaceTriggerText>(r.actions[9]);
  EXPECT_EQ(rtt.dialogue + rtt.pattern + rtt.replacement, "Gpatrep");
  EXPECT_EQ(std::get<ReplaceActionText>(r.actions[10]).pattern, "p2");
  // Where each action was written, for the compiler's reports.
  const action_origin& first = std::get<Append>(r.actions[0]).where;
  EXPECT_EQ(first.file + " " + first.keyword, "test.d APPEND");
  EXPECT_EQ(first.line * 100 + first.column, 101);
  const action_origin& synonym = bottom.where;
  // The origin keeps the keyword as the user typed it, even though EXTEND builds the same type as
  // EXTEND_BOTTOM.
  EXPECT_EQ(synonym.keyword, "EXTEND");
  EXPECT_EQ(synonym.line * 100 + synonym.column, 301);
}

// Three texts give three states, so two labels are generated. The counter is raised before use:
// from 4 it yields 5 and 6 and stays at 6. The trigger remains on the first state, the written
// transitions move to the last, and the states before it get a single transition to the next.
TEST_F(DGrammar, SeveralSayTextsBecomeLinkedStates) {
  labels.last = 4;
  parsed r = parse("APPEND x IF ~c~ first SAY #1 = #2 = #3 IF ~~ EXIT END END");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(show(std::get<Append>(r.actions[0]).states),
            "first{?c #1 [X:!chain_5]}!chain_5{#2 [X:!chain_6]}!chain_6{#3 [EXIT]}");
  EXPECT_EQ(labels.last, 6);
}

TEST_F(DGrammar, ChainsAndInterjections) {
  parsed r = parse(
      "CHAIN IF WEIGHT #4 ~E()~ THEN x start\n"
      "  IF ~c~ THEN ~a~ = IF ~d~ THEN ~b~ DO ~A()~\n"
      "  == y ~c~\n"
      "COPY_TRANS z 2\n"
      "INTERJECT x 3 v == y ~i~ END zz 4\n"
      "I_C_T x 5 w == y ~j~ == x ~k~ END\n"
      "CHAIN x s2 ~e~ EXTERN q r\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  ASSERT_EQ(r.actions.size(), 4u);
  const chain_record& c = std::get<Chain>(r.actions[0]).chain;
  EXPECT_EQ(*c.trigger, "E()");
  EXPECT_EQ(*c.weight, 4);
  EXPECT_EQ(c.dialogue + " " + c.label, "X start");
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_EQ(c.lines[1].speaker, "X");
  EXPECT_EQ(*c.lines[1].condition, "c");  // the group's first condition
  EXPECT_EQ(*c.lines[1].action, "A()");
  EXPECT_EQ(c.lines[2].speaker, "Y");
  EXPECT_FALSE(c.lines[2].condition);
  EXPECT_EQ(show(c.finals[0]), "[copy Z:2]");
  EXPECT_FALSE(c.variable);

  const chain_record& i = std::get<Chain>(r.actions[1]).chain;
  EXPECT_EQ(*i.variable, "v");
  EXPECT_EQ(i.lines.size(), 1u);
  EXPECT_EQ(show(i.finals[0]), "[zz:4]");  // the name after END kept as written
  const chain_record& ict = std::get<Chain>(r.actions[2]).chain;
  // END of I_C_T names no target; the final is built from the action's own dialogue and state,
  // here x and 5. INTERJECT above takes its target from the words after END instead.
  EXPECT_EQ(show(ict.finals[0]), "[copy X:5]");
  EXPECT_EQ(ict.lines[1].speaker, "X");
  EXPECT_EQ(show(std::get<Chain>(r.actions[3]).chain.finals[0]), "[Q:r]");
}

// Ordinary actions keep their written order and the hoisted ones follow in reverse: b, a, then
// SECOND, the CHAIN2 and OTHER. The GOTO s0 in s1 resolves to B:s0, which shows that the APPENDI
// and CHAIN2 in between did not replace the current unit.
TEST_F(DGrammar, HoistedBlocksComeLastTheLatestFirst) {
  parsed r = parse(
      "BEGIN b\n"
      "IF ~~ s0 SAY #0 END\n"
      "APPENDI other IF ~~ o1 SAY #1 END END\n"
      "CHAIN2 c2 l1 #2 == #3 = #4 == #5 END end 7\n"
      "IF ~~ s1 SAY #6 IF ~~ GOTO s0 END\n"  // the BEGIN's unit is in force again
      "APPEND a IF ~~ a1 SAY #7 END APPENDI second IF ~~ o2 SAY #8 END END END\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  ASSERT_EQ(r.actions.size(), 5u);
  EXPECT_EQ(show(std::get<Create>(r.actions[0]).dialogue.states), "s0{#0}s1{#6 [B:s0]}");
  EXPECT_EQ(show(std::get<Append>(r.actions[1]).states), "a1{#7}");
  EXPECT_EQ(std::get<Append>(r.actions[2]).dialogue, "SECOND");
  const Chain2& c2 = std::get<Chain2>(r.actions[3]);
  std::string speakers;
  for (const auto& l : c2.lines) speakers += l.speaker + show(l.text) + " ";
  // In CHAIN2 a == switches between the chain's own dialogue and the unit in force, and = keeps
  // the speaker: c2, then B, B again, then back to c2.
  EXPECT_EQ(speakers, "c2#2 B#3 B#4 c2#5 ");
  // The first END closes the chain; the word end after it is an ordinary dialogue name, put in
  // upper case like other targets here.
  EXPECT_EQ(c2.end_dialogue + ":" + c2.end_label, "END:7");
  EXPECT_EQ(std::get<Append>(r.actions[4]).dialogue, "OTHER");
  // Moving a block to the end does not touch its origin, which is still the line where APPENDI was
  // written.
  EXPECT_EQ(std::get<Append>(r.actions[4]).where.line, 3);
}

// With a literal record (the conversion tools), every literal text is noted once.
TEST_F(DGrammar, LiteralsAreCollected) {
  tra::literal_record record;
  // The parser writes through this pointer, so the record has to outlive the parse.
  options.resolver.literals = &record;
  parsed r = parse(
      "BEGIN x IF ~~ s SAY ~a~ IF ~~ REPLY ~b~ [S] JOURNAL ~a~ EXIT END\n"
      "CHAIN x c ~m~ ~f~ == y ~a~ EXIT\nREPLACE_SAY x s #3\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  // In order of first appearance. ~a~ occurs in SAY, in JOURNAL and in the chain but is listed
  // once, and #3 is no literal. A single text fills both halves, sound included, so ~b~ [S]
  // becomes b, S, b, S.
  std::vector<tlk::literal_text> expected = {
      {"a", "", "a", ""}, {"b", "S", "b", "S"}, {"m", "", "f", ""}};
  EXPECT_EQ(record.literals, expected);
}

// Each open APPENDI block is a level of recursion of the parser.
TEST_F(DGrammar, NestedAppendiBlocksHaveALimit) {
  // Builds one APPEND holding depth open APPENDI blocks. The closing loop runs to depth inclusive,
  // because the outer APPEND needs an END of its own.
  auto nested = [](int depth) {
    std::string text = "APPEND a ";
    for (int i = 0; i < depth; ++i) text += "APPENDI b ";
    for (int i = 0; i <= depth; ++i) text += "END ";
    return text;
  };
  parsed ok = parse(nested(1000));
  EXPECT_EQ(ok.failure, "") << ok.printed;
  // The outer APPEND yields an action too but does not count towards the limit: 1000 nested blocks
  // pass with 1001 actions, and 1001 blocks fail.
  EXPECT_EQ(ok.actions.size(), 1001u);
  parsed bad = parse(nested(1001));
  EXPECT_EQ(bad.failure, syntax::syntax_error_text);
  EXPECT_NE(bad.printed.find("\tAPPENDI blocks nested more than 1000 deep\n"), std::string::npos);
}

TEST_F(DGrammar, ErrorsNameTheFileAndThePosition) {
  // Expected output is compared whole, from its leading newline on. Columns start at 1 and both
  // ends are included: in BEGIN x ab the bad word covers 9-10. The first three cases show that a
  // bare IF needs a BEGIN unit in force; after APPEND, REPLACE_SAY or EXTEND_BOTTOM it is no
  // action.
  struct {
    const char* input;
    const char* printed;
  } cases[] = {
      {"APPEND x IF ~~ s SAY #1 IF ~~ GOTO t END END\nIF",
       "\n[test.d] PARSE ERROR at line 2 column 1-2\nNear Text: IF\n\texpected a D action "
       "(BEGIN, APPEND, EXTEND_TOP, EXTEND_BOTTOM, REPLACE, CHAIN, INTERJECT, ...)\n"},
      {"REPLACE_SAY x 1 #2\nIF ~~ THEN BEGIN s SAY #1 IF ~~ GOTO t END",
       "\n[test.d] PARSE ERROR at line 2 column 1-2\nNear Text: IF\n\texpected a D action "
       "(BEGIN, APPEND, EXTEND_TOP, EXTEND_BOTTOM, REPLACE, CHAIN, INTERJECT, ...)\n"},
      {"EXTEND_BOTTOM x 1\nEND\nIF ~~ THEN GOTO 2",
       "\n[test.d] PARSE ERROR at line 3 column 1-2\nNear Text: IF\n\texpected a D action "
       "(BEGIN, APPEND, EXTEND_TOP, EXTEND_BOTTOM, REPLACE, CHAIN, INTERJECT, ...)\n"},
      {"BEGIN x ab",
       "\n[test.d] PARSE ERROR at line 1 column 9-10\nNear Text: ab\n\tNot An "
       "Integer\n"},
      {"BEGIN x\nIF ~~ s SAY #1 IF ~~ FLAGS 1x EXIT END",
       "\n[test.d] PARSE ERROR at line 2 column 28-29\nNear Text: 1x\n\tNot An Integer\n"},
      {"SET_WEIGHT x 1 2",
       "\n[test.d] PARSE ERROR at line 1 column 16-16\nNear Text: 2\n\texpected #weight of "
       "SET_WEIGHT\n"},
      // Constructs of later versions of the language that this one does not have.
      {"I_C_T2 x 1 v == y ~a~ END",
       "\n[test.d] PARSE ERROR at line 1 column 1-6\nNear Text: I_C_T2\n\tI_C_T2 is a later "
       "form of INTERJECT_COPY_TRANS, which this program does not support\n"},
      {"INTERJECT_COPY_TRANS4 x 1 v == y ~a~ END",
       "\n[test.d] PARSE ERROR at line 1 column 1-21\nNear Text: INTERJECT_COPY_TRANS4\n"
       "\tINTERJECT_COPY_TRANS4 is a later form of INTERJECT_COPY_TRANS, which this program "
       "does not support\n"},
      {"APPEND %IMOEN_DLG% IF ~~ s SAY #1 END END",
       "\n[test.d] LEXER ERROR at line 1 column 8-18\nNear Text: %IMOEN_DLG%\n\tinstaller "
       "variable [%IMOEN_DLG%]: D files cannot use installer variables\n"},
      {"BEGIN x IF ~~ s SAY #1 IF ~~ EXTERN ~%IMOEN_DLG%~ 1 END",
       "\n[test.d] PARSE ERROR at line 1 column 37-49\nNear Text: ~%IMOEN_DLG%~\n"
       "\t[%IMOEN_DLG%] is an installer variable, which D files cannot use\n"},
      // Dialogue names become file names.
      {"BEGIN ~../EVIL~ IF ~~ s SAY #1 END",
       "\n[test.d] PARSE ERROR at line 1 column 7-15\nNear Text: ~../EVIL~\n"
       "\t[../EVIL] is not a plain dialogue name\n"},
      {"CHAIN x a ~l~ == ~sub\\dir~ ~m~ EXIT",
       "\n[test.d] PARSE ERROR at line 1 column 18-26\nNear Text: ~sub\\dir~\n"
       "\t[sub\\dir] is not a plain dialogue name\n"},
      {"A_T_T x 1 ~T()~ DO 0 one",
       "\n[test.d] PARSE ERROR at line 1 column 22-24\nNear Text: one\n\tNot An Integer\n"},
      {"ALTER_TRANS x BEGIN 1 END BEGIN END BEGIN EPILOGUE ~GOTO~ END",
       "\n[test.d] PARSE ERROR at line 1 column 52-57\nNear Text: ~GOTO~\n\texpected GOTO "
       "label, EXTERN dialogue label or EXIT as EPILOGUE\n"},
      {"BEGIN x IF ~~ s SAY #1 + ~T()~ ~r~ EXIT END",
       "\n[test.d] PARSE ERROR at line 1 column 32-34\nNear Text: ~r~\n\texpected + and the "
       "reply after the trigger\n"},
  };
  for (const auto& c : cases) {
    parsed r = parse(c.input);
    EXPECT_EQ(r.printed, c.printed) << c.input;
    EXPECT_EQ(r.failure, syntax::syntax_error_text) << c.input;
  }
}

// Each text is checked where it stands; a check may give the text to keep instead.
TEST_F(DGrammar, ScriptTextsAreCheckedInTheirOwnContext) {
  std::vector<std::string> seen;
  auto where = [](const syntax::text_position& at) {
    return at.file + " " + std::to_string(at.line) + ":" + std::to_string(at.column);
  };
  options.check_triggers = [&](std::string_view t,
                               const syntax::text_position& at) -> std::optional<std::string> {
    // Records the text as it was handed in; returning nullopt lets the parser keep it unchanged.
    seen.push_back("T " + std::string(t) + " @ " + where(at));
    return std::nullopt;
  };
  options.check_actions = [&](std::string_view t,
                              const syntax::text_position& at) -> std::optional<std::string> {
    seen.push_back("A " + std::string(t) + " @ " + where(at));
    // Replaces one action, so the states shown below must contain Kept() while the list still has
    // D().
    if (t == "D()") return "Kept()";
    return std::nullopt;
  };
  parsed r = parse(
      "BEGIN x\n"
      "IF ~S()~ THEN BEGIN s SAY #1\n"
      "\tIF ~~ THEN DO ~D()~ EXIT\n"
      "  IF ~T(\n1)~ THEN DO ~~ EXIT\n"
      "END\n"
      "CHAIN IF ~E()~ THEN x c IF ~L()~ THEN #1 DO ~LA()~ EXIT\n"
      "ADD_TRANS_TRIGGER x s ~AT()~\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  // The line and column of each text's first character (a tab moves to column 9).
  std::vector<std::string> expected = {
      "T S() @ test.d 2:5",  "A D() @ test.d 3:24",  "T T(\n1) @ test.d 4:7", "T E() @ test.d 7:11",
      "T L() @ test.d 7:29", "A LA() @ test.d 7:46", "T AT() @ test.d 8:24",
  };
  EXPECT_EQ(seen, expected);
  // The empty DO ~~ is still stored as an action, seen as a lone ! before EXIT, unlike a
  // transition with no DO at all.
  EXPECT_EQ(show(std::get<Create>(r.actions[0]).dialogue.states),
            "s{?S() #1 [!Kept() EXIT] [?T(\n1) ! EXIT]}");
}

// A check that fails stops the D parse: its report, at the D file's own position, is the
// only one, and one line names the file that stopped.
TEST_F(DGrammar, ABadScriptTextFailsTheParse) {
  options.check_triggers = [this](std::string_view text,
                                  const syntax::text_position& at) -> std::optional<std::string> {
    syntax::source s = syntax::text_in_file(rs, at, std::string(text));
    syntax::advance(s, 0, 4);
    // Leaves by throwing, which is why no return value follows.
    syntax::parse_error(s, "bad trigger");
  };
  label_counter counter;
  // This test calls parse_string itself, since that call adds the closing ERROR line, so it must
  // supply the label counter that the fixture's parse would set. The copy is taken after the check
  // is installed.
  parse_options o = options;
  o.labels = &counter;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(syntax::parse_string(rs, "x.d", "BEGIN x\nIF ~~ s SAY #1\n  IF ~Bad(~ EXIT END",
                                    "parsing .d files",
                                    [&](syntax::source& src) { return parse_d(src, o); }),
               failure);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n[x.d] PARSE ERROR at line 3 column 7-10\nNear Text: Bad(\n\tbad trigger\n"
            "ERROR: parsing [x.d]: syntax error\n");
}

}  // namespace
}  // namespace orvan::dgram
