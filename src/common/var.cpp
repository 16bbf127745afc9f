/*
 * Keeps a newest-first list of percent-delimited keys with compiled patterns; substitution runs
 * those patterns over a text in list order.
 */
#include "common/var.hpp"

#include <vector>

#include "common/failure.hpp"
#include "common/regexp.hpp"

namespace orvan::var {

void set_variable(variables& all, const std::string& name, const std::string& value) {
  std::string key = "%" + name + "%";
  auto& vars = all.list;
  // Insertion happens only after this removal, so keys stay unique and one match is enough.
  for (auto it = vars.begin(); it != vars.end(); ++it)
    if (it->key == key) {
      vars.erase(it);
      break;
    }
  vars.insert(vars.begin(), variable{key, regexp::compile(key), value});
}

std::string substitute_variables(const variables& vars, std::string_view text) {
  std::string s(text);
  // A cheap test first: texts without a percent sign cannot hold a variable.
  if (s.find('%') == std::string::npos) return s;
  // Each pass rescans the previous result: if A is set before B and B's value is %A%, "%B%"
  // becomes A's value; set in the opposite order, %A% stays.
  for (const auto& v : vars.list) s = regexp::replace_all(v.pattern, v.value, s);
  return s;
}

const std::string& value_of(const variables& vars, const std::string& name) {
  std::string key = "%" + name + "%";
  // Keys are compared literally here, not matched as patterns.
  for (const auto& v : vars.list)
    if (v.key == key) return v.value;
  throw not_found();
}

}  // namespace orvan::var
