// Translations and string references: the stack of translation tables (number -> text),
// the resolution of every text form to a strref (reusing an equal string-table entry or
// reserving a new one), forced strrefs (!N), the translation test, and the list of new
// strings handed to the game's string tables at the end of a run.
//
// The run keeps one `tra::translations` (tables and new strings) and hands it, with the
// game, to whatever parses or resolves texts:
//   tra::translations tr;                      // one empty table
//   tra::load_translations(tr, bindings);
//   std::int64_t n = tra::resolve_strref(tr, game, text);
//   tra::resolver r{&tr, &game};               // parsers resolve @N at once with it
//   dlg::text_ref t = dparse::parse_text(p, r);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/run.hpp"
#include "dialog/text_ref.hpp"
#include "game/load.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"

namespace orvan::tra {

using binding = std::pair<std::int64_t, dlg::text_ref>;

// Hash of all four fields of a literal.
struct literal_hash {
  std::size_t operator()(const tlk::literal_text& l) const noexcept;
};

// A translation table: the binding in force for each number, and the bindings it hid, in
// the order they were hidden.
struct table {
  std::unordered_map<std::int64_t, dlg::text_ref> current;
  std::vector<binding> hidden;
};

// The translation stack and the new strings of a run.
struct translations {
  std::vector<table> stack = std::vector<table>(1);
  // The number the next new string gets: the male table's length after loading the game.
  std::int64_t next = 0;
  std::vector<std::pair<tlk::literal_text, int>> added;  // in number order
  tlk::text_index added_by_text;  // the positions in `added` under their male texts
};

// Every literal a parser builds, once each, in the order of first appearance.
struct literal_record {
  std::vector<tlk::literal_text> literals;
  std::unordered_set<tlk::literal_text, literal_hash> seen;
};
void note_literal(literal_record& r, const tlk::literal_text& literal);

// What the text rule of the parsers resolves against. With tables and a game, @N is
// resolved at once and !N text can overwrite entries; without, @N stays a reference and !N
// fails. With a record, every literal is noted in it.
// With `as_written`, texts are kept as they are written: @N stays a reference, and !N text
// forces nothing and stands for #N (for reading a file only for its literals or numbers).
struct resolver {
  translations* tables = nullptr;
  load::game* game = nullptr;
  literal_record* literals = nullptr;
  bool as_written = false;
};

// ---- the translation stack ----

// Adds the bindings to the top table in list order; a number bound again hides its older
// binding, so the last definition wins.
void load_translations(translations& tr, const std::vector<binding>& bindings);
void load_translations(translations& tr, std::vector<binding>&& bindings);
void push_empty_table(translations& tr);
// Pushes a copy of the top table (an empty table when the stack is empty).
void push_copy_of_top(translations& tr);
void pop_table(translations& tr);
std::size_t stack_depth(const translations& tr);
// The value of @n in the top table; nullopt when n is not bound.
std::optional<dlg::text_ref> lookup(const translations& tr, std::int64_t n);

// ---- resolution ----

// The strref of a text: #N unchanged; a literal reuses an equal string-table entry or a new
// string of this run, or reserves the next new number; @N is looked up and resolved in
// turn. An unbound @N reports "ERROR: No translation provided for @%d" and fails; a chain of
// translations that leads back to itself is reported and fails.
dlg::text_ref resolve_string(translations& tr, load::game& g, const dlg::text_ref& t);
std::int64_t resolve_strref(translations& tr, load::game& g, const dlg::text_ref& t);
// resolve_string when the resolver has tables and a game, else t unchanged.
dlg::text_ref resolve_with(const resolver& r, const dlg::text_ref& t);
std::optional<dlg::text_ref> resolve_option(translations& tr, load::game& g,
                                            const std::optional<dlg::text_ref>& t);
// The value a text stands for once its translation references are followed: a strref or a
// literal. Unbound and circular references are reported and fail as above.
const dlg::text_ref& follow_translations(orvan::run& r, const translations& tr,
                                         const dlg::text_ref& t);
// The text shown in messages: an entry's display form, a literal's male text.
std::string display_text(const translations& tr, const load::game& g, const dlg::text_ref& t);
// The !index form: overwrites entry `index` of the resolver's game's string tables with the
// text. Fails when the resolver has no game or when an entry lies outside its table.
void force_string(const resolver& r, std::int64_t index, const dlg::text_ref& t);

// Writes "@%d is #%d" for every binding of the top table (hidden ones included) whose text
// resolves to an entry that the male string table already held.
void test_translations(translations& tr, platform::out_file& out, load::game& g);

// ---- new strings ----

// Forgets the new strings after the first `count` and hands their numbers out again (the
// installer's rollback of a component that failed).
void drop_new_strings(translations& tr, std::size_t count);
// Appends the new strings of the run to the game's string tables and empties the list. The
// numbers handed out must follow the table's current end; otherwise nothing is appended and
// the call fails.
void add_new_strings(translations& tr, load::game& g);

// ---- translation files ----

// Parses a TRA file (its texts resolved with r) and loads its translations into the top
// table of r's tables; returns how many it held. A file of size 0, or one that cannot be
// examined, is ignored (0).
int load_tra_file(orvan::run& r, const resolver& with, const std::string& file_name);

}  // namespace orvan::tra
