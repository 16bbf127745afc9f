// IDS tables: the game's text resources that name the numbers of compiled scripts (ACTION,
// TRIGGER, OBJECT, EA, ...). Tables are read through the game context on first use and
// kept in it (g.ids_tables) for the rest of the run; lookups go by value or by name.
//
//   std::int32_t v = ids::ids_value_of_name(g, "EA", "ENEMY", &src);  // warns at src's token
//   std::string n = ids::ids_name_of_value(g, "EA", 255);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text.hpp"
#include "game/load.hpp"
#include "syntax/source.hpp"

namespace orvan::ids {

// In this order; the display names are "object", "action", "point", "string", "integer".
enum class param_kind { object, action, point, string, integer };

struct ids_param {
  param_kind param_type = param_kind::integer;
  std::string param_name;
  std::string param_ids;  // the IDS table naming the values; empty when none
  bool operator==(const ids_param&) const = default;
};

struct ids_entry {
  std::int32_t value = 0;
  std::string name;
  std::vector<ids_param> params;
  bool operator==(const ids_entry&) const = default;
};

// Names to entries, searched with a view, without a copy of the symbol.
using name_map = util::string_map<std::size_t>;

struct ids_table {
  std::vector<ids_entry> entries;  // in file order
  // value -> positions in `entries`, in file order (lookups return them last first)
  std::unordered_map<std::int32_t, std::vector<std::size_t>> by_value;
  name_map by_name;        // the last in the file wins
  name_map by_upper_name;  // the same, names upper-cased
};

// The tables a game has read so far, keyed by the name exactly as given.
struct ids_cache {
  std::unordered_map<std::string, ids_table> tables;
};

const char* param_type_name(param_kind kind);

// Builds the three maps over entries given in file order.
ids_table make_table(std::vector<ids_entry> entries);

// The table from the game's cache, or read on first use: the resource NAME.IDS through
// load_resource with the search path (override first, deciphered), everything before its
// first line feed dropped, the rest parsed ("[NAME.IDS] parsed"). The cache is keyed by
// the name exactly as given. A resource without a line feed warns "[NAME.IDS] has no line
// feed: it holds no table" and raises not_found; lexical and syntax errors are reported and
// fail the load, caching nothing.
const ids_table& get_ids_table(load::game& g, std::string_view name);

// The entry of that name in a loaded table; otherwise the one whose upper-cased name
// matches, with case_folded set (callers warn "[%s] should be [%s] (note case)"); entry is
// nullptr when neither is there.
struct name_match {
  const ids_entry* entry = nullptr;
  bool case_folded = false;
};
name_match find_by_name(const ids_table& t, std::string_view symbol);
// The warning about a symbol found under another letter case: "[%s] should be [%s] (note
// case)", with a line end when asked for.
std::string case_warning(std::string_view symbol, const std::string& name, bool with_newline);

// All entries with the value, the last in the file first; empty when none.
std::vector<const ids_entry*> ids_entries_of_value(load::game& g, std::string_view name,
                                                   std::int32_t value);
// The entry of that name; otherwise the one whose upper-cased name matches, after the
// warning "[%s] should be [%s] (note case)\n"; otherwise not_found. The warning is the
// common report at the last token of `at` when one is given (the text being compiled),
// else a plain "WARNING: " line.
const ids_entry& ids_entry_of_name(load::game& g, std::string_view name, std::string_view symbol,
                                   const syntax::source* at = nullptr);
// The value of the symbol in the table (the IDS name upper-cased first), with the same case
// fallback; not_found when absent.
std::int32_t ids_value_of_name(load::game& g, std::string_view name, std::string_view symbol,
                               const syntax::source* at = nullptr);
// The name of the last entry with the value (the IDS name upper-cased first), or the value
// in decimal when there is none.
std::string ids_name_of_value(load::game& g, std::string_view name, std::int32_t value);

}  // namespace orvan::ids
