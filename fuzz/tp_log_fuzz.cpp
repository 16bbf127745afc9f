// The install log: its lines read, taken as the installed components and written back as
// the log's text, which reads again as the same components (names holding both quoting
// characters, the tilde and the double quote, aside).
#include <cstdlib>

#include "fuzz_support.hpp"
#include "installer/tp_log.hpp"
#include "installer/tp_parser.hpp"
#include "syntax/source.hpp"

namespace {

std::vector<orvan::tp::log_line> read_log(std::string text) {
  orvan::syntax::source src =
      orvan::syntax::make_source(orvan::fuzz::quiet_run(), "Orvan.log", std::move(text));
  return orvan::tp::parse_log(src);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  std::vector<tp::log_line> lines;
  try {
    lines = read_log(std::string(fuzz::bytes_of(data, size)));
  } catch (const failure&) {
    return 0;
  }
  for (const tp::log_line& l : lines)
    if (l.tp2_name.find('~') != std::string::npos && l.tp2_name.find('"') != std::string::npos)
      return 0;
  tp::install_log log = tp::log_of_lines(lines);
  std::vector<tp::log_line> again;
  try {
    again = read_log(tp::install_log_text(fuzz::quiet_run(), log));
  } catch (const failure&) {
    std::abort();
  }
  if (again.size() != lines.size()) std::abort();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (again[i].tp2_name != lines[i].tp2_name || again[i].language != lines[i].language ||
        again[i].component != lines[i].component)
      std::abort();
  return 0;
}
