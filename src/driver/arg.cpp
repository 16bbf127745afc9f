/*
 * Turns an argument vector into option actions, and an option list into a paged listing. One walk
 * serves both parsing and the scan for a help or version request; the scan runs it with the
 * options' actions switched off, so the two agree on which arguments are values. Whatever ends the
 * walk early travels as a thrown stop: the scan reduces it to its request, while the printing
 * front end writes the matching text and throws it on, leaving the exit code to the caller. The
 * listing is collected page by page, with the page size taken from the terminal's height.
 */
#include "driver/arg.hpp"

#include <algorithm>
#include <type_traits>

#include "common/text.hpp"
#include "platform/platform.hpp"

namespace orvan::arg {

namespace {

// The first entry with the key wins when a key is listed twice. The result points into `options`,
// so it is valid only while that list is unchanged.
const option* find_option(const option_list& options, std::string_view key) {
  for (const option& s : options)
    if (!s.key.empty() && s.key == key) return &s;
  return nullptr;
}

bool has_key(const option_list& options, std::string_view key) {
  return find_option(options, key) != nullptr;
}

}  // namespace

namespace {

// The walk of parse_args; with run_actions false no option's action runs (file arguments
// still go to their handler), so a scan has no effect.
void walk_args(const option_list& options, const std::string& program,
               const std::vector<std::string>& args,
               const std::function<void(const std::string&)>& file_argument, bool run_actions) {
  const char* name = program.empty() ? "(?)" : program.c_str();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument counts as a file argument, not as an option.
    if (a.empty() || a[0] != '-') {
      file_argument(a);
      continue;
    }
    // The list is searched before the built-in requests, so an entry with the key "--help" or
    // "--version" replaces the built-in meaning.
    const option* s = find_option(options, a);
    if (!s) {
      if (a == "-help" || a == "--help") throw stop{0, "", request::help};
      if (a == "--version") throw stop{0, "", request::version};
      throw stop{2, util::format("%s: unknown option `%s'.\n", name, a.c_str())};
    }
    // The argument of an option of kind text or integer.
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size())
        throw stop{2, util::format("%s: option `%s' needs an argument.\n", name, a.c_str())};
      // Advances the loop's own index, so the value is not examined again as an argument. It is
      // taken whatever it looks like: in "-o -x", with -o of kind text, "-x" is the value.
      return args[++i];
    };
    bool finished = false;
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, action>) {
            if (run_actions) k.run();
          } else if constexpr (std::is_same_v<K, set_flag>) {
            if (run_actions) *k.flag = true;
          } else if constexpr (std::is_same_v<K, clear_flag>) {
            if (run_actions) *k.flag = false;
          } else if constexpr (std::is_same_v<K, text>) {
            // The value is consumed in a scan too; otherwise the "--help" in "-o --help" would
            // pass for a request there but for a value in the real parse.
            const std::string& v = next();
            if (run_actions) k.run(v);
          } else if constexpr (std::is_same_v<K, integer>) {
            const std::string& v = next();
            // Checked even when no action runs, so a malformed integer ends a scan just where it
            // would end the parse.
            auto n = util::parse_integer(v);
            if (!n)
              throw stop{2, util::format("%s: wrong argument `%s'; option `%s' expects %s.\n", name,
                                         v.c_str(), a.c_str(), "an integer")};
            if (run_actions) k.run(*n);
          } else {
            // A kind added to the variant without a branch above stops the build here.
            static_assert(std::is_same_v<K, rest>);
            if (run_actions)
              for (std::size_t j = i + 1; j < args.size(); ++j) k.run(args[j]);
            // A return inside the visitor would leave only the lambda, so the flag carries the end
            // of parsing out to the loop. It is set in a scan as well: a "--help" after such an
            // option belongs to the option.
            finished = true;
          }
        },
        s->what);
    if (finished) return;
  }
}

}  // namespace

void parse_args(const option_list& options, const std::string& program,
                const std::vector<std::string>& args,
                const std::function<void(const std::string&)>& file_argument) {
  walk_args(options, program, args, file_argument, true);
}

request find_request(const option_list& options, const std::vector<std::string>& args,
                     const std::function<void(const std::string&)>& file_argument) {
  try {
    walk_args(options, "", args, file_argument, false);
  } catch (const stop& st) {
    // An option error carries request::none, so it reads the same as finding nothing. Exceptions
    // of other types pass through.
    return st.asked;
  }
  return request::none;
}

void parse(const platform::console& console, const option_list& options, const std::string& program,
           const std::vector<std::string>& args,
           const std::function<void(const std::string&)>& file_argument,
           const std::string& usage_text, const std::string& version_line) {
  try {
    parse_args(options, program, args, file_argument);
  } catch (const stop& st) {
    if (st.asked == request::version) {
      console.out(version_line);
    } else if (st.asked == request::help) {
      usage(console, platform::console_stream::out, options, usage_text);
    } else {
      console.err(st.message);
      usage(console, platform::console_stream::err, options, usage_text);
    }
    // Rethrows the same stop, so the caller still gets its exit code after the printing.
    throw;
  }
}

void write_usage(const option_list& options, const std::string& usage_text,
                 const std::function<void(std::string_view)>& write, int page_rows,
                 const std::function<void()>& wait) {
  // Each page is written at once: a reader that stops early (a pipe into head) has all of a
  // short listing in the pipe before it closes.
  std::string page;
  int on_page = 0;  // lines on the current page
  auto put = [&](const std::string& text, bool may_pause) {
    int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    // Breaks before an entry that would overflow the page: with page_rows 21 and 20 lines
    // collected, a two-line entry makes 22 and starts the next page. The on_page test keeps an
    // entry taller than a page from prompting after an empty one.
    if (may_pause && page_rows > 0 && on_page > 0 && on_page + lines > page_rows) {
      write(page + more_prompt);
      if (wait) wait();
      page.clear();
      on_page = 0;
    }
    page += text;
    on_page += lines;
  };
  put(usage_text + "\n", false);
  for (const option& s : options)
    put(util::format("  %s %s\n", s.key.c_str(), s.help.c_str()), true);
  // The two spellings are tested separately, as in the parse, so a list that defines only one
  // still shows the other as built in.
  if (!has_key(options, "-help")) put("  -help\t\tdisplay this list of options\n", true);
  if (!has_key(options, "--help")) put("  --help\tdisplay this list of options\n", true);
  if (!has_key(options, "--version"))
    put("  --version\tdisplay the version of the program\n", true);
  write(page);
}

void usage(const platform::console& console, platform::console_stream stream,
           const option_list& options, const std::string& usage_text) {
  std::optional<int> rows = console.terminal_rows ? console.terminal_rows(stream) : std::nullopt;
  // A terminal of 24 rows gives pages of 21 lines. The lower bound of 1 matters on tiny terminals,
  // because 0 means no paging at all.
  int page = rows ? std::max(1, *rows - prompt_rows) : 0;
  const auto& write = stream == platform::console_stream::out ? console.out : console.err;
  write_usage(options, usage_text, write, page, [&console] { console.read_line(); });
}

}  // namespace orvan::arg
