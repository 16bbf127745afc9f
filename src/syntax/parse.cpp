#include "syntax/parse.hpp"

#include "common/stats.hpp"
#include "common/util.hpp"

namespace orvan::syntax {

void parse_text_with(const std::string& name, std::string text, const std::string& label,
                     const std::function<void(source&)>& run) {
  source src = make_source(name, std::move(text));
  try {
    stats::time(label, [&] { run(src); });
  } catch (const std::exception& e) {
    std::string description = e.what();
    report(src, "", description);
    util::log_and_print("ERROR: parsing [%s]: %s\n", name.c_str(), description.c_str());
    throw;
  }
  util::log_or_print("[%s] parsed\n", name.c_str());
}

void parse_file_with(const std::string& name, const std::string& label,
                     const std::function<void(source&)>& run) {
  std::string text = util::load_file(name);
  parse_text_with(name, std::move(text), label, run);
}

}  // namespace orvan::syntax
