/*
 * Runs a parser callback over a fresh source, timed and with its outcome logged; the file variant
 * loads the text and then takes the same path.
 */
#include "syntax/parse.hpp"

#include "common/files.hpp"
#include "common/output.hpp"
#include "common/run.hpp"

namespace orvan::syntax {

void parse_text_with(orvan::run& r, const std::string& name, std::string text,
                     const std::string& label, const std::function<void(source&)>& parser) {
  // The source dies with this call, so a parser's result must not keep token text views into it.
  source src = make_source(r, name, std::move(text));
  try {
    stats::time(r, label, [&] { parser(src); });
  } catch (const std::exception& e) {
    std::string description = e.what();
    report(src, "", description);
    util::log_and_print(r, "ERROR: parsing [%s]: %s\n", name.c_str(), description.c_str());
    throw;
  }
  util::log_or_print(r, "[%s] parsed\n", name.c_str());
}

void parse_file_with(orvan::run& r, const std::string& name, const std::string& label,
                     const std::function<void(source&)>& parser) {
  // Loading happens outside the try block, so a failed load gets no parse report.
  std::string text = util::load_file(r, name);
  parse_text_with(r, name, std::move(text), label, parser);
}

}  // namespace orvan::syntax
