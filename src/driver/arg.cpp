/*
 * Matches an argument vector against an ordered option list and runs each option's effect the
 * moment it is met, so the effects of earlier arguments stay when a later one fails. Option errors
 * and help requests leave the walk as a thrown stop; parse catches it, prints its message and the
 * listing, and throws it on, so the exit code still reaches the caller. The listing is written
 * through callbacks, and it pauses only when a wait function is set.
 */
#include "driver/arg.hpp"

#include <algorithm>
#include <type_traits>

#include "common/text.hpp"
#include "platform/platform.hpp"

namespace orvan::arg {

namespace {

// An empty key marks a heading and cannot match; of two entries with the same key the first wins.
const option* find_option(const option_list& options, std::string_view key) {
  for (const option& s : options)
    if (!s.key.empty() && s.key == key) return &s;
  return nullptr;
}

bool has_key(const option_list& options, std::string_view key) {
  return find_option(options, key) != nullptr;
}

}  // namespace

void parse_args(const option_list& options, const std::string& program,
                const std::vector<std::string>& args,
                const std::function<void(const std::string&)>& file_argument) {
  const char* name = program.empty() ? "(?)" : program.c_str();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      file_argument(a);
      continue;
    }
    const option* s = find_option(options, a);
    if (!s) {
      // Tested after the lookup fails, so an entry of the list for either spelling takes
      // precedence.
      if (a == "-help" || a == "--help") throw stop{0, ""};
      throw stop{2, util::format("%s: unknown option `%s'.\n", name, a.c_str())};
    }
    // The argument of an option of kind text or integer.
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size())
        throw stop{2, util::format("%s: option `%s' needs an argument.\n", name, a.c_str())};
      // Moves the outer loop's index too: for "-n 5 x", with -n taking an argument, the loop goes
      // on at x. The argument may itself start with "-".
      return args[++i];
    };
    // A return inside the visitor would leave just the lambda, so a flag tells the loop to end.
    bool finished = false;
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, action>) {
            k.run();
          } else if constexpr (std::is_same_v<K, set_flag>) {
            *k.flag = true;
          } else if constexpr (std::is_same_v<K, clear_flag>) {
            *k.flag = false;
          } else if constexpr (std::is_same_v<K, text>) {
            k.run(next());
          } else if constexpr (std::is_same_v<K, integer>) {
            const std::string& v = next();
            auto n = util::parse_integer(v);
            if (!n)
              throw stop{2, util::format("%s: wrong argument `%s'; option `%s' expects %s.\n", name,
                                         v.c_str(), a.c_str(), "an integer")};
            k.run(*n);
          } else {
            // A kind added to the variant without its own branch stops the build here instead of
            // being handled as rest.
            static_assert(std::is_same_v<K, rest>);
            for (std::size_t j = i + 1; j < args.size(); ++j) k.run(args[j]);
            finished = true;
          }
        },
        s->what);
    if (finished) return;
  }
}

void parse(const platform::console& console, const option_list& options, const std::string& program,
           const std::vector<std::string>& args,
           const std::function<void(const std::string&)>& file_argument,
           const std::string& usage_text) {
  try {
    parse_args(options, program, args, file_argument);
  } catch (const stop& st) {
    console.err(st.message);
    usage(console, options, usage_text);
    throw;
  }
}

bool pages_for_term(const std::optional<std::string>& term) {
  return term.value_or("") != "xterm";
}

void write_usage(const option_list& options, const std::string& usage_text,
                 const std::function<void(std::string_view)>& write,
                 const std::function<void()>& wait) {
  write(usage_text);
  write("\n");
  int counter = 0;
  for (const option& s : options) {
    ++counter;
    // The reset comes before the current line is written, so later pages hold one line more: with
    // 25 entries the pauses fall before the 11th and the 22nd. Headings count as lines.
    if (counter > first_page_lines && wait) {
      write(more_prompt);
      wait();
      counter = 0;
    }
    write(util::format("  %s %s\n", s.key.c_str(), s.help.c_str()));
  }
  if (!has_key(options, "-help")) write("  -help\t\tdisplay this list of options\n");
  if (!has_key(options, "--help")) write("  --help\tdisplay this list of options\n");
}

void usage(const platform::console& console, const option_list& options,
           const std::string& usage_text) {
  std::function<void()> wait;
  if (pages_for_term(platform::get_env("TERM")))
    wait = [&console] { console.read_line(); };  // end of input just goes on
  write_usage(options, usage_text, console.err, wait);
}

}  // namespace orvan::arg
