// The failure kinds of the program: a failure carrying a message text, one whose ERROR line
// has already been printed, and the not-found condition that lookups raise and callers
// catch to fall back.
#pragma once

#include <stdexcept>
#include <string>

namespace orvan {

struct failure : std::runtime_error {
  explicit failure(const std::string& text) : std::runtime_error(text) {}
};

// A failure whose ERROR line, naming what stopped, has been printed where it happened.
// Handlers further out print nothing more about it and let it go on.
struct reported_failure : failure {
  using failure::failure;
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

inline bool is_reported(const std::exception& e) {
  return dynamic_cast<const reported_failure*>(&e) != nullptr;
}

}  // namespace orvan
