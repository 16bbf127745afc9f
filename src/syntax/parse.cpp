#include "syntax/parse.hpp"

#include "common/files.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "platform/platform.hpp"

namespace orvan::syntax {

void parse_text_with(orvan::run& r, const std::string& name, std::string text,
                     const std::string& label, const std::function<void(source&)>& parser) {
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
  // Sources are read in text mode, as they are written: on Windows a CR LF line end is one
  // LF, so that a text spanning lines reads back as it was written.
  std::string text = platform::text_mode_read(util::load_file(r, name));
  parse_text_with(r, name, std::move(text), label, parser);
}

}  // namespace orvan::syntax
