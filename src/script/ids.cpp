/*
 * Loads IDS tables on demand and answers lookups from symbol to value and from value to symbol.
 * Lookups that take the game context go through get_ids_table, which parses a resource, indexes it
 * with make_table and keeps it in the game's cache. Symbols are tried as written first and then
 * upper-cased, with a warning in the second case. Results given as references or pointers lead
 * into the cached tables, so a table must not be changed or dropped while they are in use.
 */
#include "script/ids.hpp"

#include <string>

#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "script/ids_parser.hpp"
#include "syntax/parse.hpp"

namespace orvan::ids {

namespace {

constexpr std::size_t initial_capacity = 511;

std::unordered_map<std::string, ids_table>& cache(load::game& g) {
  if (!g.ids_tables) g.ids_tables = std::make_shared<ids_cache>();
  return g.ids_tables->tables;
}

// The case warning goes through the common report so that it names the file and line
// being compiled; outside any parse it is printed as a plain warning.
void warn_case(orvan::run& r, std::string_view symbol, const std::string& name, bool with_newline,
               const syntax::source* at) {
  std::string message = case_warning(symbol, name, with_newline);
  if (!at) {
    // The message already ends its line when with_newline is set, so a line end is added only
    // otherwise and the plain warning gets exactly one.
    util::log_and_print(r, "WARNING: %s%s", message.c_str(), with_newline ? "" : "\n");
    return;
  }
  syntax::report(*at, "PARSE", message);
}

}  // namespace

std::string case_warning(std::string_view symbol, const std::string& name, bool with_newline) {
  return util::format("[%.*s] should be [%s] (note case)%s", static_cast<int>(symbol.size()),
                      symbol.data(), name.c_str(), with_newline ? "\n" : "");
}

namespace {

const ids_entry& entry_with_case_fallback(orvan::run& r, const ids_table& t,
                                          std::string_view symbol, bool newline_in_warning,
                                          const syntax::source* at) {
  name_match m = find_by_name(t, symbol);
  if (!m.entry) throw not_found();
  if (m.case_folded) warn_case(r, symbol, m.entry->name, newline_in_warning, at);
  return *m.entry;
}

}  // namespace

name_match find_by_name(const ids_table& t, std::string_view symbol) {
  auto exact = t.by_name.find(symbol);
  if (exact != t.by_name.end()) return {&t.entries[exact->second], false};
  // Reached only when the exact spelling is absent, so a symbol that matches exactly does not warn
  // even if another entry differs from it only in case.
  auto folded = t.by_upper_name.find(util::upper(symbol));
  if (folded == t.by_upper_name.end()) return {};
  return {&t.entries[folded->second], true};
}

const char* param_type_name(param_kind kind) {
  switch (kind) {
    case param_kind::object:
      return "object";
    case param_kind::action:
      return "action";
    case param_kind::point:
      return "point";
    case param_kind::string:
      return "string";
    case param_kind::integer:
      return "integer";
  }
  return "integer";
}

ids_table make_table(std::vector<ids_entry> entries) {
  ids_table t;
  // The maps store positions in this vector rather than pointers, so they stay right when the
  // finished table is moved into the cache.
  t.entries = std::move(entries);
  t.by_value.reserve(initial_capacity);
  t.by_name.reserve(initial_capacity);
  t.by_upper_name.reserve(initial_capacity);
  for (std::size_t i = 0; i < t.entries.size(); ++i) {
    const ids_entry& e = t.entries[i];
    // Every position is kept by value, while in the name maps a later duplicate overwrites an
    // earlier one. With the entries 1 A, 1 B, 2 A, value 1 maps to positions 0 and 1, and name A
    // to position 2.
    t.by_value[e.value].push_back(i);
    t.by_name[e.name] = i;
    t.by_upper_name[util::upper(e.name)] = i;
  }
  return t;
}

const ids_table& get_ids_table(load::game& g, std::string_view name) {
  orvan::run& r = *g.run;
  std::string key(name);
  auto& tables = cache(g);
  auto it = tables.find(key);
  if (it != tables.end()) return it->second;
  load::resource res = load::load_resource(g, true, name, "IDS");
  std::size_t first_line_end = res.bytes.find('\n');
  if (first_line_end == std::string::npos) {
    // The not-found condition carries no text: the warning says which table it was.
    util::log_and_print(r, "WARNING: [%s.IDS] has no line feed: it holds no table\n", key.c_str());
    throw not_found();
  }
  // The line feed that ends the ignored line stays, so lines count from the file's start.
  std::string rest = std::move(res.bytes);
  rest.erase(0, first_line_end);
  std::vector<ids_entry> entries =
      syntax::parse_string(r, key + ".IDS", std::move(rest), "parsing .ids files", parse_ids);
  // Elements of an unordered_map stay in place when others are added, so references handed out
  // earlier survive later loads.
  return tables.emplace(key, make_table(std::move(entries))).first->second;
}

std::vector<const ids_entry*> ids_entries_of_value(load::game& g, std::string_view name,
                                                   std::int32_t value) {
  const ids_table& t = get_ids_table(g, name);
  std::vector<const ids_entry*> result;
  auto it = t.by_value.find(value);
  if (it == t.by_value.end()) return result;
  result.reserve(it->second.size());
  for (auto i = it->second.rbegin(); i != it->second.rend(); ++i) result.push_back(&t.entries[*i]);
  return result;
}

const ids_entry& ids_entry_of_name(load::game& g, std::string_view name, std::string_view symbol,
                                   const syntax::source* at) {
  // The table name is passed on unchanged here, whereas ids_value_of_name and ids_name_of_value
  // upper-case it, so a lower-case name given here gets a cache entry of its own.
  return entry_with_case_fallback(*g.run, get_ids_table(g, name), symbol, true, at);
}

std::int32_t ids_value_of_name(load::game& g, std::string_view name, std::string_view symbol,
                               const syntax::source* at) {
  return entry_with_case_fallback(*g.run, get_ids_table(g, util::upper(name)), symbol, false, at)
      .value;
}

std::string ids_name_of_value(load::game& g, std::string_view name, std::int32_t value) {
  const ids_table& t = get_ids_table(g, util::upper(name));
  auto it = t.by_value.find(value);
  if (it == t.by_value.end()) return util::format("%ld", static_cast<long>(value));
  // A value is in the map only once a position has been pushed for it, so the list is not empty
  // and back() is the last such entry in the file.
  return t.entries[it->second.back()].name;
}

}  // namespace orvan::ids
