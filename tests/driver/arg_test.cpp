/*
 * Checks how an option list is applied to a command line, scanned for help and version requests,
 * and printed as a paged usage listing. The parsing tests give parse_args a list whose callbacks
 * write into a recorder, then compare the recorder's fields or the stop that was thrown.
 * find_request gets the same kind of list but must leave those fields untouched. The listing tests
 * collect text and pauses in one string, so the place of each pause can be checked, and the last
 * test runs usage on a scripted console and reads back what it wrote and consumed.
 */
#include "driver/arg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/seams.hpp"

namespace orvan::arg {
namespace {

// An option list with one option of every kind, recording what the options did.
struct recorder {
  int actions = 0;
  bool set = false;
  // Stays false when --late comes after --rest, which shows that the key was passed on as text and
  // not obeyed.
  bool late = false;
  // Starts true, unlike the other flags, so that the effect of --clear can be seen.
  bool cleared = true;
  std::vector<std::string> texts;
  std::vector<std::int64_t> integers;
  std::vector<std::string> rest_args;
  std::vector<std::string> files;

  // The callbacks capture this and the flags are pointers to members, so a returned list is valid
  // only while this recorder lives at the same address.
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
  void parse(const std::vector<std::string>& args) {
    // A fresh list is built for each call, but the fields are not reset: a second parse on the
    // same recorder would add to the first one's results.
    parse_args(options(), "prog", args, [this](const std::string& f) { files.push_back(f); });
  }
};

TEST(ArgParse, EveryKindAndFileArgumentsInOrder) {
  recorder r;
  // The last --text has no argument, which would be an error if it were parsed; after --rest it is
  // plain text.
  r.parse({"a.d", "--act", "--set", "--clear", "--text", "-x", "b.baf", "--int", "0x1_0", "--act",
           "--rest", "--late", "c.d", "--text"});
  EXPECT_EQ(r.actions, 2);
  EXPECT_TRUE(r.set);
  EXPECT_FALSE(r.cleared);
  // A text option takes the next argument even when it starts with "-".
  EXPECT_EQ(r.texts, std::vector<std::string>({"-x"}));
  // 0x1_0 combines a prefix with a separator: the underscore is dropped and hexadecimal 10 is 16.
  EXPECT_EQ(r.integers, std::vector<std::int64_t>({16}));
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
  // The sign comes before the prefix, so -0x10 is -16, and the prefix letter and hexadecimal
  // digits may be of either case: 0x1F and 0X1f are both 31.
  for (const row& c : std::vector<row>{{"12", 12},
                                       {"-5", -5},
                                       {"0x1F", 31},
                                       {"0X1f", 31},
                                       {"0b101", 5},
                                       {"0o17", 15},
                                       {"1_000", 1000},
                                       {"-0x10", -16}}) {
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
    // Rows that expect an error leave this out. Rows that expect a request set it, with exit code
    // 0 and an empty message, because a request also ends parsing by throwing stop.
    request asked = request::none;
  };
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
      {"prog", {"-help", "--nope"}, 0, "", request::help},
      {"prog", {"--act", "--help"}, 0, "", request::help},
      {"prog", {"a.d", "--version", "--help"}, 0, "", request::version},
      {"prog",
       {"--int", "--version"},
       2,
       "prog: wrong argument `--version'; option `--int' expects an integer.\n"},
  };
  for (const row& c : rows) {
    recorder r;
    try {
      // The file handler accepts everything, so in the rows that begin with a.d the stop can only
      // come from a later argument.
      parse_args(r.options(), c.program, c.args, [](const std::string&) {});
      // Reached only when parse_args returns normally, which is a failure for each of these rows.
      // The message uses args.back(), so a row needs at least one argument.
      ADD_FAILURE() << "no stop for " << c.args.back();
    } catch (const stop& st) {
      EXPECT_EQ(st.exit_code, c.exit_code) << c.args.back();
      EXPECT_EQ(st.message, c.message);
      EXPECT_EQ(st.asked, c.asked) << c.args.back();
    }
  }
}

// The scan for a request runs no action and stops where parsing would.
TEST(ArgParse, RequestsAreFoundWithoutRunningAnything) {
  struct row {
    std::vector<std::string> args;
    request expected;
  };
  const std::vector<row> rows = {
      {{"--act", "--text", "x", "--version"}, request::version},
      {{"--int", "7", "a.d", "-help"}, request::help},
      {{"--text", "--help"}, request::none},  // --help is the text's argument
      {{"--nope", "--help"}, request::none},  // the error comes first
      {{"--int", "x", "--help"}, request::none},
      {{"bad.xyz", "--help"}, request::none},  // the file handler stops first
      {{"--rest", "--help"}, request::none},
      {{"a.d"}, request::none},
  };
  for (const row& c : rows) {
    recorder r;
    std::vector<std::string> files;
    // Unlike the option actions, the file handler is really called during the scan. The stop it
    // throws for bad.xyz must not leave find_request, which answers none instead.
    request found = find_request(r.options(), c.args, [&](const std::string& f) {
      if (f.ends_with(".xyz")) throw stop{1, ""};
      files.push_back(f);
    });
    EXPECT_EQ(found, c.expected) << c.args.back();
    EXPECT_EQ(r.actions, 0);
    EXPECT_TRUE(r.texts.empty() && r.integers.empty() && r.rest_args.empty());
  }
}

TEST(ArgParse, HelpKeysInTheListAreOrdinaryOptions) {
  int helped = 0;
  option_list options = {{"-help", action{[&] { ++helped; }}, "\tmine"}};
  parse_args(options, "prog", {"-help"}, [](const std::string&) {});
  EXPECT_EQ(helped, 1);
  // The list defines only -help, so --help is still the built-in request and throws stop; defining
  // one spelling does not replace the other.
  EXPECT_THROW(parse_args(options, "prog", {"--help"}, [](const std::string&) {}), stop);
}

// Expected after the caller's entries when the list has none of these keys. With tab stops every 8
// columns the three descriptions line up: "  -help" is 7 wide and needs two tabs to reach column
// 16, while "  --help" (8) and "  --version" (11) need one.
const char* const help_lines =
    "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n"
    "  --version\tdisplay the version of the program\n";

// The listing as written, a pause shown as <WAIT> after its prompt.
std::string listing(const option_list& options, const std::string& heading, int page_rows,
                    int* waits = nullptr) {
  std::string out;
  // Both callbacks append to the same string, so each pause mark stands exactly where the output
  // stopped. A page_rows of 0 gives the listing without pauses.
  write_usage(
      options, heading, [&](std::string_view t) { out += t; }, page_rows,
      [&] {
        out += "<WAIT>";
        if (waits) ++*waits;
      });
  return out;
}

TEST(ArgUsage, LinesHeadingsAndHelpLines) {
  option_list options = {{"--a", action{[] {}}, "X\tfirst"},
                         {"", action{[] {}}, "\nHeading:\n"},
                         {"--b", action{[] {}}, "\tsecond"}};
  // An entry is two spaces, the key, a space, the text and a newline. With an empty key and a text
  // of "\nHeading:\n" that makes three lines: one of blanks, the heading and an empty one.
  EXPECT_EQ(listing(options, "usage", 0),
            "usage\n  --a X\tfirst\n   \nHeading:\n\n  --b \tsecond\n" + std::string(help_lines));
  // An entry with a built-in key replaces that built-in line and keeps its own place in the list,
  // so only -help is still added at the end.
  options.push_back({"--help", action{[] {}}, "\tmy help"});
  options.push_back({"--version", action{[] {}}, "\tmine"});
  EXPECT_EQ(listing(options, "u", 0),
            "u\n  --a X\tfirst\n   \nHeading:\n\n  --b \tsecond\n  --help \tmy help\n"
            "  --version \tmine\n  -help\t\tdisplay this list of options\n");
}

// A page holds as many lines as fit; an entry of several lines is never split.
TEST(ArgUsage, PagesFillTheRowsTheyAreGiven) {
  struct row {
    int page_rows;
    std::vector<std::string> keys;   // "" is a heading of three lines
    std::vector<std::string> after;  // what follows each pause, in order
  };
  const std::vector<row> rows = {
      {5,
       {"--o1", "--o2", "--o3", "--o4", "--o5", "--o6", "--o7", "--o8", "--o9", "--o10"},
       {"  --o5 ", "  --o10 "}},
      {4, {"--o1", "", "--o2"}, {"   \nH:\n", "  -help"}},
      {40, {"--o1", "--o2"}, {}},
      {1, {"--o1", ""}, {"  --o1", "   \nH:\n", "  -help", "  --help", "  --version"}},
  };
  for (const row& c : rows) {
    option_list options;
    // The actions hold no function, since printing a listing does not run them.
    for (const std::string& k : c.keys) options.push_back({k, action{}, k.empty() ? "\nH:\n" : ""});
    int waits = 0;
    std::string paged = listing(options, "u", c.page_rows, &waits);
    EXPECT_EQ(waits, static_cast<int>(c.after.size())) << paged;
    const std::string pause = std::string(more_prompt) + "<WAIT>";
    std::size_t at = 0;
    // The search goes on from the end of the previous pause, so the expected texts must follow the
    // pauses in this order. With 5 rows, "u" and --o1 to --o4 fill the first page, and --o5 comes
    // after the pause.
    for (const std::string& next : c.after) {
      at = paged.find(pause, at);
      // Must end the test on failure: adding to npos below would wrap around to a small, wrong
      // position.
      ASSERT_NE(at, std::string::npos) << paged;
      at += pause.size();
      EXPECT_EQ(paged.compare(at, next.size(), next), 0) << next << "\n" << paged;
    }
    // No page is higher than asked (but for a single entry higher than a page), and without
    // the pauses it is the listing.
    std::string unpaged;
    std::size_t start = 0;
    for (;;) {
      std::size_t p = paged.find(pause, start);
      // On the last page p is npos, which substr takes as the rest of the string; subtracting
      // start from it would be meaningless.
      std::string page = paged.substr(start, p == std::string::npos ? p : p - start);
      int lines = static_cast<int>(std::count(page.begin(), page.end(), '\n'));
      EXPECT_TRUE(lines <= c.page_rows || lines == 3) << page;
      unpaged += page;
      if (p == std::string::npos) break;
      start = p + pause.size();
    }
    EXPECT_EQ(unpaged, listing(options, "u", 0));
  }
}

// The listing pages only on a terminal (the console says how high it is), on the stream it
// is given, and each pause reads one line.
TEST(ArgUsage, PagesOnlyOnATerminal) {
  option_list options;
  // Together with the heading and the three help lines this makes 34 lines, or pages of 9, 9, 9
  // and 7 with three pauses between them.
  for (int i = 1; i <= 30; ++i) options.push_back({"--o" + std::to_string(i), action{}, ""});
  // No row count stands for output that is not a terminal, where the listing must run through
  // without a prompt.
  for (std::optional<int> rows : {std::optional<int>(), std::optional<int>(12)}) {
    for (platform::console_stream stream :
         {platform::console_stream::out, platform::console_stream::err}) {
      platform::scripted_console script{.input = {"", "", ""}, .rows = rows};
      platform::console c = platform::scripted(script);
      usage(c, stream, options, "u");
      const std::string& shown = stream == platform::console_stream::out ? script.out : script.err;
      const std::string& other = stream == platform::console_stream::out ? script.err : script.out;
      EXPECT_EQ(other, "");
      // 12 rows: pages of 9 lines (the prompt and the Enter after it take 3).
      std::size_t pauses = rows ? 3 : 0;
      // next counts the input lines consumed, so this checks that each pause reads exactly one
      // line and that nothing is read without a terminal.
      EXPECT_EQ(script.next, pauses);
      std::size_t prompts = 0;
      for (auto p = shown.find(more_prompt); p != std::string::npos;
           p = shown.find(more_prompt, p + 1))
        ++prompts;
      EXPECT_EQ(prompts, pauses) << shown;
    }
  }
}

}  // namespace
}  // namespace orvan::arg
