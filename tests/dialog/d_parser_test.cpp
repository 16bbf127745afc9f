/*
 * Runs parse_tra on short texts and checks the three things a caller can observe: the entries
 * returned, what goes to stdout, and the text of a thrown failure. The parse helper gathers these
 * as strings for one input, and show flattens the entries so that a whole result compares as one
 * line. The later tests go past plain parsing to the extra report line of syntax::parse_string, a
 * text form that fails without a game, and the literals a resolver can record.
 */
#include "dialog/d_parser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "syntax/parse.hpp"

namespace orvan::dparse {
namespace {

// A text value written back in source form, e.g. ~m~ [MS] ~f~ [FS], #5, @3.
std::string show(const dlg::text_ref& t) {
  if (const auto* s = std::get_if<dlg::Strref>(&t))
    return std::string("#").append(std::to_string(s->n));
  if (const auto* r = std::get_if<dlg::TraRef>(&t))
    return std::string("@").append(std::to_string(r->n));
  // The two reference kinds have returned by now; std::get would throw if t held anything but a
  // Literal.
  const tlk::literal_text& l = std::get<dlg::Literal>(t).text;
  std::string r = "~" + l.male_text + "~";
  // An empty sound is left out, so ~~ [] and ~~ show alike. The female text is printed even when
  // it equals the male one, which is how ~a~ comes out as ~a~ ~a~.
  if (!l.male_sound.empty()) r += " [" + l.male_sound + "]";
  r += " ~" + l.female_text + "~";
  if (!l.female_sound.empty()) r += " [" + l.female_sound + "]";
  return r;
}

std::string show(const tra_entries& entries) {
  std::string r;
  // Keeps the order and repeats of the entries, so a number defined twice shows up twice.
  for (const auto& [n, t] : entries)
    r.append("@").append(std::to_string(n)).append("=").append(show(t)).append(";");
  return r;
}

// After a failure entries stays empty, because show is never reached; an empty failure means the
// parse returned.
struct parsed {
  std::string entries;
  std::string printed;
  std::string failure;
};

// Parses TRA text over a source of its own, the way the parse routine sets it up; texts
// resolve with `with` (by default against nothing, so @N stays a reference).
parsed parse(const std::string& text, const tra::resolver& with = {}) {
  orvan::run rs;
  parsed r;
  syntax::source src = syntax::make_source(rs, "test.tra", text);
  testing::internal::CaptureStdout();
  try {
    r.entries = show(parse_tra(src, with));
  } catch (const failure& f) {
    // Catching here lets both outcomes reach GetCapturedStdout, which ends the capture; gtest
    // allows one stdout capture at a time.
    r.failure = f.what();
  }
  r.printed = testing::internal::GetCapturedStdout();
  return r;
}

using DParser = ::testing::Test;

TEST_F(DParser, TextForms) {
  struct {
    const char* input;
    const char* entries;
  } cases[] = {
      {"@1 = ~a~", "@1=~a~ ~a~;"},
      {"@2 = ~a~ [S1]", "@2=~a~ [S1] ~a~ [S1];"},
      {"@3 = ~m~ \"f\"", "@3=~m~ ~f~;"},
      {"@4 = ~m~ [MS] ~f~ [FS]", "@4=~m~ [MS] ~f~ [FS];"},
      {"@5 = ~m~ ~f~ [FS]", "@5=~m~ ~f~ [FS];"},
      {"@6 = ~~ []", "@6=~~ ~~;"},
      {"@7 = #-1 @8 = @7 @9=#12", "@7=#-1;@8=@7;@9=#12;"},
      {"@0 = word", "@0=~word~ ~word~;"},
      {"// heading\n@5 = ~x~ /* again */ @5 = ~y~", "@5=~x~ ~x~;@5=~y~ ~y~;"},
      {"@1 = ~a\r\nb~ // note\r\n@2 = ~c~\r\n", "@1=~a\r\nb~ ~a\r\nb~;@2=~c~ ~c~;"},
      {"", ""},
  };
  for (const auto& c : cases) {
    parsed r = parse(c.input);
    EXPECT_EQ(r.failure, "") << c.input;
    EXPECT_EQ(r.printed, "") << c.input;
    EXPECT_EQ(r.entries, c.entries) << c.input;
  }
}

// Columns count from 1 and include both ends: in "@1 = ~a~ =" the stray = is the tenth character,
// hence 10-10. At end of input there is no token, so neither columns nor Near Text appear.
TEST_F(DParser, SyntaxErrorsNameTheOffendingToken) {
  struct {
    const char* input;
    const char* printed;
  } cases[] = {
      {"@1 ~a~",
       "\n[test.tra] PARSE ERROR at line 1 column 4-6\nNear Text: ~a~\n\texpected = after @1\n"},
      {"@1 = #1\n~b~",
       "\n[test.tra] PARSE ERROR at line 2 column 1-3\nNear Text: ~b~\n\texpected @number = "
       "text\n"},
      {"@1 = [S]",
       "\n[test.tra] PARSE ERROR at line 1 column 6-8\nNear Text: [S]\n\texpected a text "
       "(~string~, #strref, @translation or !strref text)\n"},
      {"@1 =  ",
       "\n[test.tra] PARSE ERROR at line 1, end of file\n\texpected a text "
       "(~string~, #strref, @translation or !strref text)\n"},
      {"@1 = ~a~ =",
       "\n[test.tra] PARSE ERROR at line 1 column 10-10\nNear Text: =\n\texpected "
       "@number = text\n"},
  };
  for (const auto& c : cases) {
    parsed r = parse(c.input);
    EXPECT_EQ(r.printed, c.printed) << c.input;
    EXPECT_EQ(r.failure, syntax::syntax_error_text) << c.input;
  }
}

// Under the parse routine the report is not repeated: one line names the file.
TEST_F(DParser, ParseRoutineReportsTheFile) {
  orvan::run rs;
  testing::internal::CaptureStdout();
  EXPECT_THROW(syntax::parse_string(rs, "x.tra", "@1 = ~a~ @2 ~b~", "parsing .tra files",
                                    [](syntax::source& s) { return parse_tra(s, {}); }),
               failure);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n[x.tra] PARSE ERROR at line 1 column 13-15\nNear Text: ~b~\n\texpected = after "
            "@2\n"
            "ERROR: parsing [x.tra]: syntax error\n");
}

TEST_F(DParser, ForcedStringNeedsAGame) {
  parsed r = parse("@1 = !5 ~x~");
  EXPECT_EQ(r.failure, "cannot set strings at this point: no game loaded");
}

TEST_F(DParser, LiteralCollectionRecordsEachLiteralOnce) {
  tra::literal_record record;
  // Sound is part of a literal's identity: @2 repeats @1, @6 repeats @3, and @5 is a strref, so
  // six entries leave three records in order of first appearance.
  parsed r = parse("@1 = ~a~ @2 = ~a~ @3 = ~a~ [S] @4 = ~b~ ~c~ @5 = #3 @6 = ~a~ [S]",
                   tra::resolver{.literals = &record});
  ASSERT_EQ(r.failure, "");
  std::vector<tlk::literal_text> expected = {
      {"a", "", "a", ""}, {"a", "S", "a", "S"}, {"b", "", "c", ""}};
  EXPECT_EQ(record.literals, expected);
  // A resolver without a record notes nothing.
  parse("@1 = ~d~");
  EXPECT_EQ(record.literals, expected);
}

}  // namespace
}  // namespace orvan::dparse
