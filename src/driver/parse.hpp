// The parse routine every parser of the program runs under: a lexer buffer and a parsing
// context for the name, the parser timed under a label, "[%s] parsed" on success, and on
// failure the common error report and "ERROR: parsing [%s]: %s".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/util.hpp"

namespace orvan::driver {

using buffer_ptr = std::shared_ptr<util::lex_buffer>;

// Runs `run` over a buffer holding `text`, named `name` in reports.
void parse_text_with(const std::string& name, std::string text, const std::string& label,
                     const std::function<void(const buffer_ptr&)>& run);
// The same over the contents of a file.
void parse_file_with(const std::string& name, const std::string& label,
                     const std::function<void(const buffer_ptr&)>& run);

// parser: buffer_ptr -> T
template <typename Parser>
auto parse_file(const std::string& name, const std::string& label, Parser&& parser) {
  using T = std::invoke_result_t<Parser, const buffer_ptr&>;
  std::optional<T> result;
  parse_file_with(name, label, [&](const buffer_ptr& b) { result.emplace(parser(b)); });
  return std::move(*result);
}

template <typename Parser>
auto parse_string(const std::string& name, std::string text, const std::string& label,
                  Parser&& parser) {
  using T = std::invoke_result_t<Parser, const buffer_ptr&>;
  std::optional<T> result;
  parse_text_with(name, std::move(text), label,
                  [&](const buffer_ptr& b) { result.emplace(parser(b)); });
  return std::move(*result);
}

}  // namespace orvan::driver
