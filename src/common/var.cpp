/*
 * Keeps one entry per %name% with the newest in front, an order that decides which variables
 * inside other values get expanded.
 */
#include "common/var.hpp"

#include "common/failure.hpp"
#include "common/regexp.hpp"

namespace orvan::var {

void set_variable(variables& all, const std::string& name, const std::string& value) {
  std::string key = "%" + name + "%";
  auto& vars = all.list;
  for (auto it = vars.begin(); it != vars.end(); ++it)
    if (it->key == key) {
      // Erasing invalidates the iterator, so the loop must stop here.
      vars.erase(it);
      break;
    }
  vars.insert(vars.begin(), variable{std::move(key), value});
}

std::string substitute_variables(const variables& vars, std::string_view text) {
  std::string s(text);
  for (const auto& v : vars.list) {
    // Only a text with a percent sign can hold a variable, and values seldom bring one.
    if (s.find('%') == std::string::npos) break;
    if (s.find(v.key) == std::string::npos) continue;
    // Works on the text left by newer variables: with B=x set before A=%B%, "%A%" becomes "x"; set
    // after A, "%B%" stays.
    s = regexp::replace_literal(s, v.key, v.value, max_substituted_size);
  }
  return s;
}

const std::string& value_of(const variables& vars, const std::string& name) {
  std::string key = "%" + name + "%";
  // The reference points into the list, so a later set_variable can invalidate it.
  for (const auto& v : vars.list)
    if (v.key == key) return v.value;
  throw not_found();
}

}  // namespace orvan::var
