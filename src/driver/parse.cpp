/*
 * Runs a parser over a text or file inside its own parsing context, and restores the context stack
 * to its earlier depth whether the parser returns or throws.
 */
#include "driver/parse.hpp"

#include "common/stats.hpp"

namespace orvan::driver {

namespace {

void run_parser(const std::string& name, const buffer_ptr& buffer, std::size_t depth,
                const std::string& label, const std::function<void(const buffer_ptr&)>& run) {
  try {
    stats::time(label, [&] { run(buffer); });
  } catch (const std::exception& e) {
    std::string description = e.what();
    // Contexts a failing parser pushed for embedded texts are dropped first, so the report
    // names this file.
    while (util::context_depth() > depth) util::pop_context();
    // Reporting may itself throw; that exception is swallowed so that the context is still popped
    // and the original error is the one rethrown.
    try {
      util::report_parse_error("", description);
    } catch (const std::exception&) {
    }
    util::pop_context();
    util::log_and_print("ERROR: parsing [%s]: %s\n", name.c_str(), description.c_str());
    throw;
  }
  while (util::context_depth() >= depth) util::pop_context();
  util::log_or_print("[%s] parsed\n", name.c_str());
}

}  // namespace

void parse_text_with(const std::string& name, std::string text, const std::string& label,
                     const std::function<void(const buffer_ptr&)>& run) {
  // Taken before the buffer pushes its context. With 2 contexts open, depth is 3: a failure first
  // trims the stack to 3 to report this file, and both outcomes end at 2.
  std::size_t depth = util::context_depth() + 1;
  buffer_ptr buffer = util::lex_init_from_string(name, std::move(text));
  run_parser(name, buffer, depth, label, run);
}

void parse_file_with(const std::string& name, const std::string& label,
                     const std::function<void(const buffer_ptr&)>& run) {
  std::string text = util::load_file(name);
  parse_text_with(name, std::move(text), label, run);
}

}  // namespace orvan::driver
