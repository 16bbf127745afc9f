// IDS tables: the file format, the three lookups with their case fallback, the cache, and
// the errors of a damaged table.
#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/xor.hpp"
#include "script/ids.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

using ids::ids_entry;
using ids::ids_param;
using ids::param_kind;

// Fixture whose game starts with only the override directory on its search path, so a table is
// found there only after put() has written it. GoogleTest builds a new fixture for each test, so
// the game, its loaded tables and the counter start afresh every time.
class Ids : public ScriptGame {
 protected:
  void SetUp() override { make_game(false); }
  // The entries of a table written as T.IDS (read under a fresh name each time).
  std::vector<ids_entry> entries_of(const std::string& text) {
    // Tables stay cached in the game by name, so a second text under the same name would give back
    // the entries of the first. The counter yields T1, T2 and so on.
    std::string name = std::string("T").append(std::to_string(++count_));
    put(name + ".IDS", text);
    std::vector<ids_entry> result;
    // Loading prints a "parsed" line, which the capture keeps out of the test output. The entries
    // are copied out, so the result does not depend on the cached table.
    captured([&] { result = ids::get_ids_table(g_, name).entries; });
    return result;
  }
  int count_ = 0;
};

TEST_F(Ids, ReadsEntriesAfterTheFirstLine) {
  // Two cases need working out. 0xFFFFFFFF is 4294967295, which wraps to -1 as a signed 32-bit
  // value. In "0X1 A" the number ends after the 0, and the words left over, X1 and A, join to the
  // name X1A.
  struct {
    const char* what;
    std::string text;
    std::vector<ids_entry> expected;
  } cases[] = {
      {"the first line is ignored even when it is an entry",
       "0 NoAction()\n1 Wait\n",
       {{1, "Wait", {}}}},
      {"a number alone has no name", "IDS V1.0\n3\n", {{3, "", {}}}},
      {"words of a name are joined", "IDS\n7 Foo Bar\n", {{7, "FooBar", {}}}},
      {"hexadecimal, negative and full 32-bit values",
       "IDS\n0x1f A\n-300 B\n0xFFFFFFFF C\n",
       {{31, "A", {}}, {-300, "B", {}}, {-1, "C", {}}}},
      {"an upper-case X is not hexadecimal", "IDS\n0X1 A\n", {{0, "X1A", {}}}},
      {"word characters", "IDS\n1 a_b.c-d#e2\n", {{1, "a_b.c-d#e2", {}}}},
      {"comments nest", "IDS\n// one\n/* a /* b\n */ c */ 4 X // tail\n", {{4, "X", {}}}},
      {"a parameter list",
       "IDS\n0x400A Foo(S:Name*,S:Other,I:Style Id*AStyles)\n",
       {{0x400A,
         "Foo",
         {{param_kind::string, "Name", ""},
          {param_kind::string, "Other", ""},
          {param_kind::integer, "StyleId", "AStyles"}}}}},
      {"every type letter, and a number standing for object",
       "IDS\n2 F(O:a*,A:b*,P:c*,S:d*,I:e*,0:f*)\n",
       {{2,
         "F",
         {{param_kind::object, "a", ""},
          {param_kind::action, "b", ""},
          {param_kind::point, "c", ""},
          {param_kind::string, "d", ""},
          {param_kind::integer, "e", ""},
          {param_kind::object, "f", ""}}}}},
      {"empty lists and no separators needed between entries",
       "IDS\n1 A() 2 B(I:x) 3\n",
       {{1, "A", {}}, {2, "B", {{param_kind::integer, "x", ""}}}, {3, "", {}}}},
  };
  // Whole entry lists are compared, so order, values, names and parameters must all match. EXPECT
  // lets the remaining cases run after a mismatch, and the label tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(entries_of(c.text), c.expected) << c.what;
}

TEST_F(Ids, ErrorsAreReportedAndNothingIsCached) {
  struct {
    std::string text;
    const char* message;
    int line;
  } cases[] = {
      {"IDS\n1 A\n2 $\n", "LEXER ERROR at line 3 column 3-3\nNear Text: $\n\tinvalid character [$]",
       3},
      {"IDS\n1 A /* open\n",
       "LEXER ERROR at line 2 column 5-6\nNear Text: /*\n\tunterminated comment", 2},
      {"IDS\n1 F(X:a)\n",
       "PARSE ERROR at line 2 column 5-5\nNear Text: X\n\tunknown argument type [X]", 2},
      {"IDS\n1 F(S a)\n", "syntax error", 2},
      {"IDS\n1 F(S:a\n", "syntax error", 3},
      {"IDS\nA 1\n", "syntax error", 2},
      {"IDS\n0x100000000 A\n", "number out of range [0x100000000]", 2},
      {"IDS\n-2147483649 A\n", "number out of range [-2147483649]", 2},
  };
  for (const auto& c : cases) {
    // All cases share the name BAD, which works only because a failed table is not cached.
    // Otherwise the second case would never reach its own text.
    put("BAD.IDS", c.text);
    // The exception is caught inside the captured function, so captured() returns normally with
    // the error text.
    std::string printed = captured([&] { EXPECT_THROW(ids::get_ids_table(g_, "BAD"), failure); });
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.text << printed;
    EXPECT_NE(printed.find("[BAD.IDS]"), std::string::npos) << printed;
    EXPECT_NE(printed.find("at line " + std::to_string(c.line)), std::string::npos) << printed;
    EXPECT_NE(printed.find("ERROR: parsing [BAD.IDS]"), std::string::npos) << printed;
  }
  // A failed table is not kept: reading it again fails again, and once repaired it loads.
  captured([&] { EXPECT_THROW(ids::get_ids_table(g_, "BAD"), failure); });
  // The same name now has a valid text. The "parsed" line checked below shows that the file was
  // really read again.
  put("BAD.IDS", "IDS\n1 A\n");
  std::string printed =
      captured([&] { EXPECT_EQ(ids::get_ids_table(g_, "BAD").entries.size(), 1u); });
  EXPECT_NE(printed.find("[BAD.IDS] parsed\n"), std::string::npos);

  // No line feed at all: not found. A missing resource: the game context's failure.
  put("FLAT.IDS", "IDS V1.0");
  // The first line is skipped up to its line feed, so a text without one has nowhere for entries
  // to begin. This ends in not_found with a warning, not in a syntax error.
  EXPECT_EQ(captured([&] { EXPECT_THROW(ids::get_ids_table(g_, "FLAT"), not_found); }),
            "WARNING: [FLAT.IDS] has no line feed: it holds no table\n");
  printed = captured([&] {
    // The handlers are written out because the message must be checked as well as the type. The
    // first matching handler wins, so not_found comes before failure to tell the two outcomes
    // apart.
    try {
      ids::get_ids_table(g_, "NOSUCH");
      ADD_FAILURE() << "loaded a missing table";
    } catch (const not_found&) {
      ADD_FAILURE() << "a missing resource is a failure with a message";
    } catch (const failure& f) {
      EXPECT_STREQ(f.what(), "resource NOSUCH.IDS not found");
    }
  });
  EXPECT_NE(printed.find("Resource [NOSUCH] [IDS] not found in KEY file"), std::string::npos);
}

TEST_F(Ids, LookupsByValueAndByName) {
  put("ACT.IDS",
      "IDS V1.0\n"
      "8 Dialog(O:Object*)\n"
      "8 Dialogue(O:Object*)\n"
      "9 foo\n"
      "10 FOO\n");
  // Loading the table ahead gets its "parsed" line out of the way, so the captures below hold only
  // what the lookups print.
  captured([&] { ids::get_ids_table(g_, "ACT"); });

  // The same value: the later entry names it and comes first.
  EXPECT_EQ(ids::ids_name_of_value(g_, "ACT", 8), "Dialogue");
  auto both = ids::ids_entries_of_value(g_, "ACT", 8);
  // ASSERT ends the test here on a wrong size, before both[0] and both[1] could reach past the
  // end.
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->name, "Dialogue");
  EXPECT_EQ(both[1]->name, "Dialog");
  // A value without an entry gives an empty list here, whereas an unknown name throws, as checked
  // at the end of this test.
  EXPECT_TRUE(ids::ids_entries_of_value(g_, "ACT", 11).empty());
  // A value without an entry is written in decimal.
  EXPECT_EQ(ids::ids_name_of_value(g_, "ACT", 99), "99");
  EXPECT_EQ(ids::ids_name_of_value(g_, "ACT", -7), "-7");

  // Names differing only in case: exact lookups find each, without a warning.
  std::string printed = captured([&] {
    // An exact match goes before the case fallback: "foo" gives 9 even though FOO, with 10, comes
    // later in the table. Likewise "Dialog" is still found by name although "Dialogue" has taken
    // over its value.
    EXPECT_EQ(ids::ids_value_of_name(g_, "ACT", "foo"), 9);
    EXPECT_EQ(ids::ids_entry_of_name(g_, "ACT", "FOO").value, 10);
    EXPECT_EQ(ids::ids_entry_of_name(g_, "ACT", "Dialog").params.size(), 1u);
  });
  EXPECT_EQ(printed, "");
  // A third spelling finds the later one, with the warning.
  printed = captured([&] { EXPECT_EQ(ids::ids_value_of_name(g_, "ACT", "Foo"), 10); });
  EXPECT_EQ(printed, "WARNING: [Foo] should be [FOO] (note case)\n");
  // Absent names: not found.
  EXPECT_THROW(ids::ids_value_of_name(g_, "ACT", "bar"), not_found);
  EXPECT_THROW(ids::ids_entry_of_name(g_, "ACT", "bar"), not_found);
}

TEST_F(Ids, CaseWarningNamesTheFileBeingCompiled) {
  put("ACTION.IDS", "IDS V1.0\n3 Attack(O:Target*)\n");
  syntax::source src = syntax::make_source(rs, "MY.BAF", "attack(Player1)");
  // Six is the length of "attack". The step makes that word the last token of the source, which
  // the report then shows as columns 1-6.
  syntax::advance(src, 0, 6);
  std::string printed = captured([&] {
    EXPECT_EQ(ids::ids_entry_of_name(g_, "ACTION", "attack", &src).value, 3);
    EXPECT_EQ(ids::ids_value_of_name(g_, "ACTION", "ATTACK", &src), 3);
  });
  EXPECT_NE(printed.find("\n[MY.BAF] PARSE ERROR at line 1 column 1-6\nNear Text: attack\n"
                         "\t[attack] should be [Attack] (note case)\n\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("\t[ATTACK] should be [Attack] (note case)\n"), std::string::npos);
  // The search starts at the second warning, because the first one does end in a blank line. Only
  // the lookup that returns an entry adds that line; the one that returns a value does not.
  EXPECT_EQ(printed.find("(note case)\n\n", printed.find("[ATTACK]")), std::string::npos);
}

TEST_F(Ids, TablesAreCachedUnderTheNameAsSpelled) {
  put("EA.IDS", "IDS V1.0\n2 PC\n");
  std::string printed = captured([&] { EXPECT_EQ(ids::ids_name_of_value(g_, "ea", 2), "PC"); });
  EXPECT_EQ(printed, "[EA.IDS] parsed\n");  // the lookup by value upper-cases the IDS name
  // A table once read is never read again, even when the file changes.
  put("EA.IDS", "IDS V1.0\n2 CHANGED\n");
  // The lookup by value turned "ea" into EA, so this call finds the table already cached and still
  // answers PC from the first text.
  printed = captured([&] { EXPECT_EQ(ids::ids_name_of_value(g_, "EA", 2), "PC"); });
  EXPECT_EQ(printed, "");
  // Another spelling of the name is another table.
  printed =
      captured([&] { EXPECT_EQ(ids::ids_entries_of_value(g_, "Ea", 2)[0]->name, "CHANGED"); });
  // The lookup of entries keeps the spelling it is given, so Ea is a new cache key. The file is
  // found regardless of case and read again, which is why the changed text shows up.
  EXPECT_EQ(printed, "[Ea.IDS] parsed\n");
}

TEST_F(Ids, EncipheredTablesAreReadDeciphered) {
  std::string dir = std::string(ORVAN_FIXTURES_DIR) + "/enciphered/";
  std::string plain = util::load_file(rs, dir + "sample.ids");
  std::string enciphered = util::load_file(rs, dir + "sample_enciphered.ids");
  // Without this check a plain sample would let the comparison pass while no deciphering took
  // place.
  ASSERT_TRUE(xor_cipher::is_enciphered(enciphered));
  put("PLAIN.IDS", plain);
  put("CODED.IDS", enciphered);
  std::vector<ids_entry> a, b;
  captured([&] {
    a = ids::get_ids_table(g_, "PLAIN").entries;
    b = ids::get_ids_table(g_, "CODED").entries;
  });
  // Two empty lists would also be equal, so the plain table must hold entries for the comparison
  // to mean anything.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST_F(Ids, ReadsTheWholeBg2Set) {
  // SetUp left these tables out, so their directory is added here, behind the override directory.
  load::add_search_path(g_.settings, bg2_ids_dir);
  std::string printed = captured([&] {
    for (const auto& entry : fs::directory_iterator(bg2_ids_dir)) {
      if (entry.path().extension() != ".IDS") continue;
      // The file name without its extension is the name under which the table is looked up.
      std::string name = entry.path().stem().string();
      EXPECT_FALSE(ids::get_ids_table(g_, name).entries.empty()) << name;
    }
  });
  EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
  const ids_entry& attacked = ids::ids_entry_of_name(g_, "TRIGGER", "AttackedBy");
  ASSERT_EQ(attacked.params.size(), 2u);
  // This is the part after the star in the parameter list, as AStyles is in "I:Style Id*AStyles"
  // above.
  EXPECT_EQ(attacked.params[1].param_ids, "AStyles");
  // The std::string makes this a comparison of characters; two char pointers would be compared by
  // address.
  EXPECT_EQ(ids::param_type_name(attacked.params[0].param_type), std::string("object"));
}

TEST(IdsParamTypeName, DisplayNames) {
  EXPECT_STREQ(ids::param_type_name(param_kind::object), "object");
  EXPECT_STREQ(ids::param_type_name(param_kind::action), "action");
  EXPECT_STREQ(ids::param_type_name(param_kind::point), "point");
  EXPECT_STREQ(ids::param_type_name(param_kind::string), "string");
  EXPECT_STREQ(ids::param_type_name(param_kind::integer), "integer");
}

}  // namespace
}  // namespace orvan::script_test
