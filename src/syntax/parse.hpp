// The parse routine every parser of the program runs under: a source for the name and
// text, the parser timed under a label, "[%s] parsed" on success. On failure the error is
// reported once: a lexer or parser error has printed its report where it happened, any
// other failure gets the common report at the source's position; then one line
// "ERROR: parsing [%s]: %s" names what stopped, and the failure goes on as reported.
//
//   auto entries = syntax::parse_file(r, "x.tra", "parsing .tra files",
//                                     [&](syntax::source& src) { return parse_tra(src, res); });
//   auto script =
//       syntax::parse_string(r, "X.BCS", text, "parsing .bcs files", bcs::parse_bcs_source);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "syntax/source.hpp"

namespace orvan::syntax {

// Runs `parser` over a source holding `text`, named `name` in reports.
void parse_text_with(orvan::run& r, const std::string& name, std::string text,
                     const std::string& label, const std::function<void(source&)>& parser);
// The same over the contents of a file.
void parse_file_with(orvan::run& r, const std::string& name, const std::string& label,
                     const std::function<void(source&)>& parser);

// parser: source& -> T
template <typename Parser>
auto parse_file(orvan::run& r, const std::string& name, const std::string& label, Parser&& parser) {
  using T = std::invoke_result_t<Parser, source&>;
  std::optional<T> result;
  parse_file_with(r, name, label, [&](source& s) { result.emplace(parser(s)); });
  return std::move(*result);
}

template <typename Parser>
auto parse_string(orvan::run& r, const std::string& name, std::string text,
                  const std::string& label, Parser&& parser) {
  using T = std::invoke_result_t<Parser, source&>;
  std::optional<T> result;
  parse_text_with(r, name, std::move(text), label, [&](source& s) { result.emplace(parser(s)); });
  return std::move(*result);
}

}  // namespace orvan::syntax
