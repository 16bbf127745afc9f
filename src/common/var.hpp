// Variables written between percent signs (%name%), set by the installer and substituted
// into texts. The run keeps one set and hands it to whatever substitutes:
//
//   var::variables vars;
//   var::set_variable(vars, "MOD_FOLDER", "mymod");
//   std::string t = var::substitute_variables(vars, "%MOD_FOLDER%/x.d");
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.hpp"

namespace orvan::var {

struct variable {
  std::string key;    // "%" + name + "%"
  std::string value;  // a replacement template
};

struct variables {
  std::vector<variable> list;  // newest first
};

// The longest text substitution may make: that of the largest file the program reads.
inline constexpr std::size_t max_substituted_size = static_cast<std::size_t>(util::max_file_size);

// Binds %name% to value. The name is matched literally, whatever characters it holds; the
// value is a replacement template ("\\" one backslash, "\0" the %name% it replaces).
// Setting a name again replaces its value.
void set_variable(variables& vars, const std::string& name, const std::string& value);
// Replaces every %name% of every variable, newest variable first. A text that would grow
// past max_substituted_size fails with "replacing [%name%] would make a text longer than %zu
// bytes".
std::string substitute_variables(const variables& vars, std::string_view text);
// The value bound to %name%; not_found when it is unbound.
const std::string& value_of(const variables& vars, const std::string& name);

}  // namespace orvan::var
