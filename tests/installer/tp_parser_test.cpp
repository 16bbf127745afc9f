/*
 * Feeds short scripts and log texts to parse_tp2 and parse_log and checks the trees and error
 * messages that come back. A script test hands its text to parse(), which turns a thrown failure
 * and the captured standard output into plain strings, or to actions_of(), which wraps a fragment
 * in a small header with one component. The show() functions then write an expression or condition
 * tree as text, so that its grouping can be compared as a string. Each call of parse() makes its
 * own run and source, so no script sees what an earlier one left behind.
 */
#include "installer/tp_parser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.hpp"
#include "common/run.hpp"
#include "sample_game/sample_game.hpp"
#include "syntax/source.hpp"

namespace orvan::tp {
namespace {

// Expressions and predicates written back fully parenthesised, operator first.
std::string show(const expr_ptr& e) {
  // Indexed by the integer value of b.op, so the order has to match the values of the operator
  // enum. An operator inserted in the middle of that enum would shift the names after it, and the
  // trees would print with the wrong operators.
  static const char* const ops[] = {"+", "-", "*", "/", "=", "AND", "OR", ">", ">=", "<", "<="};
  // A leaf prints as its bare text, without parentheses. That is how a test tells one leaf holding
  // "%x% + 1" from a parsed sum, which prints as "(+ %x% 1)".
  if (const auto* l = std::get_if<expr_leaf>(&e->node)) return l->text;
  if (const auto* n = std::get_if<expr_not>(&e->node)) return "(NOT " + show(n->operand) + ")";
  // std::get throws std::bad_variant_access for a node that is none of the three kinds, so a new
  // kind of expression node needs its own case above.
  const auto& b = std::get<expr_binary>(e->node);
  return "(" + std::string(ops[static_cast<int>(b.op)]) + " " + show(b.left) + " " + show(b.right) +
         ")";
}

// Does the same for conditions, with a one-letter prefix for each file test. FILE_SIZE b 3, for
// example, prints as "S:b=3".
std::string show(const predicate_ptr& p) {
  return std::visit(
      [](const auto& q) -> std::string {
        using T = std::decay_t<decltype(q)>;
        // The branch is picked at compile time from the type of q, without its const and
        // reference. The last else takes whatever alternative is left, so one added to the variant
        // needs its own branch here unless it also has file and pattern members.
        if constexpr (std::is_same_v<T, pred_and>)
          return "(AND " + show(q.left) + " " + show(q.right) + ")";
        else if constexpr (std::is_same_v<T, pred_or>)
          return "(OR " + show(q.left) + " " + show(q.right) + ")";
        else if constexpr (std::is_same_v<T, pred_not>)
          return "(NOT " + show(q.operand) + ")";
        else if constexpr (std::is_same_v<T, pred_file_exists>)
          return "E:" + q.file;
        else if constexpr (std::is_same_v<T, pred_file_exists_in_game>)
          return "G:" + q.file;
        else if constexpr (std::is_same_v<T, pred_file_size>)
          return "S:" + q.file + "=" + std::to_string(q.size);
        else
          return "C:" + q.file + "~" + q.pattern;
      },
      p->node);
}

// The outcome of one parse. An empty failure means success; after a failure, file is still a
// default tp_file and printed holds the error report.
struct parsed {
  tp_file file;
  std::string printed;
  std::string failure;
};

// Parses a whole script and returns a syntax error in the result instead of letting it escape, so
// that a test can check the exception text and the printed position together.
parsed parse(const std::string& text) {
  parsed r;
  orvan::run run;
  syntax::source src = syntax::make_source(run, "test.tp2", text);
  testing::internal::CaptureStdout();
  try {
    // The assignment happens only when parse_tp2 returns, so a failed parse leaves no half-filled
    // tree in the result.
    r.file = parse_tp2(src);
  } catch (const failure& f) {
    r.failure = f.what();
  }
  // Reached after success and after a caught failure alike. The capture has to end before the next
  // parse() begins one, because googletest allows a single capture of stdout at a time.
  r.printed = testing::internal::GetCapturedStdout();
  return r;
}

// The actions of the only component of a script made of the header and `body`.
std::vector<tp_action> actions_of(const std::string& body) {
  parsed r = parse("BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ " + body);
  // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and this function
  // has to return one.
  EXPECT_EQ(r.failure, "") << body << r.printed;
  // A failed parse has no components, and a body that opens a second one has two; both give the
  // caller an empty list. Callers therefore check the size before they index it.
  if (r.file.components.size() != 1) return {};
  return r.file.components[0].comp_actions;
}

// BACKUP and AUTHOR alone make a complete script, and the optional parts come back empty. The
// tildes are quotes and do not become part of the values.
TEST(TpParser, HeaderOnly) {
  parsed r = parse("BACKUP ~mymod/backup~ AUTHOR ~someone@example.org~");
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.file.backup, "mymod/backup");
  EXPECT_EQ(r.file.author, "someone@example.org");
  EXPECT_TRUE(r.file.flags.empty());
  EXPECT_TRUE(r.file.languages.empty());
  EXPECT_TRUE(r.file.components.empty());
  EXPECT_TRUE(r.file.allow_missing.empty());
}

TEST(TpParser, HeaderFlagsLanguagesAndComponents) {
  parsed r = parse(
      "BACKUP b AUTHOR a MENU_STYLE ~0~ ASK_EVERY_COMPONENT AUTO_TRA ~x/%s~ ASK_EVERY_COMPONENT\n"
      "ALLOW_MISSING ~luabbr.2da~ x.itm\n"
      "LANGUAGE ~English~ ~english~ ~e/a.tra~ ~e/b.tra~\n"
      "LANGUAGE ~Deutsch~ ~german~\n"
      "BEGIN ~One~ [SND] ~Eins~\n"
      "BEGIN @7 MKDIR ~d~\n"
      "BEGIN #12\n");
  ASSERT_EQ(r.failure, "") << r.printed;
  // ASK_EVERY_COMPONENT is written twice and counted twice: flags are kept in the order of the
  // text, duplicates included, which is why AUTO_TRA sits at index 2.
  EXPECT_EQ(r.file.flags.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<flag_menu_style>(r.file.flags[0]));
  EXPECT_EQ(std::get<flag_auto_tra>(r.file.flags[2]).path, "x/%s");
  // These names are upper-cased whether they were quoted or not. The list runs until the next
  // keyword, here LANGUAGE.
  EXPECT_EQ(r.file.allow_missing, (std::vector<std::string>{"LUABBR.2DA", "X.ITM"}));
  ASSERT_EQ(r.file.languages.size(), 2u);
  // After the name and the directory, the remaining strings of a LANGUAGE are its tra files. There
  // may be none, as for the second language.
  EXPECT_EQ(r.file.languages[0].lang_tra_files, (std::vector<std::string>{"e/a.tra", "e/b.tra"}));
  EXPECT_EQ(r.file.languages[1].lang_dir, "german");
  EXPECT_TRUE(r.file.languages[1].lang_tra_files.empty());
  ASSERT_EQ(r.file.components.size(), 3u);
  // The literal holds a text, the sound from the brackets, a second text and that text's sound. No
  // brackets follow ~Eins~, so the fourth field is empty.
  EXPECT_EQ(r.file.components[0].comp_name,
            dlg::text_ref(dlg::Literal{{"One", "SND", "Eins", ""}}));
  EXPECT_EQ(r.file.components[1].comp_name, dlg::text_ref(dlg::TraRef{7}));
  EXPECT_EQ(r.file.components[1].comp_actions.size(), 1u);
  EXPECT_EQ(r.file.components[2].comp_name, dlg::text_ref(dlg::Strref{12}));
}

// A script's @N stays a reference: its language is chosen only when it runs.
TEST(TpParser, TranslationReferencesStayReferences) {
  parsed r = parse("BACKUP b AUTHOR a BEGIN @3 PRINT @4");
  ASSERT_EQ(r.failure, "") << r.printed;
  EXPECT_EQ(r.file.components[0].comp_name, dlg::text_ref(dlg::TraRef{3}));
  EXPECT_EQ(std::get<act_print>(r.file.components[0].comp_actions[0].node).message,
            dlg::text_ref(dlg::TraRef{4}));
}

TEST(TpParser, ErrorsNameFileLineAndColumns) {
  // Columns count from 1, include both ends and take in the quotes: ~12x~ at 53-57 is five
  // characters wide. In the second case the text runs out where a token is needed, so the report
  // says "end of file" and has no Near Text line.
  struct {
    const char* input;
    const char* printed;
  } cases[] = {
      {"BACKUP b AUTHOR a ALLOW_MISSING x ASK_EVERY_COMPONENT",
       "\n[test.tp2] PARSE ERROR at line 1 column 35-53\nNear Text: ASK_EVERY_COMPONENT\n"
       "\texpected BEGIN or the end of the file\n"},
      {"BACKUP b AUTHOR a\nBEGIN ~c~\n  COPY ~a~ ~b~ ~c~",
       "\n[test.tp2] PARSE ERROR at line 3, end of file\n"
       "\texpected destination of c\n"},
      {"BACKUP b AUTHOR a BEGIN ~c~ COPY ~a~ ~b~ IF_SIZE_IS ~12x~",
       "\n[test.tp2] PARSE ERROR at line 1 column 53-57\nNear Text: ~12x~\n"
       "\tNot An Integer\n"},
      {"AUTHOR a",
       "\n[test.tp2] PARSE ERROR at line 1 column 1-6\nNear Text: AUTHOR\n"
       "\texpected BACKUP\n"},
  };
  for (const auto& c : cases) {
    parsed r = parse(c.input);
    // The exception carries one fixed text for every case here; the place and the reason are found
    // in the printed report, so both are compared.
    EXPECT_EQ(r.failure, syntax::syntax_error_text) << c.input;
    EXPECT_EQ(r.printed, c.printed) << c.input;
  }
}

// Every operator, parenthesis and NOT of one expression or condition counts towards a limit
// of 1000, and ACTION_IF blocks inside each other to one of 100: up to it the text parses,
// past it the PARSE error names the token where the limit was passed, instead of a stack
// exhausted by the recursion.
TEST(TpParser, DeeplyNestedExpressionsAndConditions) {
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  // Each body goes one past a limit. A chain such as 1 + 1 + 1 counts like parentheses do, because
  // it groups to the left and so nests one level deeper with each operator.
  struct {
    std::string body;
    const char* message;
  } cases[] = {
      {"COPY a b IF_EVAL " + repeat("(", 1001) + "1" + repeat(")", 1001),
       "\texpression nested more than 1000 deep\n"},
      {"COPY a b IF_EVAL 1" + repeat(" + 1", 1001), "\texpression nested more than 1000 deep\n"},
      {"COPY a b WRITE_LONG 0 " + repeat("NOT ", 1001) + "1",
       "\texpression nested more than 1000 deep\n"},
      {"ACTION_IF " + repeat("NOT ", 1001) + "FILE_EXISTS a THEN BEGIN END",
       "\tcondition nested more than 1000 deep\n"},
      {"ACTION_IF FILE_EXISTS a" + repeat(" OR FILE_EXISTS a", 1001) + " THEN BEGIN END",
       "\tcondition nested more than 1000 deep\n"},
      {repeat("ACTION_IF FILE_EXISTS a THEN BEGIN ", 101) + repeat("END ", 101),
       "\tACTION_IF nested more than 100 deep\n"},
  };
  for (const auto& c : cases) {
    parsed r = parse("BACKUP b AUTHOR a BEGIN ~c~ " + c.body);
    EXPECT_EQ(r.failure, syntax::syntax_error_text) << c.body.substr(0, 40);
    EXPECT_NE(r.printed.find(c.message), std::string::npos) << r.printed;
  }
  // The count starts again with each expression: 1000 parentheses in the first IF_EVAL and 999
  // additions in the second both pass, although together they exceed 1000.
  auto a = actions_of("COPY a b IF_EVAL " + repeat("(", 1000) + "1" + repeat(")", 1000) +
                      " IF_EVAL 1" + repeat(" + 1", 999));
  ASSERT_EQ(a.size(), 1u);
  const auto& cs = std::get<act_copy>(a[0].node).job.constraints;
  ASSERT_EQ(cs.size(), 2u);
  // Parentheses leave no node of their own, so 1000 pairs around a 1 come back as the bare leaf.
  EXPECT_EQ(show(std::get<constraint_if_eval>(cs[0]).value), "1");
  EXPECT_EQ(actions_of("ACTION_IF " + repeat("NOT ", 1000) + "FILE_EXISTS a THEN BEGIN END").size(),
            1u);
  // The 100 blocks sit inside each other, so the component has a single action at the top.
  EXPECT_EQ(
      actions_of(repeat("ACTION_IF FILE_EXISTS a THEN BEGIN ", 100) + repeat("END ", 100)).size(),
      1u);
}

// A script the TP2 fuzz target found, whose nested parentheses once exhausted the stack.
TEST(TpParser, FuzzFoundNestedParentheses) {
  parsed r =
      parse(sample::read_file(std::string(ORVAN_FIXTURES_DIR) + "/tp2/nested_parentheses.tp2"));
  // The script has to end in the ordinary nesting error. Recursion without a limit would bring
  // down the whole test program here instead of failing one test.
  EXPECT_EQ(r.failure, syntax::syntax_error_text);
  EXPECT_NE(r.printed.find("\texpression nested more than 1000 deep\n"), std::string::npos);
}

TEST(TpParser, NumbersThatAreNotIntegers) {
  // The bad numbers stand in actions, patches, a constraint and a condition, and all give the same
  // message. Trailing letters (1y), a fraction (1.5) and a prefix without digits (0x) are refused.
  for (const char* body : {"RANDOM_SEED x", "UNINSTALL ~a.tp2~ one", "COPY a b IF_SIZE_IS 1y",
                           "ACTION_IF FILE_SIZE ~f~ ~1.5~ THEN BEGIN END",
                           "COPY a b INSERT_BYTES 0 x", "COPY a b DELETE_BYTES 0x 1"}) {
    parsed r = parse(std::string("BACKUP b AUTHOR a BEGIN ~c~ ") + body);
    EXPECT_EQ(r.failure, syntax::syntax_error_text) << body;
    EXPECT_NE(r.printed.find("\tNot An Integer\n"), std::string::npos) << body << r.printed;
  }
  // The accepted forms: an underscore between digits is skipped, so 0x1_0 is hexadecimal 10, which
  // is 16; 0b11 is 3; and a number may be quoted, as in ~-3~. Nothing separates the actions, since
  // the next action keyword ends the one before.
  auto a = actions_of("RANDOM_SEED 0x1_0 UNINSTALL ~x.tp2~ ~-3~ COPY a b INSERT_BYTES 0b11 2");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(std::get<act_random_seed>(a[0].node).seed, 16);
  EXPECT_EQ(std::get<act_uninstall>(a[1].node).component, -3);
  const auto& ins = std::get<patch_insert_bytes>(std::get<act_copy>(a[2].node).job.patches[0]);
  EXPECT_EQ(ins.offset, 3);
  EXPECT_EQ(ins.count, 2);
}

TEST(TpParser, CopiesPatchesAndConstraints) {
  auto a = actions_of(
      "COPY ~a~ ~b~ ~c~ ~d~ SAY NAME1 ~n~ WRITE_LONG 0x10 ~%x% + 1~ READ_SHORT 4 ~v~ "
      "REPLACE_TEXTUALLY ~p~ ~q~ WRITE_ASCII 8 ~t~ DELETE_BYTES 1 2 IF ~x~ UNLESS ~y~ "
      "I_S_I 12 IF_EVAL 1\n"
      "COPY_EXISTING ~x.itm~ ~override/x.itm~\n"
      "COPY_EXISTING_REGEXP ~.*\\.itm~ ~override~ R_B_B ~o.bcs~ ~n.baf~\n"
      "COPY_RANDOM ~a.itm~ ~b.itm~ WRITE_BYTE 0 1");
  ASSERT_EQ(a.size(), 4u);
  const copy_spec& c = std::get<act_copy>(a[0].node).job;
  EXPECT_FALSE(c.from_game);
  EXPECT_FALSE(c.use_regexp);
  // File names are taken two at a time until a patch keyword comes, so four strings make two
  // pairs.
  EXPECT_EQ(c.file_pairs,
            (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"c", "d"}}));
  // Patches and constraints go into separate lists: the six from SAY to DELETE_BYTES here, and the
  // four from IF to IF_EVAL below.
  ASSERT_EQ(c.patches.size(), 6u);
  EXPECT_EQ(std::get<patch_write>(c.patches[1]).width, 4);
  // A quoted string is one leaf whose text is kept as written; the parser makes no sum out of it.
  EXPECT_EQ(show(std::get<patch_write>(c.patches[1]).value), "%x% + 1");
  EXPECT_EQ(std::get<patch_read>(c.patches[2]).width, 2);
  ASSERT_EQ(c.constraints.size(), 4u);
  // I_S_I is read as a short form of IF_SIZE_IS, just as R_B_B further down gives a
  // patch_replace_bcs_block.
  EXPECT_EQ(std::get<constraint_if_size_is>(c.constraints[2]).size, 12);
  // COPY, COPY_EXISTING and COPY_EXISTING_REGEXP share the act_copy node and are told apart by
  // from_game and use_regexp.
  EXPECT_TRUE(std::get<act_copy>(a[1].node).job.from_game);
  EXPECT_TRUE(std::get<act_copy>(a[2].node).job.use_regexp);
  EXPECT_TRUE(std::holds_alternative<patch_replace_bcs_block>(
      std::get<act_copy>(a[2].node).job.patches[0]));
  EXPECT_EQ(std::get<act_copy_random>(a[3].node).files.size(), 2u);
}

TEST(TpParser, OtherActions) {
  auto a = actions_of(
      "APPEND_COL ~x.2da~ ~$ $ 1\t 2~ IF ~k~\n"
      "EXTEND ~a.bcs~ ~b.baf~\n"
      "EXTEND_TOP_REGEXP ~a.*~ ~b.baf~ REPLACE ~x~ ~y~ USING ~t.tra~\n"
      "COMPILE ~a.d~ ~b.baf~ USING ~x/%s/t.tra~\n"
      "ACTION_IF NOT FILE_EXISTS ~a~ THEN BEGIN PRINT ~p~ END ELSE BEGIN FAIL ~f~ END\n"
      "ADD_KIT k c w r1 r2 r3 r4 al du t.2da tabs last AB ~$ 1 $~ SAY ~l~ SAY #3 SAY @2\n"
      "STRING_SET ~5~ ~new~ AT_EXIT ~view r.txt~");
  ASSERT_EQ(a.size(), 8u);
  // A $ stands for an empty entry, and a tab followed by a blank separates just once, so the text
  // gives four entries and not five.
  EXPECT_EQ(std::get<act_append_col>(a[0].node).entries,
            (std::vector<std::string>{"", "", "1", "2"}));
  // Plain EXTEND means adding at the bottom; the top has to be asked for by name.
  EXPECT_FALSE(std::get<act_extend_bottom>(a[1].node).job.use_regexp);
  const extend_spec& e = std::get<act_extend_top>(a[2].node).job;
  EXPECT_TRUE(e.use_regexp);
  EXPECT_EQ(e.using_, std::vector<std::string>{"t.tra"});
  EXPECT_EQ(std::get<act_compile>(a[3].node).files.size(), 2u);
  const auto& i = std::get<act_action_if>(a[4].node);
  EXPECT_EQ(show(i.condition), "(NOT E:a)");
  EXPECT_EQ(i.then_actions.size(), 1u);
  EXPECT_EQ(i.else_actions.size(), 1u);
  // ADD_KIT fills its fields by position. Of the three SAY texts at the end, help is the last one,
  // @2. The $ at either end of ~$ 1 $~ becomes an empty entry, so the list keeps its three places.
  const kit_spec& k = std::get<act_add_kit>(a[5].node).kit;
  EXPECT_EQ(k.name, "k");
  EXPECT_EQ(k.luabbr, "AB");
  EXPECT_EQ(k.stweap, (std::vector<std::string>{"", "1", ""}));
  EXPECT_EQ(k.help, dlg::text_ref(dlg::TraRef{2}));
  // The parser keeps this number as text and does not convert it.
  EXPECT_EQ(std::get<act_string_set>(a[6].node).which, "5");
}

TEST(TpParser, ExpressionGrouping) {
  // The grouping differs from that of C: OR binds tighter than AND, and a comparison tighter than
  // +. So 2 + 3 > 4 means 2 + (3 > 4), which is 2, where C would give 1. An = takes the nearest
  // operand on its left but everything that follows on its right, even an AND. NOT reaches over an
  // = but stops before a +.
  struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"a AND b OR c", "(AND a (OR b c))"},
      {"a OR b AND c", "(AND (OR a b) c)"},
      {"a + b > c", "(+ a (> b c))"},
      {"a - b - c", "(- (- a b) c)"},
      {"a + b * c", "(+ a (* b c))"},
      {"a / b * c", "(* (/ a b) c)"},
      {"a + b = c + d", "(+ a (= b (+ c d)))"},
      {"a = b = c", "(= a (= b c))"},
      {"NOT a = b", "(NOT (= a b))"},
      {"NOT a + b", "(+ (NOT a) b)"},
      {"(a + b) = c AND d", "(= (+ a b) (AND c d))"},
      {"(a = b) + c", "(+ (= a b) c)"},
      {"a >= b < c <= d", "(<= (< (>= a b) c) d)"},
  };
  for (const auto& c : cases) {
    auto a = actions_of(std::string("COPY x y IF_EVAL ") + c.text);
    ASSERT_EQ(a.size(), 1u) << c.text;
    const auto& cs = std::get<act_copy>(a[0].node).job.constraints;
    ASSERT_EQ(cs.size(), 1u) << c.text;
    EXPECT_EQ(show(std::get<constraint_if_eval>(cs[0]).value), c.tree) << c.text;
  }
}

TEST(TpParser, PredicateGrouping) {
  // OR binds tighter than AND here too. NOT takes only the single test after it, so negating a
  // combination needs parentheses, as in the last case.
  struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"FILE_EXISTS a OR FILE_EXISTS b AND FILE_EXISTS c", "(AND (OR E:a E:b) E:c)"},
      {"FILE_EXISTS a AND FILE_EXISTS b OR FILE_EXISTS c", "(AND E:a (OR E:b E:c))"},
      {"NOT FILE_EXISTS_IN_GAME a OR FILE_SIZE b 3", "(OR (NOT G:a) S:b=3)"},
      {"NOT (FILE_CONTAINS f ~x~ AND FILE_EXISTS a)", "(NOT (AND C:f~x E:a))"},
  };
  for (const auto& c : cases) {
    auto a = actions_of(std::string("ACTION_IF ") + c.text + " THEN BEGIN END");
    ASSERT_EQ(a.size(), 1u) << c.text;
    EXPECT_EQ(show(std::get<act_action_if>(a[0].node).condition), c.tree) << c.text;
  }
}

TEST(TpParser, InstallLogLines) {
  orvan::run run;
  syntax::source src = syntax::make_source(
      run, "Orvan.log",
      "// Log of Currently Installed Orvan Mods\n// Recently Uninstalled: ~X.TP2~ #0 #1\n"
      "~SETUP-FOO.TP2~ #1 #2\n\"setup-foo.tp2\" #0 #0\n");
  // Lines that begin with // yield no entry, not even the one that names an uninstalled component.
  // Names may stand in tildes or double quotes and keep their letter case.
  std::vector<log_line> lines = parse_log(src);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tp2_name, "SETUP-FOO.TP2");
  EXPECT_EQ(lines[0].language, 1);
  EXPECT_EQ(lines[0].component, 2);
  EXPECT_EQ(lines[1].tp2_name, "setup-foo.tp2");

  // The 3 lacks its #. One bad line fails the whole log, so the good first line is not returned
  // either. A token of one character starts and ends at the same column, hence 12-12.
  src = syntax::make_source(run, "Orvan.log", "~A.TP2~ #0 #1\n~B.TP2~ #0 3\n");
  testing::internal::CaptureStdout();
  EXPECT_THROW(parse_log(src), failure);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n[Orvan.log] PARSE ERROR at line 2 column 12-12\nNear Text: 3\n"
            "\texpected #component number\n");
}

}  // namespace
}  // namespace orvan::tp
