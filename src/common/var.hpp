// Variables written between percent signs (%name%), set by the installer and substituted
// into texts. The run keeps one set and hands it to whatever substitutes:
//
//   var::variables vars;
//   var::set_variable(vars, "MOD_FOLDER", "mymod");
//   std::string t = var::substitute_variables(vars, "%MOD_FOLDER%/x.d");
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/regexp.hpp"

namespace orvan::var {

struct variable {
  std::string key;  // "%" + name + "%"
  regexp::regex pattern;
  std::string value;
};

struct variables {
  std::vector<variable> list;  // newest first
};

// Binds %name% to value; the name is a pattern, so its special characters keep their
// meaning. Setting a name again replaces its value.
void set_variable(variables& vars, const std::string& name, const std::string& value);
// Replaces every match of every variable's pattern, newest variable first; the value is a
// replacement template.
std::string substitute_variables(const variables& vars, std::string_view text);
// The value bound to %name%; not_found when it is unbound.
const std::string& value_of(const variables& vars, const std::string& name);

}  // namespace orvan::var
