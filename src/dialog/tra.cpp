/*
 * Turns texts into string-table numbers by way of a stack of translation tables, of which only the
 * top one is consulted. A text is followed through its @N references to a strref, which is its own
 * number, or to a literal, which takes the number of an equal string in the game's table, of an
 * equal pending string, or a fresh one. Fresh strings wait in the translations object until
 * add_new_strings appends them, which requires their numbers to continue the end of the table.
 * force_string instead overwrites an existing entry in place.
 */
#include "dialog/tra.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"
#include "dialog/d_parser.hpp"
#include "syntax/parse.hpp"

namespace orvan::tra {

namespace {

// Tables below the top are not searched, so a number bound only further down counts as unbound.
// The pointer leads into the top table and must not be kept past a change to it.
const dlg::text_ref* find_binding(const translations& s, std::int64_t n) {
  if (s.stack.empty()) return nullptr;
  const auto& cur = s.stack.back().current;
  auto it = cur.find(n);
  return it == cur.end() ? nullptr : &it->second;
}

[[noreturn]] void no_translation(orvan::run& r, std::int64_t n) {
  util::log_and_print(r, "ERROR: No translation provided for @%lld\n", static_cast<long long>(n));
  throw failure(util::format("No translation provided for @%lld", static_cast<long long>(n)));
}

// Reports the cycle a chain of references starting at t runs into.
[[noreturn]] void cycle(orvan::run& r, const translations& tr, const dlg::text_ref& t) {
  // Expects a chain already known to loop, so the lookups here find a binding. With @1 bound to
  // @2, @2 to @3 and @3 to @2, the chain becomes 1, 2, 3 and cur stops at the repeated @2, which
  // prints as "@1 -> @2 -> @3 -> @2".
  std::vector<std::int64_t> chain;
  std::unordered_set<std::int64_t> seen;
  const dlg::text_ref* cur = &t;
  while (const auto* ref = std::get_if<dlg::TraRef>(cur)) {
    if (!seen.insert(ref->n).second) break;
    chain.push_back(ref->n);
    cur = find_binding(tr, ref->n);
  }
  std::string path;
  for (std::int64_t n : chain) path += util::format("@%lld -> ", static_cast<long long>(n));
  path += util::format("@%lld", static_cast<long long>(std::get<dlg::TraRef>(*cur).n));
  util::log_and_print(r, "ERROR: translation refers to itself: %s\n", path.c_str());
  throw failure("translation refers to itself: " + path);
}

// The value a text stands for once its translation references are followed: a strref or a
// literal. The result lives in the top table, or is t itself.
const dlg::text_ref& follow(orvan::run& r, const translations& s, const dlg::text_ref& t) {
  const dlg::text_ref* cur = &t;
  // A chain longer than the table has bindings visits one of them twice.
  std::size_t limit = s.stack.empty() ? 0 : s.stack.back().current.size();
  std::size_t steps = 0;
  while (const auto* ref = std::get_if<dlg::TraRef>(cur)) {
    // The extra step keeps a missing number from being reported as a cycle. With two bindings, @1
    // to @2 and @2 to an unbound @3, the third step looks up @3 and fails there; only a fourth
    // step proves a loop.
    if (++steps > limit + 1) cycle(r, s, t);
    const dlg::text_ref* v = find_binding(s, ref->n);
    if (!v) no_translation(r, ref->n);
    cur = v;
  }
  return *cur;
}

// The game's own strings are tried before the pending ones, and a new number is handed out only
// when both searches fail. Asking twice for the same literal therefore gives the same number.
std::int64_t strref_of_literal(translations& s, load::game& g, const tlk::literal_text& lit) {
  orvan::run& r = *g.run;
  // Made once: every literal of a run is timed under them.
  static const std::string find_label = "find local string", add_label = "strings to add";
  int found = -1;
  // The hash covers the male text alone, so literals that differ only in sound or female text
  // share a chain and need the full comparison below.
  const std::uint64_t h = tlk::text_hash(lit.male_text);
  bool existing = stats::time(r, find_label, [&] {
    // A text the index has never seen cannot match; most new strings end here, without
    // the cost of the not-found failure.
    const tlk::text_index& index = load::text_index_of(g);
    if (tlk::newest_under(index, h) < 0) return false;
    try {
      found = tlk::find_existing_string(lit, g.dialog, load::female_table(g), index);
      return true;
    } catch (const not_found&) {
      return false;
    }
  });
  if (existing) return found;
  return stats::time(r, add_label, [&]() -> std::int64_t {
    for (int i = tlk::newest_under(s.added_by_text, h); i >= 0;
         i = s.added_by_text.older[static_cast<std::size_t>(i)])
      if (s.added[static_cast<std::size_t>(i)].first == lit)
        return s.added[static_cast<std::size_t>(i)].second;
    // The index entry is the position the literal is about to take, so it is recorded before the
    // append. With two strings pending and next at 502, the literal gets number 502 and position
    // 2.
    int number = static_cast<int>(s.next++);
    tlk::record(s.added_by_text, lit.male_text, static_cast<int>(s.added.size()));
    s.added.emplace_back(lit, number);
    return number;
  });
}

// Fails unless entry k exists in the table.
void check_entry(orvan::run& r, const char* form, std::int64_t k, const tlk::tlk_table& entries,
                 const std::string& path) {
  if (k >= 0 && static_cast<std::size_t>(k) < entries.size()) return;
  util::log_and_print(r, "ERROR: %s%lld out of range 0 -- %d of [%s]\n", form,
                      static_cast<long long>(k), static_cast<int>(entries.size()), path.c_str());
  throw failure(
      util::format("cannot force string: %s%lld out of range", form, static_cast<long long>(k)));
}

}  // namespace

std::size_t literal_hash::operator()(const tlk::literal_text& l) const noexcept {
  std::hash<std::string> h;
  std::size_t v = h(l.male_text);
  // Multiplying before each xor makes the order of the fields count, so the same strings in
  // swapped fields normally hash differently.
  for (const std::string* f : {&l.male_sound, &l.female_text, &l.female_sound})
    v = v * 1000003u ^ h(*f);
  return v;
}

// ---- the translation stack ----

void note_literal(literal_record& r, const tlk::literal_text& literal) {
  // The set filters repeats while the vector keeps the literals in order of first appearance.
  if (r.seen.insert(literal).second) r.literals.push_back(literal);
}

namespace {

// Adds the bindings to the top table, moving their texts when `take` is set.
template <bool take, typename Bindings>
void load_into_top(translations& s, Bindings& bindings) {
  // Loading with no table on the stack creates the first one, so callers need not push before they
  // load.
  if (s.stack.empty()) s.stack.emplace_back();
  table& top = s.stack.back();
  top.current.reserve(top.current.size() + bindings.size());
  auto text_of = [](auto& b) -> decltype(auto) {
    if constexpr (take)
      return std::move(b.second);
    else
      return static_cast<const dlg::text_ref&>(b.second);
  };
  for (auto& b : bindings) {
    // try_emplace leaves its argument untouched when the number is already bound, which is why the
    // text can still be taken from b a second time below.
    auto [it, inserted] = top.current.try_emplace(b.first, text_of(b));
    if (!inserted) {
      // The old text must be moved out before it is overwritten. Loading @7 as A, B and then C
      // leaves C in force and A, B in hidden, in load order.
      top.hidden.emplace_back(b.first, std::move(it->second));
      it->second = text_of(b);
    }
  }
}

}  // namespace

void load_translations(translations& s, const std::vector<binding>& bindings) {
  load_into_top<false>(s, bindings);
}

// The caller's vector keeps its length, but its texts are moved from afterwards.
void load_translations(translations& s, std::vector<binding>&& bindings) {
  load_into_top<true>(s, bindings);
}

// Hides the bindings of the outer tables until the matching pop_table.
void push_empty_table(translations& s) {
  s.stack.emplace_back();
}

// Later loads change only the copy, so pop_table brings back the earlier bindings as they were,
// hidden ones included.
void push_copy_of_top(translations& s) {
  if (s.stack.empty())
    s.stack.emplace_back();
  else
    s.stack.push_back(s.stack.back());
}

void pop_table(translations& s) {
  if (!s.stack.empty()) s.stack.pop_back();
}

std::size_t stack_depth(const translations& s) {
  return s.stack.size();
}

// Takes a single step: the result may itself be an @N reference. It is a copy, so it outlives
// changes to the table.
std::optional<dlg::text_ref> lookup(const translations& s, std::int64_t n) {
  const dlg::text_ref* v = find_binding(s, n);
  if (!v) return std::nullopt;
  return *v;
}

// ---- resolution ----

dlg::text_ref resolve_string(translations& tr, load::game& g, const dlg::text_ref& t) {
  return dlg::Strref{resolve_strref(tr, g, t)};
}

// May reserve a new number as a side effect; such a number has no entry in the game's table until
// add_new_strings runs.
std::int64_t resolve_strref(translations& tr, load::game& g, const dlg::text_ref& t) {
  const dlg::text_ref& v = follow(*g.run, tr, t);
  if (const auto* s = std::get_if<dlg::Strref>(&v)) return s->n;
  return strref_of_literal(tr, g, std::get<dlg::Literal>(v).text);
}

// Without both tables and a game the text comes back as given, references included.
dlg::text_ref resolve_with(const resolver& with, const dlg::text_ref& t) {
  return with.tables && with.game ? resolve_string(*with.tables, *with.game, t) : t;
}

std::optional<dlg::text_ref> resolve_option(translations& tr, load::game& g,
                                            const std::optional<dlg::text_ref>& t) {
  if (!t) return std::nullopt;
  return resolve_string(tr, g, *t);
}

// The result may be t itself or a text in the top table, so it is valid only as long as both stay
// in place.
const dlg::text_ref& follow_translations(orvan::run& r, const translations& tr,
                                         const dlg::text_ref& t) {
  return follow(r, tr, t);
}

// Reserves no number for a literal, unlike resolve_strref, so it can be used for messages without
// adding strings.
std::string display_text(const translations& tr, const load::game& g, const dlg::text_ref& t) {
  const dlg::text_ref& v = follow(*g.run, tr, t);
  if (const auto* s = std::get_if<dlg::Strref>(&v)) return tlk::display_string(g.dialog, s->n);
  return std::get<dlg::Literal>(v).text.male_text;
}

void force_string(const resolver& with, std::int64_t index, const dlg::text_ref& t) {
  load::game* g = with.game;
  if (!g || !with.tables) throw failure("cannot set strings at this point: no game loaded");
  orvan::run& r = *g->run;
  const dlg::text_ref& v = follow(r, *with.tables, t);
  tlk::tlk_table* female = load::female_table(*g);
  // Every check comes first, so that a refused text changes nothing.
  check_entry(r, "!", index, g->dialog, g->dialog_path);
  if (female) check_entry(r, "!", index, *female, g->dialogf_path);
  const auto* source = std::get_if<dlg::Strref>(&v);
  if (source) {
    check_entry(r, "#", source->n, g->dialog, g->dialog_path);
    if (female) check_entry(r, "#", source->n, *female, g->dialogf_path);
  }
  load::text_index_of(*g);  // the index keeps the text the entry had when it was loaded
  std::size_t i = static_cast<std::size_t>(index);
  load::note_string_change(*g, i);
  g->dialog_modified = true;
  g->dialogf_modified = true;
  if (source) {
    std::size_t m = static_cast<std::size_t>(source->n);
    // A strref source copies the whole entry, whereas a literal replaces just the text and sound
    // of the entry.
    g->dialog[i] = g->dialog[m];
    if (female) (*female)[i] = (*female)[m];
    return;
  }
  const tlk::literal_text& lit = std::get<dlg::Literal>(v).text;
  g->dialog[i].text = lit.male_text;
  g->dialog[i].sound = lit.male_sound;
  if (female) {
    (*female)[i].text = lit.female_text;
    (*female)[i].sound = lit.female_sound;
  }
}

void test_translations(translations& s, platform::out_file& out, load::game& g) {
  if (s.stack.empty()) return;
  const table& top = s.stack.back();
  // Taken before the loop, because resolving can reserve numbers from the end of the table on.
  // With 100 entries, a literal found at 99 is written, while one newly numbered 100 is pending
  // and left out.
  const std::int64_t length = static_cast<std::int64_t>(g.dialog.size());
  // Number order; a number's hidden bindings before the one in force.
  std::vector<std::pair<std::int64_t, const dlg::text_ref*>> all;
  all.reserve(top.current.size() + top.hidden.size());
  for (const binding& b : top.hidden) all.emplace_back(b.first, &b.second);
  for (const auto& [n, value] : top.current) all.emplace_back(n, &value);
  // Hidden bindings were put in first, and a stable sort keeps them ahead of the current one with
  // the same number. These pointers stay valid because resolving does not touch the stack.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [n, value] : all) {
    std::int64_t strref = resolve_strref(s, g, *value);
    if (strref < length)
      platform::write(out, util::format("@%lld is #%lld\n", static_cast<long long>(n),
                                        static_cast<long long>(strref)));
  }
}

// ---- new strings ----

void drop_new_strings(translations& tr, std::size_t count) {
  // count is how many pending strings to keep, usually the size noted earlier.
  if (count >= tr.added.size()) return;
  // Read before the resize discards it. With 500, 501 and 502 pending and a count of 1, next goes
  // back to 501 and only 500 stays.
  tr.next = tr.added[count].second;
  tr.added.resize(count);
  // The index cannot forget single entries; it is rebuilt from the strings kept (a rare
  // path: only a component that fails comes here).
  tlk::clear(tr.added_by_text);
  for (std::size_t i = 0; i < count; ++i)
    tlk::record(tr.added_by_text, tr.added[i].first.male_text, static_cast<int>(i));
}

void add_new_strings(translations& s, load::game& g) {
  orvan::run& r = *g.run;
  if (s.added.empty()) return;
  std::size_t length = g.dialog.size();
  for (std::size_t i = 0; i < s.added.size(); ++i) {
    // A pending string's number must equal the position it will be appended at: with 100 entries
    // they have to run 100, 101 and so on. Otherwise numbers already handed out would point at
    // other strings, so the check covers the whole list before anything is appended.
    if (s.added[i].second == static_cast<std::int64_t>(length + i)) continue;
    util::log_and_print(r,
                        "ERROR: new string #%d cannot be appended to [%s]: it would be entry #%d\n",
                        s.added[i].second, g.dialog_path.c_str(), static_cast<int>(length + i));
    throw failure("new strings do not follow the end of the string table");
  }
  load::add_strings(g, s.added);
  s.added.clear();
  // The index holds positions in the list just emptied, so both are cleared together.
  tlk::clear(s.added_by_text);
  s.next = static_cast<std::int64_t>(g.dialog.size());
}

// ---- translation files ----

int load_tra_file(orvan::run& r, const resolver& with, const std::string& file_name) {
  // A file without content adds nothing and is not parsed or reported.
  if (util::file_size(*r.files, file_name) <= 0) return 0;
  dparse::tra_entries entries =
      syntax::parse_file(r, file_name, "parsing .tra files",
                         [&](syntax::source& src) { return dparse::parse_tra(src, with); });
  // Counted before the entries are moved away; a number bound twice in the file counts twice.
  int count = static_cast<int>(entries.size());
  util::log_or_print(r, "[%s] has %d translation strings\n", file_name.c_str(), count);
  // Without tables the file is still parsed and counted, but its bindings are dropped.
  if (with.tables) load_translations(*with.tables, std::move(entries));
  return count;
}

}  // namespace orvan::tra
