// The BAF compiler against the BG2-like tables: entry lookup, argument typing, the global
// variable merge, object expressions, points, texts as string references, and every message
// with the line and columns of the token it concerns.
#include <gtest/gtest.h>

#include <cstring>

#include "common/failure.hpp"
#include "dialog/tra.hpp"
#include "game/sample_support.hpp"
#include "script/baf.hpp"
#include "script/baf_emit.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

using testing_support::failure_of;

// Values of the BG2-like tables.
constexpr int Myself = 1, LastSeenBy = 18, NearestEnemyOf = 12, Player1 = 21, ENEMY = 255, PC = 2,
              HUMANOID = 1, HUMAN = 1, See = 0x401C, Global = 0x400F, AttackedBy = 0x0002;

// Compiles short BAF texts against in-memory tables and compares the resulting triggers, actions,
// scripts and messages. SetUp fills the game g_ and the translation state tr_, env() hands both to
// the compiler, and the helpers compile one text while keeping its console output in printed_.
// Strings added by one compilation stay in tr_ for the rest of a test, so the order of
// compilations matters where string numbers are checked. Successful compilations come first, then
// inserted parentheses and the subrace layout, and last the failures, whose message and console
// text failure_of collects.
class BafCompile : public ScriptGame {
 protected:
  void SetUp() override {
    ScriptGame::SetUp();
    add_string("Hello");  // 0
    // Taken after "Hello" is added, so numbering of new strings starts behind the existing table:
    // "Hello" is 0 and the first new text gets 1. Set earlier, the first new text would share a
    // number with "Hello".
    tr_.next = static_cast<std::int64_t>(g_.dialog.size());
    // Tables read now, so that their "parsed" lines stay out of what the cases print.
    captured([&] {
      for (const char* t :
           {"TRIGGER", "ACTION", "OBJECT", "EA", "GENERAL", "RACE", "ASTYLES", "GTIMES"})
        ids::get_ids_table(g_, t);
    });
  }
  // The environment points at members of the fixture and copies neither, so strings reserved by
  // one compilation are known to the next. The null pointer is the place of the literal record,
  // which one test below fills in.
  baf::compile_env env() { return {&g_, {&tr_, &g_, nullptr}}; }
  tra::translations tr_;

  // Each call replaces printed_, so a test that checks the output has to do so before it compiles
  // the next text.
  std::vector<bcs::trigger> triggers(const std::string& text) {
    std::vector<bcs::trigger> t;
    printed_ = captured([&] { t = baf::compile_baf_triggers(rs, "t", text, env()); });
    return t;
  }
  // For texts that hold exactly one trigger. EXPECT_EQ lets the test go on after a wrong count, so
  // an empty list must give a default trigger here, as front() on an empty vector is undefined.
  bcs::trigger trigger(const std::string& text) {
    auto t = triggers(text);
    EXPECT_EQ(t.size(), 1u) << text;
    return t.empty() ? bcs::trigger{} : t.front();
  }
  bcs::action action(const std::string& text) {
    std::vector<bcs::action> a;
    printed_ = captured([&] { a = baf::compile_baf_actions(rs, "a", text, env()); });
    EXPECT_EQ(a.size(), 1u) << text;
    return a.empty() ? bcs::action{} : a.front();
  }
  std::string printed_;
};

// Builds an expected object from index and value pairs, leaving the other fields as empty_object()
// sets them. Bracket specifiers use the indexes from 0, and object identifiers use 8 to 12 from
// the innermost out.
bcs::script_object object_of(std::initializer_list<std::pair<int, std::int32_t>> fields) {
  bcs::script_object o = bcs::empty_object();
  for (auto [index, value] : fields) bcs::object_field(o, index) = value;
  return o;
}

TEST_F(BafCompile, CasesThatCompileAlike) {
  // Pairs of texts that must give the same trigger (or action, with "a:" in front).
  struct alike {
    const char* a;
    const char* b;
    // Output for `a` is not compared.
    const char* warning;  // printed while compiling `b`, or ""
  };
  // Some of these print PARSE ERROR and still compile: an empty pair of parentheses is taken as
  // (Myself), and a name in the wrong letter case as the listed one. Columns count from 1 and
  // include both ends, so the ")" in "Attack(LastSeenBy())" that stands right after its "(" is
  // 19-19.
  const alike cases[] = {
      {"a:Attack(LastSeenBy(Myself))", "a:Attack(LastSeenBy())",
       "\n[a] PARSE ERROR at line 1 column 19-19\nNear Text: )\n"
       "\tPlease explicitly use (Myself) instead of ()\n"},
      {"See([ENEMY])", "See([ENEMY.0.0])", ""},
      {"See([0])", "See([ANYONE])", ""},
      {"See(Myself)", "see(Myself)",
       "\n[t] PARSE ERROR at line 1 column 1-3\nNear Text: see\n"
       "\t[see] should be [See] (note case)\n\n"},
      {"See(Player1)", "See(player1)",
       "\n[t] PARSE ERROR at line 1 column 5-11\nNear Text: player1\n"
       "\t[player1] should be [Player1] (note case)\n"},
      {"AttackedBy([ANYONE],1)", "AttackedBy([ANYONE],MELEE)", ""},
      {"a:StartDialog(\"X\",Player1)", "a:StartDialogue(\"X\",Player1)", ""},
      {"Global(\"v\",\"GLOBAL\",1)", "  Global ( \"v\" , \"GLOBAL\" , 1 ) // comment", ""},
  };
  for (const alike& c : cases) {
    std::string a = c.a, b = c.b;
    if (a.rfind("a:", 0) == 0) {
      bcs::action first = action(a.substr(2));
      bcs::action second = action(b.substr(2));
      EXPECT_EQ(first, second) << b;
    } else {
      bcs::trigger first = trigger(a);
      bcs::trigger second = trigger(b);
      EXPECT_EQ(first, second) << b;
    }
    // `b` has to be compiled after `a`, since printed_ holds the output of the last compilation
    // alone.
    EXPECT_EQ(printed_, c.warning) << b;
  }
}

TEST_F(BafCompile, ArgumentsFillTheirFields) {
  // The variable comes first in the source, but the merged string starts with the scope: "v" and
  // "GLOBAL" give "GLOBALv", which leaves string2 empty. The "!" goes into the negated flag and
  // does not change the id.
  bcs::trigger g = trigger("!Global(\"v\",\"GLOBAL\",1)");
  EXPECT_EQ(g.id, Global);
  EXPECT_TRUE(g.negated);
  EXPECT_EQ(g.string1, "GLOBALv");
  EXPECT_EQ(g.string2, "");
  EXPECT_EQ(g.param1, 1);

  // Object expressions: identifiers from the innermost out, specifiers in bracket order.
  EXPECT_EQ(trigger("See(NearestEnemyOf(LastSeenBy(Player1)))").object,
            object_of({{8, Player1}, {9, LastSeenBy}, {10, NearestEnemyOf}}));
  // A bracket takes up no identifier field. With [PC.HUMANOID.HUMAN] innermost, LastSeenBy moves
  // into field 8, whereas around Player1 it would be in field 9.
  EXPECT_EQ(trigger("See(LastSeenBy([PC.HUMANOID.HUMAN]))").object,
            object_of({{0, PC}, {1, HUMANOID}, {2, HUMAN}, {8, LastSeenBy}}));
  // Player1 and the four functions around it fill fields 8 to 12, the last one available.
  // FailuresWithoutAPosition adds one more function and expects a failure.
  EXPECT_EQ(trigger("See(NearestEnemyOf(LastSeenBy(LastTalkedToBy(LastHeardBy(Player1)))))").object,
            object_of({{8, Player1}, {9, 20}, {10, 19}, {11, LastSeenBy}, {12, NearestEnemyOf}}))
      << "five object functions fit";
  // Seven specifiers are the most this layout takes, and zeros written out equal specifiers left
  // out.
  EXPECT_EQ(trigger("See([ENEMY.0.0.0.0.0.0])").object, object_of({{0, ENEMY}}));
  bcs::script_object named = bcs::empty_object();
  named.name = "Imoen";
  EXPECT_EQ(trigger("See(\"Imoen\")").object, named);

  bcs::trigger by = trigger("AttackedBy([ANYONE],RANGED)");
  EXPECT_EQ(by.id, AttackedBy);
  EXPECT_EQ(by.param1, 2);
  EXPECT_EQ(by.object, bcs::empty_object());

  // ActionOverride leaves no action of its own: the result is the inner MoveToPoint, id 23, with
  // the overriding creature stored in its actor. The dot in [10.-20] separates two integers and is
  // no decimal point.
  bcs::action move = action("ActionOverride(\"Guard01\",MoveToPoint([10.-20]))");
  EXPECT_EQ(move.id, 23);
  EXPECT_EQ(move.point, (bcs::point{10, -20}));
  EXPECT_EQ(move.actor.name, "Guard01");
  // ANYONE stands for 0 in points as in objects.
  EXPECT_EQ(action("MoveToPoint([ANYONE.5])").point, (bcs::point{0, 5}));
  EXPECT_EQ(action("MoveToPoint([ANYONE.ANYONE])").point, (bcs::point{0, 0}));

  // A name in an integer argument is looked up in a table, here ONE_DAY as 7200, while the two
  // strings are merged as for Global.
  bcs::action set = action("SetGlobalTimer(\"t\",\"LOCALS\",ONE_DAY)");
  EXPECT_EQ(set.string1, "LOCALSt");
  EXPECT_EQ(set.int1, 7200);

  // CreateCreatureAtLocation merges its first two strings and keeps the third.
  bcs::action at = action("CreateCreatureAtLocation(\"v\",\"GLOBAL\",\"OGRE\")");
  EXPECT_EQ(at.string1, "GLOBALv");
  EXPECT_EQ(at.string2, "OGRE");

  bcs::action give = action("GiveItemCreate(\"SW1H01\",Player1,1,0,0)");
  EXPECT_EQ(give.string1, "SW1H01");
  EXPECT_EQ(give.object1, object_of({{8, Player1}}));
  EXPECT_EQ(give.int1, 1);
}

TEST_F(BafCompile, TextsBecomeStringReferences) {
  bcs::action old = action("DisplayString(Myself,~Hello~)");
  EXPECT_EQ(old.int1, 0) << "an equal entry is reused";
  std::vector<bcs::action> a;
  captured([&] {
    a = baf::compile_baf_actions(
        rs, "a",
        "DisplayString(Myself,~New~) DisplayStringHead(Myself,~New~) "
        "DisplayString(Myself,~New~ [SND] ~Neue~) DisplayStringNoName(Myself,~Other~)",
        env());
  });
  ASSERT_EQ(a.size(), 4u);
  // A new string is reserved for each distinct combination of texts and sound. Plain "New" gets 1
  // and is reused by the second action, "New" with a sound and a second text gets 2, and "Other"
  // gets 3.
  EXPECT_EQ(a[0].int1, 1);
  EXPECT_EQ(a[1].int1, 1) << "the same text twice is one new string";
  EXPECT_EQ(a[2].int1, 2);
  EXPECT_EQ(a[3].int1, 3);
  ASSERT_EQ(tr_.added.size(), 3u);
  EXPECT_EQ(tr_.added[1].first, (tlk::literal_text{"New", "SND", "Neue", ""}));

  // A translation entry that equals a literal already added shares its number, so @5 gives 3 and
  // reserves nothing. The text is repeated in the third field, as it serves for both forms when a
  // single one is given.
  tra::load_translations(tr_, {{5, dlg::Literal{tlk::literal_text{"Other", "", "Other", ""}}}});
  EXPECT_EQ(action("DisplayString(Myself,@5)").int1, 3);

  // The collection of the text conversions sees each literal once.
  tra::literal_record record;
  captured([&] {
    baf::compile_baf_actions(rs, "a", "DisplayString(Myself,~New~) DisplayString(Myself,~New~)",
                             {&g_, {&tr_, &g_, &record}});
  });
  EXPECT_EQ(record.literals.size(), 1u);

  // Checking only: nothing is resolved or reserved.
  std::vector<bcs::action> checked;
  // @99 has no translation loaded, so this would fail if references were resolved. The count of
  // added strings staying at 3 shows that ~Unseen~ was not reserved either.
  captured([&] {
    checked = baf::compile_baf_actions(rs, "a", "DisplayString(Myself,~Unseen~) Wait(@99)",
                                       {&g_, {.as_written = true}});
  });
  EXPECT_EQ(checked.size(), 2u);
  EXPECT_EQ(tr_.added.size(), 3u);
}

TEST_F(BafCompile, WholeFileKeepsBlocksResponsesAndWeights) {
  bcs::script s;
  captured([&] {
    s = baf::compile_baf(rs, "x.baf",
                         "IF True() THEN RESPONSE #70 Wait(1) Continue() RESPONSE #30 END\n"
                         "IF OR(2) See(Player1) See(Player2) THEN END\n"
                         "/* nested /* comments */ end here */",
                         env());
  });
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(s[0].responses.size(), 2u);
  EXPECT_EQ(s[0].responses[0].weight, 70);
  EXPECT_EQ(s[0].responses[0].actions.size(), 2u);
  EXPECT_EQ(s[0].responses[1].weight, 30);
  EXPECT_TRUE(s[0].responses[1].actions.empty());
  // OR(2) is a trigger of its own and does not wrap the two that follow, hence three.
  EXPECT_EQ(s[1].triggers.size(), 3u);
  EXPECT_TRUE(s[1].responses.empty());
  EXPECT_TRUE(captured([&] { s = baf::compile_baf(rs, "e", " // nothing\n", {}); }).empty());
  EXPECT_TRUE(s.empty()) << "an empty file needs no game";
}

// A ")" left out before the next trigger or action, RESPONSE, THEN, END or IF is put in
// with a warning at that token, and the file compiles as if it were written; before
// anything else, or where the caller keeps the text as written, it stays an error.
TEST_F(BafCompile, MissingClosingParenthesesAreInserted) {
  const std::string whole =
      "IF\n  See(NearestEnemyOf(Myself))\n  !Global(\"v\",\"GLOBAL\",1)\n  OR(2)\n"
      "    Global(\"a\",\"GLOBAL\",1)\n    Global(\"b\",\"GLOBAL\",1)\nTHEN\n"
      "  RESPONSE #100\n    DisplayStringHead(Myself,1)\n"
      "    ActionOverride(Player1,Attack(NearestEnemyOf(Myself)))\n"
      "  RESPONSE #50\n    Wait(1)\nEND\nIF\n  True()\nTHEN\nEND\n";
  struct {
    // The first match in `whole` is the one replaced, so the pattern must reach far enough to
    // single out its place. The second case drops two parentheses before the same "!" and must
    // still give the same script.
    const char* from;  // the text of `whole` with this ")" left out ...
    const char* to;    // ... written like this
    const char* before;
    int line;
  } cases[] = {
      {"(Myself))\n  !", "(Myself)\n  !", "\"!\"", 3},
      {"(Myself))\n  !", "(Myself\n  !", "\"!\"", 3},
      {"1)\n    Global", "1\n    Global", "[Global]", 6},
      {"1)\nTHEN", "1\nTHEN", "THEN", 7},
      {"1)\n    Action", "1\n    Action", "ActionOverride", 10},
      {")))\n  RESPONSE", "))\n  RESPONSE", "RESPONSE", 11},
      {"Wait(1)\nEND", "Wait(1\nEND", "END", 13},
      {"True()\nTHEN", "True(\nTHEN", "THEN", 16},
  };
  bcs::script expected;
  // The complete text must print nothing, so that each warning found below comes from the
  // parenthesis taken out.
  EXPECT_EQ(captured([&] { expected = baf::compile_baf(rs, "x.baf", whole, env()); }), "");
  for (const auto& c : cases) {
    std::string text = whole;
    std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::strlen(c.from), c.to);
    bcs::script s;
    std::string error;
    std::string printed = captured([&] {
      // Caught inside the captured call, so that the console text is still returned and can be
      // shown when a case fails to compile.
      try {
        s = baf::compile_baf(rs, "x.baf", text, env());
      } catch (const failure& f) {
        error = f.what();
      }
    });
    EXPECT_EQ(error, "") << printed;
    EXPECT_EQ(s, expected) << text;
    EXPECT_NE(printed.find(util::format("\n[x.baf] PARSE WARNING at line %d column ", c.line)),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(std::string("\tmissing \")\" inserted before ") + c.before + "\n"),
              std::string::npos)
        << printed;
  }
  // Nothing is inserted before a token that cannot follow an argument list.
  for (const char* text : {"See(Myself 2)", "See(Myself"})
    EXPECT_EQ(failure_of([&] { baf::compile_baf_triggers(rs, "t", text, env()); }).message,
              "syntax error")
        << text;
  baf::compile_env strict = env();
  // With insertion switched off, the same kind of gap that was only warned about above is an
  // error. It is placed at True, columns 12-15, the token found where ")" was expected.
  strict.insert_missing_parens = false;
  testing_support::failed f =
      failure_of([&] { baf::compile_baf_triggers(rs, "t", "See(Myself True()", strict); });
  EXPECT_EQ(f.message, "syntax error");
  EXPECT_NE(f.console.find("PARSE ERROR at line 1 column 12-15"), std::string::npos) << f.console;
}

TEST_F(BafCompile, SubraceLayoutHasEightSpecifiers) {
  g_.has_subrace_ids = true;
  // SetUp reads neither SUBRACE nor ALIGNMNT, so both are put in place here before the first
  // compilation that looks names up in them.
  put("SUBRACE.IDS", "IDS V1.0\n1 DROW\n");
  put("ALIGNMNT.IDS", "IDS V1.0\n0x11 LAWFUL_GOOD\n");
  // The extra subrace specifier sits at index 3, after the race, and alignment ends up at index 7.
  // ELF gives 2 at index 2, DROW gives 1 at index 3, and the zeros between leave their fields as
  // they were.
  EXPECT_EQ(trigger("See([PC.0.ELF.DROW.0.0.0.LAWFUL_GOOD])").object,
            object_of({{0, PC}, {2, 2}, {3, 1}, {7, 0x11}}));
  // Written in the 13-number layout, read back and printed, it compiles to the same bytes.
  std::string text =
      "IF\n  See([PC.0.ELF.DROW])\nTHEN\n  RESPONSE #100\n"
      "    Attack(LastSeenBy([0.0.0.0.0.0.0.LAWFUL_GOOD]))\nEND\n";
  bcs::script s;
  std::string printed;
  captured([&] {
    s = baf::compile_baf(rs, "sub.baf", text, env());
    // Eight specifiers and five identifiers make the 13 numbers of an object in this layout. The
    // round trip would lose the alignment if writer and reader disagreed on the number of
    // specifiers.
    printed = baf::baf_text(g_, bcs::parse_bcs(rs, "sub.bcs", bcs::bcs_text(s, true)));
  });
  EXPECT_EQ(printed, text + "\n");
}

// Every message, with the place it names.
TEST_F(BafCompile, ErrorsNameTheirToken) {
  struct bad {
    const char* text;   // "t:" trigger list, "a:" action list, "f:" whole file
    const char* where;  // "line L column A-B"
    const char* near;
    const char* message;
  };
  // The place named depends on the mistake: an excess argument is reported at that argument, a
  // missing one at the trigger's name because there is no token for it, and a bad point at its
  // opening bracket. Columns of a string include its quotes, so "B" covers 15-17.
  const bad cases[] = {
      {"t:Sees(Myself)", "line 1 column 1-4", "Sees", "[Sees] not found in TRIGGER.IDS"},
      {"a:Atack(Myself)", "line 1 column 1-5", "Atack", "[Atack] not found in ACTION.IDS"},
      {"t:See(Nobody)", "line 1 column 5-10", "Nobody", "[Nobody] not found in OBJECT.IDS"},
      {"t:See(Myself,Myself)", "line 1 column 12-17", "Myself", "Too many arguments to [See]"},
      {"a:PlaySound(\"A\",\"B\")", "line 1 column 15-17", "\"B\"",
       "Too many arguments to [PlaySound]"},
      {"t:AttackedBy(Myself)", "line 1 column 1-10", "AttackedBy",
       "Not enough arguments to [AttackedBy]"},
      {"t:See(5)", "line 1 column 5-5", "5",
       "Type mismatch in \"Object\" argument of [See].\n\tExpecting type \"object\"."},
      {"a:MoveToPoint([10])", "line 1 column 13-13", "[",
       "Type mismatch in \"Point\" argument of [MoveToPoint].\n\tExpecting type \"point\"."},
      {"a:Wait(Myself)", "line 1 column 6-11", "Myself",
       "Type mismatch in \"Time\" argument of [Wait].\n\tExpecting type \"integer\"."},
      {"a:PlaySound(Myself)", "line 1 column 11-16", "Myself",
       "Type mismatch in \"Sound\" argument of [PlaySound].\n\tExpecting type \"string\"."},
      {"a:ActionOverride(5,Wait(1))", "line 1 column 16-16", "5",
       "Type mismatch in \"Actor\" argument of [ActionOverride].\n\tExpecting type \"object\"."},
      {"t:AttackedBy(Myself,SIDEWAYS)", "line 1 column 19-26", "SIDEWAYS",
       "[AttackedBy] argument [SIDEWAYS] not found in [AStyles.IDS]"},
      {"t:See([PC.DRAGONKIND])", "line 1 column 9-18", "DRAGONKIND",
       "unknown object GENERAL specifier [DRAGONKIND]"},
      {"t:See(LastSeenBy(5))", "line 1 column 16-16", "5",
       "expecting compound object specifier or [bracket.object.specifier], got integer 5"},
      {"t:See(LastSeenBy(\"x\"))", "line 1 column 16-18", "\"x\"",
       "expecting compound object specifier or [bracket.object.specifier], got string \"x\""},
      {"f:IF\n  See(Myself)\nRESPONSE #1", "line 3 column 1-8", "RESPONSE",
       "expected THEN, found RESPONSE"},
      {"f:IF\tTrue() THEN\n  RESPONSE 100", "line 2 column 12-14", "100",
       "expected \"#\", found an integer"},
  };
  for (const bad& c : cases) {
    std::string text = c.text;
    char kind = text[0];
    text = text.substr(2);
    // A trigger or action list is compiled under its one-letter kind as the file name, so the
    // expected report begins with [t] or [a], and a whole file with [x.baf].
    std::string name = kind == 'f' ? "x.baf" : std::string(1, kind);
    auto r = failure_of([&] {
      if (kind == 't') baf::compile_baf_triggers(rs, name, text, env());
      if (kind == 'a') baf::compile_baf_actions(rs, name, text, env());
      if (kind == 'f') baf::compile_baf(rs, name, text, env());
    });
    EXPECT_EQ(r.message, syntax::syntax_error_text) << text;
    // The whole console text is compared, so a second message after the first error would fail the
    // case.
    EXPECT_EQ(r.console, "\n[" + name + "] PARSE ERROR at " + c.where + "\nNear Text: " + c.near +
                             "\n\t" + c.message + "\n")
        << text;
  }
  // At the end of the input there is no token to show.
  auto r = failure_of([&] { baf::compile_baf_triggers(rs, "t", "See(Myself\n\n", env()); });
  EXPECT_EQ(r.console,
            "\n[t] PARSE ERROR at line 2, end of file\n\texpected \")\", found end of input\n");
}

TEST_F(BafCompile, LexicalErrorsAndMissingContexts) {
  struct bad {
    // Differs by case: empty for no game at all, or a game without translation state, which leaves
    // a text or an @ reference in a string or integer argument with nothing to resolve it.
    baf::compile_env env;
    const char* text;
    const char* report;  // the end of what is printed
  };
  // A percent sign alone is an invalid character, while a name between two of them is recognised
  // as a variable and refused with its own message. Lexer errors name the file and columns in the
  // same form as parser errors.
  const bad cases[] = {
      {env(), "See($)",
       "LEXER ERROR at line 1 column 5-5\nNear Text: $\n\tinvalid character [$]\n"},
      {env(), "InParty(%IMOEN_DV%)",
       "LEXER ERROR at line 1 column 9-18\nNear Text: %IMOEN_DV%\n\tinstaller variable "
       "[%IMOEN_DV%]: scripts cannot use installer variables\n"},
      {env(), "See(%)",
       "LEXER ERROR at line 1 column 5-5\nNear Text: %\n\tinvalid character [%]\n"},
      // A comment or string left open is reported where it opens.
      {env(), "See(Myself) /* open\n*",
       "LEXER ERROR at line 1 column 13-14\nNear Text: /*\n"
       "\tunterminated comment\n"},
      {env(), "See(Myself)\nDead(\"x)\n",
       "LEXER ERROR at line 2 column 6-6\nNear Text: \"\n"
       "\tunterminated string\n"},
      {env(), "Dead(~x)",
       "LEXER ERROR at line 1 column 6-6\nNear Text: ~\n"
       "\tunterminated string\n"},
      {env(), "RandomNum(99999999999,1)",
       "LEXER ERROR at line 1 column 11-21\n"
       "Near Text: 99999999999\n"
       "\tnumber out of range [99999999999]\n"},
      {{}, "See(Myself)", "PARSE ERROR at line 1 column 1-3\nNear Text: See\n\tno game loaded\n"},
      {{&g_, {}},
       "Global(~Hi~,\"GLOBAL\",1)",
       "PARSE ERROR at line 1 column 8-11\nNear Text: ~Hi~\n\tunable to resolve TLK string ~Hi~\n"},
      {{&g_, {}},
       "NumTimesTalkedTo(@12)",
       "PARSE ERROR at line 1 column 18-20\nNear Text: @12\n"
       "\tunable to resolve translation string @12\n"},
  };
  for (const bad& c : cases) {
    auto r = failure_of([&] { baf::compile_baf_triggers(rs, "t", c.text, c.env); });
    EXPECT_EQ(r.message, syntax::syntax_error_text) << c.text;
    EXPECT_EQ(r.console, std::string("\n[t] ") + c.report) << c.text;
  }
}

TEST_F(BafCompile, FailuresWithoutAPosition) {
  struct bad {
    const char* text;
    const char* message;
  };
  // Six identifiers need one more field than the five from 8 to 12. Eight specifiers need index 7,
  // which takes a specifier in the subrace layout but not here. No translation @7 was loaded.
  const bad cases[] = {
      {"See(LastAttackerOf(NearestEnemyOf(LastSeenBy(LastTalkedToBy(LastHeardBy(Player1))))))",
       "assign to unknown compound position"},
      {"See([1.2.3.4.5.6.7.8])", "assign to unknown bracket position"},
      {"NumTimesTalkedTo(@7)", "No translation provided for @7"},
  };
  for (const bad& c : cases) {
    auto r = failure_of([&] { baf::compile_baf_triggers(rs, "t", c.text, env()); });
    EXPECT_EQ(r.message, c.message) << c.text;
  }
  // A nesting far beyond what an object holds stops while it is read.
  std::string deep = "See(";
  // The loop opens 100000 parentheses and See( one more, matched by the 100001 closing ones below,
  // so the depth is the one thing wrong with this text.
  for (int i = 0; i < 100000; ++i) deep += "LastSeenBy(";
  deep += "Myself" + std::string(100001, ')');
  EXPECT_EQ(failure_of([&] { baf::compile_baf_triggers(rs, "t", deep, env()); }).message,
            "assign to unknown compound position");
  // A failure without a position is printed as a single ERROR line, with no file name, line or
  // column.
  EXPECT_EQ(failure_of([&] {
              baf::compile_baf_triggers(rs, "t", "NumTimesTalkedTo(@7)", env());
            }).console,
            "ERROR: No translation provided for @7\n");
}

}  // namespace
}  // namespace orvan::script_test
