// The option parser: an ordered list of (key, kind, help text) entries, the parse of an
// argument vector against it, and the usage listing on the standard error stream, paged
// for terminals other than xterm.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/seams.hpp"

namespace orvan::arg {

// The kinds of option: what an option takes and what it does.
struct action {  // no argument: calls the function
  std::function<void()> run;
};
struct set_flag {  // no argument: sets the flag to true
  bool* flag;
};
struct clear_flag {  // no argument: sets the flag to false
  bool* flag;
};
struct text {  // the next argument, handed over as it is
  std::function<void(const std::string&)> run;
};
struct integer {  // the next argument, converted with the program's integer syntax
  std::function<void(std::int64_t)> run;
};
struct rest {  // every remaining argument in turn; parsing then ends
  std::function<void(const std::string&)> run;
};
using kind = std::variant<action, set_flag, clear_flag, text, integer, rest>;

// An entry with an empty key is a heading: it only prints its help text.
struct option {
  std::string key;
  kind what;
  std::string help;
};
using option_list = std::vector<option>;

// Raised when parsing has to end the program: an option error (exit code 2, with its
// message) or a request for help (exit code 0, no message). File-argument handlers raise it
// too, with their own exit code.
struct stop {
  int exit_code = 0;
  std::string message;  // printed on the standard error stream before the usage listing
};

// Examines args from left to right: an argument starting with "-" is looked up as an option
// key (exact comparison; "-" alone too); "-help" and "--help", when the list has no such
// entry, ask for help; anything else goes to `file_argument`. `program` names the program in
// error messages ("(?)" when empty). Raises stop; failures of the handlers propagate.
void parse_args(const option_list& options, const std::string& program,
                const std::vector<std::string>& args,
                const std::function<void(const std::string&)>& file_argument);

// parse_args, printing a stop's message and the usage listing on the standard error stream
// before the stop propagates.
void parse(const platform::console& console, const option_list& options, const std::string& program,
           const std::vector<std::string>& args,
           const std::function<void(const std::string&)>& file_argument,
           const std::string& usage_text);

// The number of option lines on the first page of a paged listing.
inline constexpr int first_page_lines = 10;
inline constexpr const char* more_prompt = "\n\t\tPress Enter For More Options\n";

// Whether the listing pauses between pages for this value of TERM (nullopt when unset).
bool pages_for_term(const std::optional<std::string>& term);

// Writes the listing through `write`. When `wait` is set the listing pauses between pages:
// it writes the prompt and calls `wait`.
void write_usage(const option_list& options, const std::string& usage_text,
                 const std::function<void(std::string_view)>& write,
                 const std::function<void()>& wait);

// The listing on the console's error stream, paged unless TERM is exactly "xterm"; a pause
// waits for one line from the console.
void usage(const platform::console& console, const option_list& options,
           const std::string& usage_text);

}  // namespace orvan::arg
