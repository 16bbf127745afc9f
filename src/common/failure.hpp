// The two failure kinds of the program: a failure carrying a message text, and the
// not-found condition that lookups raise and callers catch to fall back.
#pragma once

#include <stdexcept>
#include <string>

namespace orvan {

struct failure : std::runtime_error {
  explicit failure(const std::string& text) : std::runtime_error(text) {}
};

// Raised by lookups (KEY, type table, string reuse, IDS tables, variables) when nothing
// was found. It carries no message of its own.
struct not_found : std::exception {
  const char* what() const noexcept override { return "Not_found"; }
};

// The text shown for any exception that reaches a reporting point.
inline std::string describe(const std::exception& e) {
  return e.what();
}

}  // namespace orvan
