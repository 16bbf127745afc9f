// Translations and string references: the stack of translation tables (number -> text),
// the resolution of every text form to a strref (reusing an equal string-table entry or
// reserving a new one), forced strrefs (!N), the translation test, and the list of new
// strings handed to the game's string tables at the end of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/text_ref.hpp"
#include "game/load.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"

namespace orvan::tra {

using binding = std::pair<std::int64_t, dlg::text_ref>;

// ---- the translation stack ----

// Adds the bindings to the top table in list order; a number bound again hides its older
// binding, so the last definition wins.
void load_translations(const std::vector<binding>& bindings);
void push_empty_table();
// Pushes a copy of the top table (an empty table when the stack is empty).
void push_copy_of_top();
void pop_table();
std::size_t stack_depth();
// The value of @n in the top table; nullopt when n is not bound.
std::optional<dlg::text_ref> lookup(std::int64_t n);

// ---- the game that references are resolved against while parsing ----

void set_translation_game(load::game* g);
load::game* translation_game();

// ---- resolution ----

// The strref of a text: #N unchanged; a literal reuses an equal string-table entry or a new
// string of this run, or reserves the next new number; @N is looked up and resolved in
// turn. An unbound @N reports "ERROR: No translation provided for @%d" and fails; a chain of
// translations that leads back to itself is reported and fails.
dlg::text_ref resolve_string(load::game& g, const dlg::text_ref& t);
std::int64_t resolve_strref(load::game& g, const dlg::text_ref& t);
// resolve_string with the translation game when one is set, else t unchanged.
dlg::text_ref resolve_if_current(const dlg::text_ref& t);
std::optional<dlg::text_ref> resolve_option(load::game& g, const std::optional<dlg::text_ref>& t);
// The value a text stands for once its translation references are followed: a strref or a
// literal. Unbound and circular references are reported and fail as above.
const dlg::text_ref& follow_translations(const dlg::text_ref& t);
// The text shown in messages: an entry's display form, a literal's male text.
std::string display_text(const load::game& g, const dlg::text_ref& t);
// The !index form: overwrites entry `index` of the translation game's string tables with the
// text. Fails when no game is set or when an entry lies outside its table.
void force_string(std::int64_t index, const dlg::text_ref& t);

// Writes "@%d is #%d" for every binding of the top table (hidden ones included) whose text
// resolves to an entry that the male string table already held.
void test_translations(platform::out_file& out, load::game& g);

// ---- new strings ----

// The first number handed to a new string: the male table's length after loading the game.
void set_next_strref(std::int64_t n);
std::int64_t next_strref();
// The new strings of the run, in the order of their numbers.
const std::vector<std::pair<tlk::literal_text, int>>& new_strings();
// Appends the new strings of the run to the game's string tables and empties the list. The
// numbers handed out must follow the table's current end; otherwise nothing is appended and
// the call fails.
void add_new_strings(load::game& g);

// Back to the start-up state: one empty table, no game, no new strings, counter 0.
void reset();

// ---- translation files ----

// Parses a TRA file and loads its translations into the top table; returns how many it
// held. A file of size 0, or one that cannot be examined, is ignored (0).
int load_tra_file(const std::string& file_name);

// Hash of all four fields of a literal.
struct literal_hash {
  std::size_t operator()(const tlk::literal_text& l) const noexcept;
};

}  // namespace orvan::tra
