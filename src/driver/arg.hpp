// The option parser: an ordered list of (key, kind, help text) entries, the parse of an
// argument vector against it, and the usage listing, paged by the terminal's height when
// it is shown on a terminal that also gives the input.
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

// What a stop asks for: nothing more than its exit code and message, the usage listing, or
// the version.
enum class request { none, help, version };

// Raised when parsing has to end the program: an option error (exit code 2, with its
// message), a request for help or for the version (exit code 0, no message). File-argument
// handlers raise it too, with their own exit code.
struct stop {
  int exit_code = 0;
  std::string message;  // printed on the standard error stream before the usage listing
  request asked = request::none;
};

// Examines args from left to right: an argument starting with "-" is looked up as an option
// key (exact comparison; "-" alone too); "-help" and "--help", when the list has no such
// entry, ask for help, and "--version" for the version; anything else goes to
// `file_argument`. `program` names the program in error messages ("(?)" when empty).
// Raises stop; failures of the handlers propagate.
void parse_args(const option_list& options, const std::string& program,
                const std::vector<std::string>& args,
                const std::function<void(const std::string&)>& file_argument);

// The request for help or for the version that parse_args would stop at, found without
// running any option's action; file arguments go to `file_argument`, which may stop the
// scan as in parse_args. request::none when the arguments hold none, or an error comes
// first.
request find_request(const option_list& options, const std::vector<std::string>& args,
                     const std::function<void(const std::string&)>& file_argument);

// parse_args, printing a stop's message and the usage listing on the standard error stream
// before the stop propagates; a request for help prints the listing on standard output,
// one for the version `version_line`.
void parse(const platform::console& console, const option_list& options, const std::string& program,
           const std::vector<std::string>& args,
           const std::function<void(const std::string&)>& file_argument,
           const std::string& usage_text, const std::string& version_line);

inline constexpr const char* more_prompt = "\n\t\tPress Enter For More Options\n";
// The prompt's two lines and the line the Enter typed after it leaves.
inline constexpr int prompt_rows = 3;

// Writes the listing through `write`. With `page_rows` above 0 the listing pauses between
// pages: a page holds at most page_rows lines of the listing (a line of it, or an entry, is
// never split over two pages), then the prompt is written and `wait` called.
void write_usage(const option_list& options, const std::string& usage_text,
                 const std::function<void(std::string_view)>& write, int page_rows,
                 const std::function<void()>& wait);

// The listing on one of the console's streams. It pages only when standard input, standard
// output and that stream are all the terminal: then a page fills the terminal's height, and
// each pause waits for one line from the console. Never in a pipe, a redirection or CI.
void usage(const platform::console& console, platform::console_stream stream,
           const option_list& options, const std::string& usage_text);

}  // namespace orvan::arg
