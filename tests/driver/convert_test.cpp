// Translation conversion: the replacement passes and the TRA text on their own, the
// operations on files (written only once the whole conversion has succeeded), and the
// program's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/d_parser.hpp"
#include "driver/convert.hpp"
#include "driver/support.hpp"
#include "game/sample_support.hpp"

namespace orvan::driver_test {
namespace {

using tlk::literal_text;
using literals = std::vector<literal_text>;

literal_text single(std::string text, std::string sound = "") {
  return {text, sound, text, sound};
}

TEST(Traify, EachLiteralBecomesOneTranslation) {
  struct row {
    std::string source;
    literals record;
    std::int64_t first;
    std::string expected_source;
    std::string expected_tra;
  };
  const std::vector<row> rows = {
      // Two occurrences of a text, in either delimiters, share one number.
      {"SAY ~Hello~ IF ~~ THEN REPLY \"Hello\" EXIT SAY ~Bye~",
       {single("Hello"), single("Bye")},
       0,
       "SAY @0 IF ~~ THEN REPLY @0 EXIT SAY @1",
       "@0    = ~Hello~\n@1    = ~Bye~\n"},
      {"SAY ~a~", {single("a")}, 100, "SAY @100", "@100  = ~a~\n"},
      {"SAY ~a~", {single("a")}, 7, "SAY @7", "@7    = ~a~\n"},
      {"SAY ~a~", {single("a")}, 1000, "SAY @1000", "@1000 = ~a~\n"},
      // The sound is removed, the blank before it stays.
      {"SAY ~Hi~ [HI01]\n", {single("Hi", "HI01")}, 0, "SAY @0 \n", "@0    = ~Hi~ [HI01]\n"},
      // Distinct male and female forms become one reference with both texts and sounds.
      {"SAY ~He~ [M1] ~She~ [F1] END",
       {{"He", "M1", "She", "F1"}},
       0,
       "SAY @0    END",
       "@0    = ~He~ [M1] ~She~ [F1]\n"},
      // A text holding a tilde keeps its double quotes in the TRA file.
      {"SAY \"a ~b~\"", {single("a ~b~")}, 0, "SAY @0", "@0    = \"a ~b~\"\n"},
      // An empty text keeps its place and its number.
      {"SAY ~~ SAY ~x~", {single(""), single("x")}, 0, "SAY ~~ SAY @1", "\n@1    = ~x~\n"},
  };
  for (const row& c : rows) {
    driver::traified t = driver::traify_text(c.source, c.record, c.first);
    EXPECT_EQ(t.source, c.expected_source) << c.source;
    EXPECT_EQ(t.tra, c.expected_tra) << c.source;
  }
}

TEST(Forceify, KnownTextsGetTheirNumber) {
  orvan::run r;
  load::game g = load::no_game(r, {});
  g.dialog = {sample::text("zero"), sample::text("Hello", "HI"), sample::text("a\\1b")};
  std::string out;
  std::string console = testing_support::console_of([&] {
    out = driver::forceify_text(
        "SAY ~Hello~ [HI] ~zero~ \"zero\" ~a\\1b~ ~Hello~ ~new~",
        {single("Hello", "HI"), single("zero"), single("a\\1b"), single("Hello"), single("new")},
        g);
  });
  // A backslash in the text is copied as it is.
  EXPECT_EQ(out, "SAY !1 ~Hello~ [HI] !0 ~zero~ !0 \"zero\" !2 ~a\\1b~ !1 ~Hello~ ~new~");
  const std::string warning =
      "WARNING: cannot find [%s] in dialog.tlk: not --forceifying that "
      "string\n";
  EXPECT_EQ(console,
            util::format(warning.c_str(), "Hello") + util::format(warning.c_str(), "Hello") +
                util::format(warning.c_str(), "new") + util::format(warning.c_str(), "new"));
}

TEST(ReplaceLiterally, EveryOccurrenceLeftToRight) {
  EXPECT_EQ(driver::replace_literally("aaa", "aa", "b"), "ba");
  EXPECT_EQ(driver::replace_literally("x~a~y~a~", "~a~", "\\1"), "x\\1y\\1");
  EXPECT_EQ(driver::replace_literally("abc", "", "z"), "abc");
  EXPECT_EQ(driver::replace_literally("abc", "d", "z"), "abc");
}

// Files of a grammar that collects literals like the D and TP2 grammars: TRA files.
const std::vector<driver::source_grammar> tra_grammar = {
    {"TRA", "parsing .TRA files",
     [](syntax::source& src, const tra::resolver& r) { dparse::parse_tra(src, r); }}};

class ConvertFiles : public testing_support::InTempDir {
 protected:
  orvan::run r_;
};

TEST_F(ConvertFiles, TheOutputsAreWrittenWhenTheConversionSucceeds) {
  sample::write_file("in.tra", "@1 = ~one~ [S1]\n@2 = ~two~ ~deux~ /* ~one~ */\n");
  std::string console = testing_support::console_of(
      [&] { driver::traify_file(r_, "in.tra", "out.d", 5, tra_grammar); });
  EXPECT_EQ(console, "[in.tra] parsed\n");
  EXPECT_EQ(sample::read_file("out.d"), "@1 = @5 \n@2 = @6  /* @5 */\n");
  EXPECT_EQ(sample::read_file("out.TRA"), "@5    = ~one~ [S1]\n@6    = ~two~ ~deux~\n");
}

TEST_F(ConvertFiles, AFailureLeavesEveryFileAsItWas) {
  sample::write_file("in.tra", "@1 = ~one~\n");
  sample::write_file("bad.tra", "@1 = ~one~ @2 =\n");
  sample::write_file("out.d", "old");
  struct row {
    std::string input, output, message;
  };
  const std::vector<row> rows = {
      {"bad.tra", "out.d", "[bad.tra] PARSE ERROR at line 1, end of file\n"},
      // The input itself as the output: still whole after a failure. The parse names the
      // file that stopped, once.
      {"bad.tra", "bad.tra", "\nERROR: parsing [bad.tra]: syntax error\n"},
      {"in.tra", "noext", "ERROR: problem tra-ifying file [in.tra]: no .TRA file name"},
      {"in.baf", "out.d",
       "ERROR: don't know how to --traify files with extension [BAF]\n"
       "ERROR: problem tra-ifying file [in.baf]: BAF\n"},
  };
  for (const row& c : rows) {
    auto f = testing_support::failure_of(
        [&] { driver::traify_file(r_, c.input, c.output, 0, tra_grammar); });
    EXPECT_NE(f.console.find(c.message), std::string::npos) << f.console;
    EXPECT_EQ(count(f.console, "ERROR:"), c.input == "in.baf" ? 2u : 1u) << f.console;
  }
  EXPECT_EQ(sample::read_file("out.d"), "old");
  EXPECT_EQ(sample::read_file("bad.tra"), "@1 = ~one~ @2 =\n");
  EXPECT_FALSE(platform::exists("out.TRA"));
  EXPECT_FALSE(platform::exists("noext"));
  load::game g = load::no_game(r_, {});
  auto f = testing_support::failure_of([&] { driver::forceify_file(g, "in.d", "out.d", {}); });
  EXPECT_EQ(f.console,
            "ERROR: don't know how to --forceify files with extension [D]\n"
            "ERROR: problem force-ifying file [in.d]: D\n");
}

TEST(ConvertProgram, RunsOnlyWithOneDoutName) {
  temp_dir dir;
  sample::write_file(dir / "x.baf", "IF True() THEN RESPONSE #100 NoAction() END\n");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--nogame");
    return run_program(dir, {args, "", "xterm"});
  };
  run_result r = run({"--traify", "x.baf", "--dout", "y.d"});
  EXPECT_EQ(r.exit_code, 1);
  const std::string ending =
      "ERROR: don't know how to --traify files with extension [BAF]\n"
      "ERROR: problem tra-ifying file [x.baf]: BAF\n";
  ASSERT_GE(r.out.size(), ending.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - ending.size()), ending) << r.out;
  r = run({"--forceify", "x.baf", "--dout", "y.d"});
  EXPECT_NE(r.out.find("ERROR: don't know how to --forceify files with extension [BAF]\n"),
            std::string::npos)
      << r.out;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--traify", "x.baf"}, {"--traify", "x.baf", "--dout", "a.d", "--dout", "b.d"}}) {
    r = run(args);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace orvan::driver_test
