// Variables written between percent signs (%name%), set by the installer and substituted
// into texts.
#pragma once

#include <string>
#include <string_view>

namespace orvan::var {

// Binds %name% to value; the name is a pattern, so its special characters keep their
// meaning. Setting a name again replaces its value.
void set_variable(const std::string& name, const std::string& value);
// Replaces every match of every variable's pattern, newest variable first; the value is a
// replacement template.
std::string substitute_variables(std::string_view text);
// The value bound to %name%; not_found when it is unbound.
const std::string& value_of(const std::string& name);
void clear_variables();

}  // namespace orvan::var
