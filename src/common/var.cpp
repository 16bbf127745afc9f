#include "common/var.hpp"

#include <vector>

#include "common/failure.hpp"
#include "common/regexp.hpp"

namespace orvan::var {

namespace {

struct variable {
  std::string key;  // "%" + name + "%"
  regexp::regex pattern;
  std::string value;
};

// Newest first.
std::vector<variable>& variables() {
  static std::vector<variable> v;
  return v;
}

}  // namespace

void set_variable(const std::string& name, const std::string& value) {
  std::string key = "%" + name + "%";
  auto& vars = variables();
  for (auto it = vars.begin(); it != vars.end(); ++it)
    if (it->key == key) {
      vars.erase(it);
      break;
    }
  vars.insert(vars.begin(), variable{key, regexp::compile(key), value});
}

std::string substitute_variables(std::string_view text) {
  std::string s(text);
  // A cheap test first: texts without a percent sign cannot hold a variable.
  if (s.find('%') == std::string::npos) return s;
  for (const auto& v : variables()) s = regexp::replace_all(v.pattern, v.value, s);
  return s;
}

const std::string& value_of(const std::string& name) {
  std::string key = "%" + name + "%";
  for (const auto& v : variables())
    if (v.key == key) return v.value;
  throw not_found();
}

void clear_variables() {
  variables().clear();
}

}  // namespace orvan::var
