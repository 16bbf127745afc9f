#include "syntax/parse.hpp"

#include "common/failure.hpp"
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
    // A lexer or parser error has printed its report where it happened; any other failure
    // (and an error that was only reported as a warning) is reported here, at the position
    // the parse reached.
    const auto* syntax = dynamic_cast<const syntax_error*>(&e);
    if (!is_reported(e) && (!syntax || syntax->warned_only)) report(src, "", describe(e));
    util::report_and_rethrow(r, "parsing [" + name + "]", e);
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
