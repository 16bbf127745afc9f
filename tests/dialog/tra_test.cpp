/*
 * Checks how translation texts become string numbers. A literal equal to an existing table entry
 * takes that entry's number, and a new one is queued in the translations object and numbered from
 * its counter, which must start at the table length. Parsing with a game in the resolver resolves
 * references and writes forced strings at once, while parsing without one stores them unresolved.
 * Most tests run on small tables in memory. The last one goes through a whole run on disk: load
 * the game, set the counter, load the files, test them, append the new strings.
 */
#include "dialog/tra.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "dialog/d_parser.hpp"
#include "game/sample_support.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"
#include "syntax/parse.hpp"

namespace orvan::tra {
namespace {

using testing_support::console_of;
using testing_support::failure_of;

// The fixed non-zero volume and pitch let a test see that overwriting text and sound leaves the
// other fields alone.
tlk::tlk_entry entry(const std::string& text, const std::string& sound = "") {
  tlk::tlk_entry e;
  e.text = text;
  e.sound = sound;
  e.volume = 3;
  e.pitch = 4;
  return e;
}

// Gives the female fields the male values, which is also what the parser yields for a text without
// a female part, so parsed entries can be compared with it directly.
tlk::literal_text lit(const std::string& text, const std::string& sound = "") {
  return {text, sound, text, sound};
}

// A game in memory with a male table, an optional female table and its text index; the
// translation module starts fresh and resolves against it.
class Tra : public ::testing::Test {
 protected:
  orvan::run rs;
  // Entries 1 and 2 are equal on purpose, to show that the higher number wins.
  void SetUp() override { use_game({entry("Hello", "HI"), entry("Bye"), entry("Bye")}); }
  // Replaces the whole game but resets only the counter in tr_. Loaded translations and queued
  // strings stay, so call it before any string has been numbered.
  void use_game(tlk::tlk_table male, std::optional<tlk::tlk_table> female = std::nullopt) {
    game_ = load::game();
    game_.run = &rs;
    game_.dialog = std::move(male);
    game_.dialogf = std::move(female);
    game_.dialog_path = "dialog.tlk";
    game_.dialogf_path = "dialogf.tlk";
    // Must follow the assignment of both tables, since the index is built from what they hold at
    // this point.
    load::index_strings(game_);
    // The first new string takes the number just past the table, 3 for the default game.
    // add_new_strings refuses any other start.
    tr_.next = static_cast<std::int64_t>(game_.dialog.size());
  }
  // What parsers resolve against: the tables, and the game once resolving_ is set.
  resolver r() { return resolver{&tr_, resolving_ ? &game_ : nullptr}; }
  // Resolves with the game even while resolving_ is false; that flag only affects what goes
  // through r().
  std::int64_t strref(const dlg::text_ref& t) { return resolve_strref(tr_, game_, t); }
  std::string file(const std::string& name, const std::string& bytes) {
    std::string path = dir_ / name;
    sample::write_file(path, bytes);
    return path;
  }
  // r() is called during the parse, so resolving_ has to be set beforehand. With it set, parsing
  // alone can already change game_ and tr_.
  dparse::tra_entries parse(const std::string& text) {
    return syntax::parse_string(rs, "t.tra", text, "parsing .tra files",
                                [&](syntax::source& s) { return dparse::parse_tra(s, r()); });
  }
  // Parses TRA text (resolving with the game when resolving_ is set) and loads it.
  void load_text(const std::string& text) {
    // The text is parsed completely before its entries are loaded, so with resolving_ set a
    // reference sees the tables as they were before this call, not definitions from the same text.
    console_of([&] { load_translations(tr_, parse(text)); });
  }
  translations tr_;
  bool resolving_ = false;
  load::game game_;
  sample::temp_dir dir_;
};

TEST_F(Tra, LiteralsReuseEntriesAndNumberNewStrings) {
  struct {
    tlk::literal_text text;
    std::int64_t strref;
  } cases[] = {
      {lit("Hello", "HI"), 0},
      {lit("Bye"), 2},    // the highest equal entry
      {lit("Hello"), 3},  // another sound: a new string
      {lit("New"), 4},
      {lit("Hello"), 3},  // the same new string again
      {lit("Bye", "X"), 5},
      {{"Bye", "", "Au revoir", ""}, 2},  // without a female table only male fields count
  };
  // The cases share tr_ and depend on their order: "Hello" without a sound becomes 3 at its first
  // use, and the later equal case finds it in the queue instead of taking a new number.
  for (const auto& c : cases) EXPECT_EQ(strref(dlg::Literal{c.text}), c.strref) << c.text.male_text;
  std::vector<std::pair<tlk::literal_text, int>> expected = {
      {lit("Hello"), 3}, {lit("New"), 4}, {lit("Bye", "X"), 5}};
  EXPECT_EQ(tr_.added, expected);
  EXPECT_EQ(tr_.next, 6);
  // A plain string number passes through unchecked, although the table has only three entries.
  EXPECT_EQ(strref(dlg::Strref{77}), 77);
}

TEST_F(Tra, FemaleTableMustMatchToo) {
  use_game({entry("Hello", "HI"), entry("Bye")},
           tlk::tlk_table{entry("Hallo", "HF"), entry("Bye")});
  EXPECT_EQ(strref(dlg::Literal{{"Hello", "HI", "Hallo", "HF"}}), 0);
  // Male entry 0 matches, but its female text is Hallo, so this is a new string and takes the
  // table length, 2. The next case differs only in the female sound and is new as well.
  EXPECT_EQ(strref(dlg::Literal{lit("Hello", "HI")}), 2);
  EXPECT_EQ(strref(dlg::Literal{{"Hello", "HI", "Hallo", ""}}), 3);
  EXPECT_EQ(strref(dlg::Literal{lit("Bye")}), 1);
}

TEST_F(Tra, NewStringsReachTheTable) {
  EXPECT_EQ(strref(dlg::Literal{{"One", "S1", "Eins", "F1"}}), 3);
  EXPECT_EQ(strref(dlg::Literal{lit("Two")}), 4);
  // Appends the queued strings in number order and empties the queue. The counter stays at 5,
  // which is again the table length.
  console_of([&] { add_new_strings(tr_, game_); });
  ASSERT_EQ(game_.dialog.size(), 5u);
  EXPECT_EQ(game_.dialog[3].text, "One");
  EXPECT_EQ(game_.dialog[3].sound, "S1");
  EXPECT_EQ(game_.dialog[4].text, "Two");
  EXPECT_TRUE(game_.dialog_modified);
  EXPECT_TRUE(tr_.added.empty());
  // Found as existing entries from now on; numbering goes on after them.
  EXPECT_EQ(strref(dlg::Literal{lit("Two")}), 4);
  EXPECT_EQ(strref(dlg::Literal{lit("Three")}), 5);
}

TEST_F(Tra, NewStringsNumberedFromTheWrongPlaceAreRefused) {
  // Number 1 belongs to a Bye entry. Resolving does not notice the wrong start; only the append
  // compares the number with the table length, and it does so before changing the table. Otherwise
  // a text numbered 1 would show Bye.
  tr_.next = 1;
  EXPECT_EQ(strref(dlg::Literal{lit("Fresh")}), 1);
  testing_support::failed f = failure_of([&] { add_new_strings(tr_, game_); });
  EXPECT_EQ(f.message, "new strings do not follow the end of the string table");
  EXPECT_EQ(f.console,
            "ERROR: new string #1 cannot be appended to [dialog.tlk]: it would be entry #3\n");
  EXPECT_EQ(game_.dialog.size(), 3u);
  EXPECT_EQ(game_.dialog[1].text, "Bye");
}

TEST_F(Tra, TranslationFilesLoadInOrderAndLaterDefinitionsWin) {
  std::string a = file("a.tra", "@3 = ~Old~\n@5 = ~first~\n@5 = ~second~\n");
  std::string b = file("b.tra", "@3 = ~New~ @4 = @3 @6 = ~Hello~ [HI]\n");
  resolving_ = true;
  std::string out = console_of([&] {
    // The count is of definitions, not of distinct numbers: a.tra defines @5 twice and still gives
    // 3.
    EXPECT_EQ(load_tra_file(rs, r(), a), 3);
    EXPECT_EQ(load_tra_file(rs, r(), b), 3);
  });
  EXPECT_EQ(out, "[" + a + "] parsed\n[" + a + "] has 3 translation strings\n[" + b +
                     "] parsed\n[" + b + "] has 3 translation strings\n");
  // A literal directly under a number stays a literal even with a game set, and gets its string
  // number only when something refers to it.
  EXPECT_EQ(lookup(tr_, 5), dlg::text_ref(dlg::Literal{lit("second")}));
  EXPECT_EQ(lookup(tr_, 3), dlg::text_ref(dlg::Literal{lit("New")}));
  // @3 inside b's @4 was resolved while b was parsed, against a's @3: Old became a new
  // string there.
  EXPECT_EQ(lookup(tr_, 4), dlg::text_ref(dlg::Strref{3}));
  EXPECT_EQ(tr_.added.at(0).first, lit("Old"));
  EXPECT_EQ(strref(dlg::TraRef{6}), 0);
}

TEST_F(Tra, AFileStartingWithAByteOrderMarkLoads) {
  // The three leading bytes are the UTF-8 byte order mark, which must not reach the parser as
  // text. The later bytes of the accented letter are kept unchanged.
  std::string path = file("bom.tra", "\xEF\xBB\xBF@1 = ~Bonjour~\r\n@2 = ~Caf\xC3\xA9~\r\n");
  console_of([&] { EXPECT_EQ(load_tra_file(rs, r(), path), 2); });
  EXPECT_EQ(lookup(tr_, 1), dlg::text_ref(dlg::Literal{lit("Bonjour")}));
  EXPECT_EQ(lookup(tr_, 2), dlg::text_ref(dlg::Literal{lit("Caf\xC3\xA9")}));
}

TEST_F(Tra, EmptyMissingAndBrokenFiles) {
  std::string empty = file("empty.tra", "");
  std::string broken = file("broken.tra", "@1 = ~a~ @2 ~b~");
  std::string out = console_of([&] {
    EXPECT_EQ(load_tra_file(rs, r(), empty), 0);
    EXPECT_EQ(load_tra_file(rs, r(), dir_ / "missing.tra"), 0);
  });
  EXPECT_EQ(out, "");
  console_of([&] { EXPECT_THROW(load_tra_file(rs, r(), broken), failure); });
  // The definition of @1 was complete, but a file that fails to parse contributes nothing.
  EXPECT_EQ(lookup(tr_, 1), std::nullopt);
}

TEST_F(Tra, UndefinedTranslation) {
  for (const auto& use : std::vector<std::function<void()>>{
           [&] { strref(dlg::TraRef{9}); }, [&] { display_text(tr_, game_, dlg::TraRef{9}); }}) {
    testing_support::failed f = failure_of(use);
    EXPECT_EQ(f.message, "No translation provided for @9");
    EXPECT_EQ(f.console, "ERROR: No translation provided for @9\n");
  }
  // While parsing with a game set, the report comes first, then the parse fails.
  resolving_ = true;
  testing_support::failed f = failure_of([&] { parse("@1 = @9"); });
  EXPECT_EQ(f.message, "No translation provided for @9");
  // Searching backwards from position 0 tests for a prefix, because the failed parse may print its
  // own report after this line.
  EXPECT_EQ(f.console.rfind("ERROR: No translation provided for @9\n", 0), 0u) << f.console;
}

TEST_F(Tra, TranslationCyclesAreErrors) {
  // Without a game the references stay unresolved in the tables.
  load_text("@1 = @2 @2 = @3 @3 = @1 @7 = @7 @8 = @1");
  struct {
    std::int64_t n;
    const char* path;
  } cases[] = {
      {1, "@1 -> @2 -> @3 -> @1"},
      {8, "@8 -> @1 -> @2 -> @3 -> @1"},
      {7, "@7 -> @7"},
  };
  // Set only after the load. With a game, parsing @1 = @2 would fail at once because @2 is not yet
  // in the table, and no cycle could be built.
  resolving_ = true;
  for (const auto& c : cases) {
    std::string expected = std::string("translation refers to itself: ") + c.path;
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { strref(dlg::TraRef{c.n}); }, [&] { display_text(tr_, game_, dlg::TraRef{c.n}); },
             [&] { force_string(r(), 0, dlg::TraRef{c.n}); }}) {
      // The reported path starts at the number asked for and ends at the first repeated one, so @8
      // leads into the cycle without being part of it.
      testing_support::failed f = failure_of(use);
      EXPECT_EQ(f.message, expected);
      EXPECT_EQ(f.console, "ERROR: " + expected + "\n");
    }
  }
  // force_string was aimed at entry 0 each time and failed before writing.
  EXPECT_EQ(game_.dialog[0].text, "Hello");
}

TEST_F(Tra, ForcedStringsOverwriteBothTables) {
  use_game({entry("m0"), entry("m1"), entry("m2")},
           tlk::tlk_table{entry("f0", "F0"), entry("f1"), entry("f2")});
  resolving_ = true;
  // Each forced string is written as it is parsed, from left to right, and the translation itself
  // becomes the number of the forced entry. A text without a female part goes into both tables.
  load_text("@1 = !1 ~M~ [MS] ~F~ [FS] @2 = !2 #0 @3 = !0 ~only~");
  EXPECT_EQ(lookup(tr_, 1), dlg::text_ref(dlg::Strref{1}));
  EXPECT_EQ(lookup(tr_, 2), dlg::text_ref(dlg::Strref{2}));
  const tlk::tlk_table& f = *game_.dialogf;
  EXPECT_EQ(game_.dialog[1].text, "M");
  EXPECT_EQ(game_.dialog[1].sound, "MS");
  EXPECT_EQ(game_.dialog[1].volume, 3);  // other fields stay
  EXPECT_EQ(f[1].text, "F");
  EXPECT_EQ(f[1].sound, "FS");
  EXPECT_EQ(game_.dialog[2], entry("m0"));  // !2 #0 copies entry 0, read before @3 changed it
  EXPECT_EQ(f[2], entry("f0", "F0"));
  EXPECT_EQ(game_.dialog[0].text, "only");
  EXPECT_EQ(f[0].text, "only");
  EXPECT_TRUE(game_.dialog_modified);
  EXPECT_TRUE(game_.dialogf_modified);
  EXPECT_TRUE(tr_.added.empty());
}

// !1 !2 text forces entry 2 with the text, then entry 1 with entry 2; a chain of any length
// is read without exhausting the stack.
TEST_F(Tra, ChainsOfForcedStrings) {
  use_game({entry("m0"), entry("m1"), entry("m2")});
  resolving_ = true;
  load_text("@1 = !1 !2 ~x~ [XS]");
  EXPECT_EQ(lookup(tr_, 1), dlg::text_ref(dlg::Strref{1}));
  EXPECT_EQ(game_.dialog[2].text, "x");
  EXPECT_EQ(game_.dialog[1], game_.dialog[2]);
  EXPECT_EQ(game_.dialog[1].sound, "XS");

  std::string deep = "@2 = ";
  // The innermost step copies entry 2 into entry 0, and the other steps copy entry 0 onto itself,
  // so the result is the same for any length.
  for (int i = 0; i < 500000; ++i) deep += "!0 ";
  load_text(deep + "#2");
  EXPECT_EQ(lookup(tr_, 2), dlg::text_ref(dlg::Strref{0}));
  EXPECT_EQ(game_.dialog[0], game_.dialog[2]);
  EXPECT_TRUE(tr_.added.empty());
}

TEST_F(Tra, ForcedStringsOutsideTheTableChangeNothing) {
  // The female table is one entry shorter, so index 2 is valid in the male table and fails only in
  // the female one.
  use_game({entry("m0"), entry("m1"), entry("m2")}, tlk::tlk_table{entry("f0"), entry("f1")});
  resolving_ = true;
  struct {
    std::int64_t index;
    dlg::text_ref text;
    const char* printed;
  } cases[] = {
      {3, dlg::Literal{lit("x")}, "ERROR: !3 out of range 0 -- 3 of [dialog.tlk]\n"},
      {-1, dlg::Literal{lit("x")}, "ERROR: !-1 out of range 0 -- 3 of [dialog.tlk]\n"},
      {2, dlg::Literal{lit("x")}, "ERROR: !2 out of range 0 -- 2 of [dialogf.tlk]\n"},
      {0, dlg::Strref{5}, "ERROR: #5 out of range 0 -- 3 of [dialog.tlk]\n"},
      {0, dlg::Strref{2}, "ERROR: #2 out of range 0 -- 2 of [dialogf.tlk]\n"},
  };
  for (const auto& c : cases) {
    // Target and source are checked against both tables before anything is written. The printed
    // upper bound is the table length, which is itself out of range: three entries print 3 and
    // refuse 3.
    testing_support::failed f = failure_of([&] { force_string(r(), c.index, c.text); });
    EXPECT_EQ(f.message.rfind("cannot force string", 0), 0u) << f.message;
    EXPECT_EQ(f.console, c.printed);
  }
  EXPECT_EQ(game_.dialog[0].text, "m0");
  EXPECT_EQ(game_.dialog[2].text, "m2");
  EXPECT_FALSE(game_.dialog_modified);
  EXPECT_FALSE(game_.dialogf_modified);
}

// !N @M writes the translation's text into entry N; it reserves no new string for it.
TEST_F(Tra, ForcedStringThroughATranslation) {
  load_text("@4 = ~Forced~ [FS] @5 = ~Brand new~");
  resolving_ = true;
  force_string(r(), 1, dlg::TraRef{4});
  EXPECT_EQ(game_.dialog[1].text, "Forced");
  EXPECT_EQ(game_.dialog[1].sound, "FS");
  load_text("@6 = !2 @5");
  EXPECT_EQ(lookup(tr_, 6), dlg::text_ref(dlg::Strref{2}));
  EXPECT_EQ(game_.dialog[2].text, "Brand new");
  // Resolving @5 as an ordinary reference would have queued its text as string 3.
  EXPECT_TRUE(tr_.added.empty());
}

TEST_F(Tra, DisplayText) {
  load_text("@1 = #0 @2 = ~Plain~ [S] ~Female~ @3 = @2");
  // A string number is shown with its delimiters and any sound, while a literal gives its bare
  // male text. References are followed first, so @1 prints like entry 0 and @3 like the literal of
  // @2. A number outside the table gives a marker instead of a failure.
  EXPECT_EQ(display_text(tr_, game_, dlg::Strref{0}), "~Hello~ [HI]");
  EXPECT_EQ(display_text(tr_, game_, dlg::Strref{1}), "~Bye~");
  EXPECT_EQ(display_text(tr_, game_, dlg::Strref{9}), "<Invalid Strref 9>");
  EXPECT_EQ(display_text(tr_, game_, dlg::TraRef{1}), "~Hello~ [HI]");
  EXPECT_EQ(display_text(tr_, game_, dlg::TraRef{3}), "Plain");
  EXPECT_TRUE(tr_.added.empty());
}

TEST_F(Tra, ResolveOnlyWithATranslationGame) {
  dlg::text_ref hello = dlg::Literal{lit("Hello", "HI")};
  EXPECT_EQ(resolve_with(r(), hello), hello);
  // An absent text stays absent. A present one is resolved whatever resolving_ says, because the
  // game is passed directly.
  EXPECT_EQ(resolve_option(tr_, game_, std::nullopt), std::nullopt);
  EXPECT_EQ(resolve_option(tr_, game_, hello), dlg::text_ref(dlg::Strref{0}));
  resolving_ = true;
  EXPECT_EQ(resolve_with(r(), hello), dlg::text_ref(dlg::Strref{0}));
  resolving_ = false;
  EXPECT_EQ(resolve_with(r(), hello), hello);
}

TEST_F(Tra, TableStack) {
  load_text("@1 = ~base~");
  // The copy is independent: redefining @1 and adding @2 in it leaves the table below untouched.
  push_copy_of_top(tr_);
  load_text("@1 = ~inner~ @2 = ~more~");
  EXPECT_EQ(lookup(tr_, 1), dlg::text_ref(dlg::Literal{lit("inner")}));
  pop_table(tr_);
  EXPECT_EQ(lookup(tr_, 1), dlg::text_ref(dlg::Literal{lit("base")}));
  EXPECT_EQ(lookup(tr_, 2), std::nullopt);
  // Lookup reads the top table alone, so an empty one hides everything beneath it.
  push_empty_table(tr_);
  EXPECT_EQ(lookup(tr_, 1), std::nullopt);
  pop_table(tr_);
  pop_table(tr_);
  EXPECT_EQ(stack_depth(tr_), 0u);
  EXPECT_EQ(lookup(tr_, 1), std::nullopt);
  pop_table(tr_);  // popping an empty stack is harmless
  // With nothing to copy, this still pushes one table, which can then be loaded.
  push_copy_of_top(tr_);
  EXPECT_EQ(stack_depth(tr_), 1u);
  load_text("@1 = ~again~");
  EXPECT_EQ(lookup(tr_, 1), dlg::text_ref(dlg::Literal{lit("again")}));
}

TEST_F(Tra, TestTranslationsReport) {
  resolving_ = true;
  load_text("@2 = ~Other~ @1 = ~Hello~ [HI] @3 = #1 @1 = ~Bye~ @4 = #7 @10 = #0");
  // Lines are ordered by number, not as text, so @10 follows @3, and equal numbers keep their
  // order of definition. Left out are @2, which is new, and @4, whose #7 lies past the table.
  std::string report = testing_support::channel_text(
      [&](platform::out_file& out) { test_translations(tr_, out, game_); });
  // Both definitions of @1 are examined; ~Other~ is new and gets a number past the table.
  EXPECT_EQ(report, "@1 is #0\n@1 is #2\n@3 is #1\n@10 is #0\n");
  ASSERT_EQ(tr_.added.size(), 1u);
  EXPECT_EQ(tr_.added[0].first, lit("Other"));
}

TEST_F(Tra, TestTranslationsStopsAtAMissingTranslation) {
  // Loaded without a game so that the reference survives until the report resolves it.
  load_text("@1 = @9");
  testing_support::failed f = failure_of([&] {
    testing_support::channel_text(
        [&](platform::out_file& out) { test_translations(tr_, out, game_); });
  });
  EXPECT_EQ(f.message, "No translation provided for @9");
  EXPECT_EQ(f.console, "ERROR: No translation provided for @9\n");
}

}  // namespace
}  // namespace orvan::tra

namespace orvan::tra {
namespace {

// The run's order on a game written to disk: load the game and tell the counter its table
// length, load two TRA files, test them, and append the new strings to both tables.
TEST(TraOnDisk, TranslationsOfARun) {
  orvan::run rs;
  sample::temp_dir dir;
  sample::game_desc desc;
  desc.dialog = {sample::text("Yes"), sample::text("No", "NO01")};
  desc.dialogf = tlk::tlk_table{sample::text("Oui"), sample::text("Non", "NO01")};
  sample::write_game(desc, dir / "game");
  sample::write_file(dir / "a.tra", "@1 = ~Yes~ ~Oui~\n@2 = ~Maybe~ ~Peut-etre~ [MAY]\n");
  sample::write_file(dir / "b.tra", "@2 = ~No~ [NO01] ~Non~ [NO01]\r\n@3 = @1\r\n");
  load::game g;
  console_of([&] { g = load::load_game(rs, load::game_settings{.game_paths = {dir / "game"}}); });
  translations tr;
  // Must come before the files are loaded, since parsing may already number new strings.
  tr.next = static_cast<std::int64_t>(g.dialog.size());
  int a = 0, b = 0;
  console_of([&] {
    a = load_tra_file(rs, resolver{&tr, &g}, dir / "a.tra");
    b = load_tra_file(rs, resolver{&tr, &g}, dir / "b.tra");
  });
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);
  std::string report = testing_support::channel_text(
      [&](platform::out_file& out) { test_translations(tr, out, g); });
  // The hidden @2 (Maybe) is new; @3 was resolved to #0 while b.tra was parsed.
  EXPECT_EQ(report, "@1 is #0\n@2 is #1\n@3 is #0\n");
  console_of([&] { add_new_strings(tr, g); });
  ASSERT_EQ(g.dialog.size(), 3u);
  EXPECT_EQ(g.dialog[2].text, "Maybe");
  EXPECT_EQ(g.dialogf->at(2).text, "Peut-etre");
  EXPECT_EQ(g.dialogf->at(2).sound, "MAY");
  EXPECT_TRUE(g.dialog_modified && g.dialogf_modified);
}

}  // namespace
}  // namespace orvan::tra
