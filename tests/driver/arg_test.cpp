/*
 * Drives parse_args, write_usage and pages_for_term with small option lists and checks their side
 * effects, exact texts and thrown stops. For parsing, a recorder supplies an option list whose
 * callbacks write into the recorder's own fields, so a test can parse an argument list and then
 * read what happened. For usage output, listing joins the written pieces into one string and puts
 * a marker at each pause, which lets page breaks be compared as plain text.
 */
#include "driver/arg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvan::arg {
namespace {

// An option list with one option of every kind, recording what the options did.
struct recorder {
  int actions = 0;
  bool set = false;
  // Stays false in the first test because --late comes after --rest there, which shows that
  // parsing really ended.
  bool late = false;
  // Starts true, unlike the other flags, since clearing a flag shows only if it was set before.
  bool cleared = true;
  std::vector<std::string> texts;
  std::vector<std::int64_t> integers;
  std::vector<std::string> rest_args;
  std::vector<std::string> files;

  // The list holds this and pointers to the flag fields, so it must not outlive the recorder or be
  // used after the recorder has moved elsewhere.
  option_list options() {
    return {
        {"--act", action{[this] { ++actions; }}, "\tan action"},
        {"--set", set_flag{&set}, "\ta flag"},
        {"--late", set_flag{&late}, "\tanother flag"},
        {"--clear", clear_flag{&cleared}, "\ta flag to clear"},
        {"--text", text{[this](const std::string& x) { texts.push_back(x); }}, "X\ta text"},
        {"--int", integer{[this](std::int64_t x) { integers.push_back(x); }}, "X\tan integer"},
        {"--rest", rest{[this](const std::string& x) { rest_args.push_back(x); }}, "X, ...\trest"},
    };
  }
  // Results add up over repeated calls, because nothing resets the fields.
  void parse(const std::vector<std::string>& args) {
    parse_args(options(), "prog", args, [this](const std::string& f) { files.push_back(f); });
  }
};

TEST(ArgParse, EveryKindAndFileArgumentsInOrder) {
  recorder r;
  // Here --text takes -x and --int takes 0x1_0, which is hexadecimal 10 with the underscore
  // skipped, so 16. The last --text has no argument after it, yet causes no error because --rest
  // has already consumed it.
  r.parse({"a.d", "--act", "--set", "--clear", "--text", "-x", "b.baf", "--int", "0x1_0", "--act",
           "--rest", "--late", "c.d", "--text"});
  EXPECT_EQ(r.actions, 2);
  EXPECT_TRUE(r.set);
  EXPECT_FALSE(r.cleared);
  // A text option takes the next argument even when it starts with "-".
  EXPECT_EQ(r.texts, std::vector<std::string>({"-x"}));
  EXPECT_EQ(r.integers, std::vector<std::int64_t>({16}));
  // File arguments may stand before or between options and keep their order.
  EXPECT_EQ(r.files, std::vector<std::string>({"a.d", "b.baf"}));
  // Everything after a rest option is handed to it, options included, and parsing ends.
  EXPECT_EQ(r.rest_args, std::vector<std::string>({"--late", "c.d", "--text"}));
  EXPECT_FALSE(r.late);
}

TEST(ArgParse, IntegerSyntax) {
  struct row {
    const char* text;
    std::int64_t value;
  };
  // The prefix picks the base: 0b101 is 4 + 1 = 5 and 0o17 is 8 + 7 = 15. A minus sign goes before
  // the prefix, so -0x10 gives -16.
  for (const row& c : std::vector<row>{{"12", 12},
                                       {"-5", -5},
                                       {"0x1F", 31},
                                       {"0X1f", 31},
                                       {"0b101", 5},
                                       {"0o17", 15},
                                       {"1_000", 1000},
                                       {"-0x10", -16}}) {
    // A new recorder for each row keeps the list of integers down to that row's single value.
    recorder r;
    r.parse({"--int", c.text});
    EXPECT_EQ(r.integers, std::vector<std::int64_t>({c.value})) << c.text;
  }
}

TEST(ArgParse, ErrorsAndHelp) {
  struct row {
    std::string program;
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  // Bad input stops with code 2 and a message, a help request with code 0 and an empty message.
  // Arguments are handled from left to right: -help stops before the unknown --nope is reached. An
  // empty program name is shown as (?).
  const std::vector<row> rows = {
      {"prog", {"--nope"}, 2, "prog: unknown option `--nope'.\n"},
      {"prog", {"a.d", "-"}, 2, "prog: unknown option `-'.\n"},
      // Keys compare exactly: no abbreviations, no other letter case.
      {"prog", {"--ac"}, 2, "prog: unknown option `--ac'.\n"},
      {"prog", {"--ACT"}, 2, "prog: unknown option `--ACT'.\n"},
      {"prog", {"--text"}, 2, "prog: option `--text' needs an argument.\n"},
      {"prog", {"--act", "--int"}, 2, "prog: option `--int' needs an argument.\n"},
      {"prog",
       {"--int", "12a"},
       2,
       "prog: wrong argument `12a'; option `--int' expects an integer.\n"},
      {"prog",
       {"--int", "0x"},
       2,
       "prog: wrong argument `0x'; option `--int' expects an integer.\n"},
      {"prog", {"--int", ""}, 2, "prog: wrong argument `'; option `--int' expects an integer.\n"},
      {"", {"--nope"}, 2, "(?): unknown option `--nope'.\n"},
      {"prog", {"-help", "--nope"}, 0, ""},
      {"prog", {"--act", "--help"}, 0, ""},
  };
  for (const row& c : rows) {
    recorder r;
    try {
      parse_args(r.options(), c.program, c.args, [](const std::string&) {});
      // Reached only if parse_args returns normally. The failure is not fatal, so the remaining
      // rows still run.
      ADD_FAILURE() << "no stop for " << c.args.back();
    } catch (const stop& st) {
      EXPECT_EQ(st.exit_code, c.exit_code) << c.args.back();
      EXPECT_EQ(st.message, c.message);
    }
  }
}

TEST(ArgParse, HelpKeysInTheListAreOrdinaryOptions) {
  int helped = 0;
  // An entry of the list takes precedence over the built-in help for its own key only, so --help
  // still throws stop.
  option_list options = {{"-help", action{[&] { ++helped; }}, "\tmine"}};
  parse_args(options, "prog", {"-help"}, [](const std::string&) {});
  EXPECT_EQ(helped, 1);
  EXPECT_THROW(parse_args(options, "prog", {"--help"}, [](const std::string&) {}), stop);
}

// Pauses are added to waits only when paged is true and waits is not null.
std::string listing(const option_list& options, const std::string& heading, bool paged,
                    int* waits = nullptr) {
  std::string out;
  // Left empty when paged is false, which is how write_usage is told not to pause.
  std::function<void()> wait;
  if (paged)
    wait = [&] {
      out += "<WAIT>";
      if (waits) ++*waits;
    };
  write_usage(
      options, heading, [&](std::string_view t) { out += t; }, wait);
  return out;
}

TEST(ArgUsage, LinesHeadingsAndHelpLines) {
  // A line is two spaces, the key, a space and the help text. The entry with an empty key
  // therefore yields three spaces before its heading text.
  option_list options = {{"--a", action{[] {}}, "X\tfirst"},
                         {"", action{[] {}}, "\nHeading:\n"},
                         {"--b", action{[] {}}, "\tsecond"}};
  EXPECT_EQ(listing(options, "usage", false),
            "usage\n  --a X\tfirst\n   \nHeading:\n\n  --b \tsecond\n"
            "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n");
  // A listed --help suppresses just the built-in line for that key; the one for -help still
  // follows the list.
  options.push_back({"--help", action{[] {}}, "\tmy help"});
  EXPECT_EQ(listing(options, "u", false),
            "u\n  --a X\tfirst\n   \nHeading:\n\n  --b \tsecond\n  --help \tmy help\n"
            "  -help\t\tdisplay this list of options\n");
}

TEST(ArgUsage, PagesHoldTenThenElevenOptionLines) {
  struct row {
    int entries;
    std::vector<int> breaks_before;  // 1-based option lines that follow a pause
  };
  for (const row& c :
       std::vector<row>{{10, {}}, {11, {11}}, {21, {11}}, {22, {11, 22}}, {53, {11, 22, 33, 44}}}) {
    option_list options;
    for (int i = 1; i <= c.entries; ++i)
      options.push_back({"--o" + std::to_string(i), action{}, ""});
    std::string expected = "u\n";
    for (int i = 1; i <= c.entries; ++i) {
      for (int b : c.breaks_before)
        if (b == i) expected += std::string(more_prompt) + "<WAIT>";
      expected += "  --o" + std::to_string(i) + " \n";
    }
    expected += "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n";
    int waits = 0;
    EXPECT_EQ(listing(options, "u", true, &waits), expected) << c.entries;
    EXPECT_EQ(waits, static_cast<int>(c.breaks_before.size()));
    EXPECT_EQ(listing(options, "u", false).find("Press Enter"), std::string::npos);
  }
}

TEST(ArgUsage, OnlyXtermTurnsPagingOff) {
  struct row {
    std::optional<std::string> term;
    bool pages;
  };
  // The comparison is exact and case-sensitive, and an unset or empty value still pages.
  for (const row& c : std::vector<row>{{std::nullopt, true},
                                       {"", true},
                                       {"xterm", false},
                                       {"xterm-256color", true},
                                       {"XTERM", true},
                                       {"dumb", true}})
    EXPECT_EQ(pages_for_term(c.term), c.pages) << c.term.value_or("(unset)");
}

}  // namespace
}  // namespace orvan::arg
