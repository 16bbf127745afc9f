#include "dialog/dlg.hpp"

#include <map>
#include <unordered_map>
#include <utility>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"
#include "common/var.hpp"

namespace orvan::dlg {

// ---- the origin index ----

namespace {

// The name upper-cased, copied only when it has letters to shift.
std::string_view upper_view(std::string_view name, std::string& storage) {
  // The result views either `name` or `storage`, so both must outlive its use.
  for (char c : name)
    if (util::upper_char(c) != c) return storage = util::upper(name);
  return name;
}

}  // namespace

// An id is the position in `targets`, so `targets` and `ids` must grow together and entries must
// never move. The name has to be upper-cased already: the lookup is exact, and another spelling
// would get an id of its own.
std::uint32_t origin_index::intern(std::string_view upper_name) {
  auto it = ids.find(upper_name);
  if (it != ids.end()) return it->second;
  auto id = static_cast<std::uint32_t>(targets.size());
  targets.push_back(target{std::string(upper_name), {}});
  ids.emplace(std::string(upper_name), id);
  return id;
}

// Finds the slot that holds the newest binding of a state, or -1 for none. Small state numbers
// index a vector; negative and large ones go to a map, so one huge number does not force a huge
// vector. The pointer holds only until the same vector is resized.
std::int64_t* origin_index::head(std::uint32_t id, std::int64_t state, bool create) {
  if (state >= 0 && state < dense_states) {
    auto& heads = targets[id].heads;
    auto k = static_cast<std::size_t>(state);
    if (k >= heads.size()) {
      if (!create) return nullptr;
      // Skipped states get -1, which reads as no origin: state 7 on an empty vector makes slots 0
      // to 7, and 0 to 6 stay empty.
      heads.resize(k + 1, -1);
    }
    return &heads[k];
  }
  auto it = sparse_heads.find({id, state});
  if (it == sparse_heads.end()) {
    if (!create) return nullptr;
    it = sparse_heads.emplace(std::make_pair(id, state), -1).first;
  }
  return &it->second;
}

// With `create` false the other overload only looks up, so casting away const changes nothing in
// the index.
const std::int64_t* origin_index::head(std::uint32_t id, std::int64_t state) const {
  return const_cast<origin_index*>(this)->head(id, state, false);
}

void origin_index::add(std::uint32_t target, std::int64_t state, std::uint32_t source,
                       std::int64_t from_state, std::int64_t from_transition) {
  std::int64_t* h = head(target, state, true);
  // Bindings of one state form a linked list, newest first: each stores the former head in its
  // last field. The first two bindings of an index, if both lead to the same state, are 0 with
  // older -1 and 1 with older 0. Growing `bindings` leaves `h` valid, as it points into the heads.
  bindings.push_back(binding{source, from_state, from_transition, *h});
  *h = static_cast<std::int64_t>(bindings.size()) - 1;
}

// Both names are upper-cased here, so later lookups do not depend on case. Nothing removes
// duplicates: adding the same origin twice makes for_each_origin report it twice.
void add_origin(origin_index& index, std::string_view target, std::int64_t state, origin from) {
  std::string t, s;
  std::uint32_t source = index.intern(upper_view(from.dialogue, s));
  index.add(index.intern(upper_view(target, t)), state, source, from.state, from.transition);
}

// Looks up without entering the name. A caller that asks about many states of one dialogue can
// resolve the name once and pass the result to the first for_each_origin.
origin_target find_origin_target(const origin_index& index, std::string_view target) {
  if (index.bindings.empty()) return {};
  std::string storage;
  auto id = index.ids.find(upper_view(target, storage));
  return id == index.ids.end() ? origin_target{} : origin_target{id->second};
}

// Reports the newest origin first. The callback must not add to the index, since that could
// reallocate `bindings` while `x` still refers to an element, and must copy the dialogue name if
// it keeps it.
void for_each_origin(const origin_index& index, origin_target target, std::int64_t state,
                     const std::function<void(const origin_view&)>& f) {
  if (target.id < 0) return;
  const std::int64_t* head = index.head(static_cast<std::uint32_t>(target.id), state);
  // A state without a slot and a slot holding -1 both end the loop before its first round.
  for (std::int64_t b = head ? *head : -1; b >= 0;) {
    const origin_index::binding& x = index.bindings[static_cast<std::size_t>(b)];
    f(origin_view{index.targets[x.source].name, x.state, x.transition});
    b = x.older;
  }
}

void for_each_origin(const origin_index& index, std::string_view target, std::int64_t state,
                     const std::function<void(const origin_view&)>& f) {
  for_each_origin(index, find_origin_target(index, target), state, f);
}

// Copies the names, so the result stays valid when the index changes later; the order is newest
// first.
std::vector<origin> origins_of(const origin_index& index, std::string_view target,
                               std::int64_t state) {
  std::vector<origin> result;
  for_each_origin(index, target, state, [&](const origin_view& o) {
    result.push_back(origin{std::string(o.dialogue), o.state, o.transition});
  });
  return result;
}

// ---- text helpers ----

std::int64_t tlk_ify(const text_ref& t) {
  // Only a Strref carries a number. Any other text still has to be turned into one before encode
  // runs; the message tells a Literal from the remaining kind.
  if (const auto* s = std::get_if<Strref>(&t)) return s->n;
  if (std::holds_alternative<Literal>(t)) throw failure("tlk_ify: ls");
  throw failure("tlk_ify: ts");
}

namespace {

bool is_blank(char c) {
  return c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

// Appends the text with every ")" followed by a run of CR, LF, TAB and blank turned into
// ")" + line_end.
void break_after_calls(std::string& out, std::string_view text, std::string_view line_end) {
  // With "\n" as line end, "A()  B()" becomes "A()\nB()": the two blanks after the first call are
  // replaced, and the final ")" gains nothing because no blank follows it. A ")" directly before
  // other text is left alone too.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t close = text.find(')', i);
    // Without another ")" the whole rest is copied and the loop ends.
    if (close == std::string_view::npos) close = text.size() - 1;
    out.append(text.substr(i, close + 1 - i));
    i = close + 1;
    if (i >= text.size() || !is_blank(text[i]) || text[close] != ')') continue;
    while (i < text.size() && is_blank(text[i])) ++i;
    out.append(line_end);
  }
}

}  // namespace

// Uses the same line end as encode. Running it on its own result changes nothing, because the CR
// LF after a ")" is itself a run of blanks. A single blank grows to two characters, hence the
// spare room reserved.
std::string normalize_dlg_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  break_after_calls(out, text, "\r\n");
  return out;
}

// Variables are substituted before the line breaks are made, so calls and blanks that come from a
// variable's value are normalized as well.
void append_normalized_d_text(std::string& out, std::string_view text, const var::variables& vars) {
  // Only a text with a percent sign can hold a variable.
  if (text.find('%') == std::string_view::npos)
    break_after_calls(out, text, "\n");
  else
    break_after_calls(out, var::substitute_variables(vars, text), "\n");
}

std::string normalize_d_text(std::string_view text, const var::variables& vars) {
  std::string out;
  append_normalized_d_text(out, text, vars);
  return out;
}

// ---- constructors ----

dlg_state make_state(text_ref say, std::string label, std::vector<dlg_transition> transitions) {
  dlg_state s;
  s.say = std::move(say);
  s.label = std::move(label);
  s.transitions = std::move(transitions);
  return s;
}

// The target is only a dialogue and a label; it must be resolved to an Extern before saving, since
// encode fails on a Symbolic.
dlg_state make_goto_state(text_ref say, std::string label, std::string dialogue,
                          std::string target_label) {
  std::vector<dlg_transition> t;
  t.push_back(make_transition(Symbolic{std::move(dialogue), std::move(target_label)}));
  return make_state(std::move(say), std::move(label), std::move(t));
}

// Reply, journal, trigger and action stay absent, so encode sets none of their flags.
dlg_transition make_transition(next_target next) {
  dlg_transition t;
  t.next = std::move(next);
  return t;
}

// ---- reading ----

namespace {

constexpr std::string_view signature = "DLG V1.0";
// Eight signature bytes and eleven 4-byte integers: 8 + 44 = 52.
constexpr std::int64_t header_size = 52;
constexpr std::int64_t state_size = 16;
// Flags, reply, journal, trigger index and action index take 20 bytes, the target's name 8 and its
// state number 4.
constexpr std::int64_t transition_size = 32;
constexpr std::int64_t text_entry_size = 8;
// What the states of a dialogue may read: its transition entries and texts, counted in
// bytes, up to twice the file's size and 1 MiB besides. A file whose states each read their
// own transitions and texts stays far below; only states that share ranges of transitions
// or texts (which no compiler writes) can reach it, and without a bound a small file of such
// states makes a model quadratic in its size.
constexpr std::int64_t read_allowance = 1 << 20;

// read_dlg sets the table offsets from the header before the first state is read. They come
// unchecked from the file, so each entry's range is tested before its bytes are used. `spent` adds
// up over the whole dialogue, so one reader must serve one dialogue only.
struct reader {
  orvan::run& out;
  std::string_view name;  // as the caller passed it
  std::string_view buf;
  std::int64_t state_table = 0;
  std::int64_t transition_table = 0;
  std::int64_t state_trigger_table = 0;
  std::int64_t transition_trigger_table = 0;
  std::int64_t action_table = 0;
  mutable std::int64_t spent = 0;  // bytes of transitions and texts read so far

  // Subtracting from the length avoids the overflow that offset + size could cause. In a 100-byte
  // buffer, offset 90 with size 10 is inside and with size 11 is not; an empty range at offset 100
  // is inside.
  bool inside(std::int64_t offset, std::int64_t size) const {
    auto length = static_cast<std::int64_t>(buf.size());
    return offset >= 0 && size >= 0 && offset <= length && size <= length - offset;
  }

  // Fails naming the dialogue when an entry's own bytes are not inside the buffer.
  void need(std::int64_t offset, std::int64_t size, const char* what, std::int64_t index) const {
    if (inside(offset, size)) return;
    throw failure(util::format("[%.*s.DLG] %s %lld at offset %lld lies outside the %zu-byte file",
                               static_cast<int>(name.size()), name.data(), what,
                               static_cast<long long>(index), static_cast<long long>(offset),
                               buf.size()));
  }

  // Counts bytes read into the model; fails when they exceed what the file allows.
  void charge(std::int64_t bytes) const {
    // A 1000-byte file may have 2000 + 1048576 = 1050576 bytes read from it; reaching that exactly
    // still passes.
    std::int64_t allowed = 2 * static_cast<std::int64_t>(buf.size()) + read_allowance;
    spent += bytes;
    if (spent <= allowed) return;
    throw failure(util::format(
        "[%.*s.DLG] states read more than %lld bytes of transitions and texts from "
        "the %zu-byte file: its tables overlap",
        static_cast<int>(name.size()), name.data(), static_cast<long long>(allowed), buf.size()));
  }

  // Does no range check of its own: call need or inside first. The value is signed, so an offset
  // with the top bit set comes out negative and inside rejects it.
  std::int32_t int_at(std::int64_t offset) const {
    return util::read_int(buf, static_cast<std::size_t>(offset));
  }

  // Entry k of a text table; k < 0 is the empty text. A text outside the buffer warns and
  // reads as empty.
  std::string text(std::int64_t table, std::int64_t k, const char* what) const {
    // A state without a trigger is stored with index -1, as encode writes it.
    if (k < 0) return {};
    std::int64_t entry = table + text_entry_size * k;
    // A table entry outside the file fails the load of the whole dialogue, unlike a bad text
    // range, which costs only that text.
    need(entry, text_entry_size, what, k);
    std::int64_t offset = int_at(entry);
    std::int64_t length = int_at(entry + 4);
    if (!inside(offset, length)) {
      util::log_or_print(out,
                         "WARNING: %.*s has an invalid trigger/action (%lld), defaulting to \"\"\n",
                         static_cast<int>(name.size()), name.data(), static_cast<long long>(k));
      return {};
    }
    // Charged before the copy, so a text over the allowance is never allocated.
    charge(length);
    return std::string(
        buf.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  }

  dlg_transition transition(std::int64_t index) const {
    std::int64_t at = transition_table + transition_size * index;
    need(at, transition_size, "transition", index);
    // Counted at each read, so an entry shared by two states counts twice.
    charge(transition_size);
    std::int64_t flags = int_at(at);
    dlg_transition t;
    // The presence bits are dropped because encode derives them again from the members that are
    // set. Removing a reply from the model therefore clears its flag in the saved file.
    t.extra_flags = flags & ~presence_bits;
    if (flags & has_reply) t.reply = Strref{int_at(at + 4)};
    if (flags & has_journal) t.journal = Strref{int_at(at + 8)};
    // The index fields count only when their flag is set. A flagged trigger or action with empty
    // text stays present but empty, and is written back as such.
    if (flags & has_trigger)
      t.trigger = text(transition_trigger_table, int_at(at + 12), "transition trigger entry");
    if (flags & has_action) t.action = text(action_table, int_at(at + 16), "action entry");
    // An ending transition ignores the name and state bytes.
    if (flags & ends_dialogue)
      t.next = Exit{};
    else
      t.next =
          Extern{util::upper(util::read_fixed_string(buf, static_cast<std::size_t>(at + 20), 8)),
                 int_at(at + 28)};
    return t;
  }

  dlg_state state(std::int64_t i) const {
    std::int64_t at = state_table + state_size * i;
    need(at, state_size, "state entry", i);
    dlg_state s;
    s.say = Strref{int_at(at)};
    s.label = std::to_string(i);
    std::int64_t first = int_at(at + 4);
    std::int64_t count = int_at(at + 8);
    std::int64_t k = int_at(at + 12);
    s.trigger = text(state_trigger_table, k, "state trigger entry");
    // The weight is the index in the trigger table, which keeps the file's trigger order on
    // saving. If states 0 and 1 use triggers 1 and 0, state 1's trigger is written first again. A
    // state whose text is empty gets no weight and counts as untriggered.
    if (!s.trigger.empty()) s.trigger_weight = k;
    // Room is made only for a range inside the buffer, so that a huge count never
    // allocates; otherwise the first transition outside it fails below, by its own number.
    if (count > 0 && inside(transition_table + transition_size * first, transition_size * count))
      s.transitions.reserve(static_cast<std::size_t>(count));
    // A zero or negative count gives a state without transitions.
    for (std::int64_t j = 0; j < count; ++j) s.transitions.push_back(transition(first + j));
    return s;
  }
};

// Bad input yields a dialogue with a name but no states rather than an exception: silently when
// the signature differs, with a warning when the header is cut short, with an error message when a
// state cannot be read.
dlg read_dlg(orvan::run& r, std::string_view name, std::string_view buf, origin_index* origins) {
  dlg d;
  d.name = util::upper(name);
  if (buf.size() < signature.size() || buf.substr(0, signature.size()) != signature) return d;
  if (static_cast<std::int64_t>(buf.size()) < header_size) {
    util::log_and_print(r, "WARNING: %.*s is not a valid DLG file (too small)",
                        static_cast<int>(name.size()), name.data());
    return d;
  }
  reader rd{r, name, buf};
  // The counts of transitions, triggers and actions at bytes 16, 28, 36 and 44 are not read, since
  // each entry is checked against the buffer instead.
  std::int64_t count = rd.int_at(8);
  rd.state_table = rd.int_at(12);
  rd.transition_table = rd.int_at(20);
  rd.state_trigger_table = rd.int_at(24);
  rd.transition_trigger_table = rd.int_at(32);
  rd.action_table = rd.int_at(40);
  std::int64_t flags = rd.int_at(48);

  std::vector<dlg_state> states;
  // Declared outside the try block so that the handler can name the state that failed.
  std::int64_t i = 0;
  try {
    // As for transitions: room only for a table inside the buffer; otherwise the first
    // state whose entry lies outside fails by its own number.
    if (count > 0 && rd.inside(rd.state_table, state_size * count))
      states.reserve(static_cast<std::size_t>(count));
    for (; i < count; ++i) states.push_back(rd.state(i));
  } catch (const std::exception& e) {
    util::log_and_print(r, "ERROR: problem loading state %lld: %s\n", static_cast<long long>(i),
                        describe(e).c_str());
    // States read before the failing one are discarded too, and returning here keeps the dialogue
    // out of the origin index.
    return dlg{d.name, {}, 0};
  }
  d.states = std::move(states);
  d.flags = flags;
  // Incoming transitions enter the origin index only once the whole dialogue has been read.
  if (origins) {
    origin_index& index = *origins;
    std::uint32_t source = index.intern(d.name);
    for (std::size_t si = 0; si < d.states.size(); ++si)
      for (std::size_t tj = 0; tj < d.states[si].transitions.size(); ++tj)
        if (const auto* e = std::get_if<Extern>(&d.states[si].transitions[tj].next)) {
          // Most transitions stay inside their own dialogue.
          std::uint32_t target = e->dialogue == d.name ? source : index.intern(e->dialogue);
          index.add(target, e->state, source, static_cast<std::int64_t>(si),
                    static_cast<std::int64_t>(tj));
        }
  }
  return d;
}

}  // namespace

// read_dlg reports bad input itself and still returns, so the loaded message follows in that case
// as well.
dlg load_dlg(orvan::run& r, std::string_view name, std::string_view buffer, origin_index* origins) {
  dlg d = stats::time(r, "unmarshal DLG", [&] { return read_dlg(r, name, buffer, origins); });
  util::log_or_print(r, "[%.*s.DLG] loaded\n", static_cast<int>(name.size()), name.data());
  return d;
}

// ---- writing ----

namespace {

// States with a trigger come first; two triggered states compare by weight when both have
// one and by state number otherwise. Not transitive when weighted and unweighted triggered
// states are mixed, which is why the sort below is fixed.
int compare_triggers(const std::vector<dlg_state>& states, std::size_t a, std::size_t b) {
  bool ea = states[a].trigger.empty();
  bool eb = states[b].trigger.empty();
  // Untriggered states are equal to one another and sort after every triggered one.
  if (ea || eb) return ea == eb ? 0 : (ea ? 1 : -1);
  const auto& wa = states[a].trigger_weight;
  const auto& wb = states[b].trigger_weight;
  // A cycle is possible: let state 0 have weight 5, state 1 none and state 2 weight 2. Then 0
  // precedes 1 and 1 precedes 2 by number, yet 2 precedes 0 by weight.
  if (wa && wb) return *wa < *wb ? -1 : (*wa > *wb ? 1 : 0);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Top-down merge sort; runs of at most five are sorted by insertion.
void merge_sort(const std::vector<dlg_state>& states, std::size_t* first, std::size_t count,
                std::vector<std::size_t>& scratch) {
  // The limit of five and the split at half decide which pairs are compared. Where the comparison
  // is not transitive they shape the result, so changing either can reorder the triggers of a
  // saved file.
  if (count <= 5) {
    for (std::size_t i = 1; i < count; ++i) {
      std::size_t x = first[i];
      std::size_t j = i;
      // Only a strictly greater element moves, and the merge below prefers the left half on a tie,
      // so equal states keep their order.
      for (; j > 0 && compare_triggers(states, first[j - 1], x) > 0; --j) first[j] = first[j - 1];
      first[j] = x;
    }
    return;
  }
  std::size_t half = count / 2;
  merge_sort(states, first, half, scratch);
  merge_sort(states, first + half, count - half, scratch);
  // Filled only after both recursive calls have returned, which lets one buffer serve every level.
  scratch.assign(first, first + count);
  std::size_t i = 0, j = half, out = 0;
  while (i < half && j < count)
    first[out++] =
        compare_triggers(states, scratch[i], scratch[j]) <= 0 ? scratch[i++] : scratch[j++];
  while (i < half) first[out++] = scratch[i++];
  while (j < count) first[out++] = scratch[j++];
}

struct encoded {
  std::string bytes;
  std::int64_t transitions = 0;
  std::int64_t state_triggers = 0;
  std::int64_t transition_triggers = 0;
  std::int64_t actions = 0;
};

// One text table and the text area its entries point into.
struct text_table {
  std::string entries;
  std::int64_t count = 0;
  // The tables share one text area, so an entry's offset is the area's place in the file plus the
  // area's size so far. The length is measured after the line breaks are made, as they can change
  // it: with the area at 200 and 30 bytes used, "A() " gives offset 230 and length 5.
  void add(std::string& area, std::int64_t area_offset, std::string_view text) {
    std::size_t start = area.size();
    break_after_calls(area, text, "\r\n");
    util::put_int(entries, area_offset + static_cast<std::int64_t>(start));
    util::put_int(entries, static_cast<std::int64_t>(area.size() - start));
    ++count;
  }
};

encoded encode(dlg& d) {
  // 1. The counts and the table offsets.
  std::int64_t n_states = static_cast<std::int64_t>(d.states.size());
  std::int64_t n_trans = 0, n_strig = 0, n_ttrig = 0, n_action = 0;
  for (const auto& s : d.states) {
    n_trans += static_cast<std::int64_t>(s.transitions.size());
    if (!s.trigger.empty()) ++n_strig;
    for (const auto& t : s.transitions) {
      if (t.trigger) ++n_ttrig;
      if (t.action) ++n_action;
    }
  }
  std::int64_t trans_off = header_size + state_size * n_states;
  std::int64_t strig_off = trans_off + transition_size * n_trans;
  std::int64_t ttrig_off = strig_off + text_entry_size * n_strig;
  std::int64_t action_off = ttrig_off + text_entry_size * n_ttrig;
  std::int64_t text_off = action_off + text_entry_size * n_action;
  // No file larger than the program reads back, checked before its tables are built and
  // again once the size of its texts is known.
  auto too_large = [&](std::int64_t size) {
    return failure(util::format("[%s.DLG] would be %lld bytes, more than the %lld a file may have",
                                d.name.c_str(), static_cast<long long>(size),
                                static_cast<long long>(util::max_file_size)));
  };
  if (text_off > util::max_file_size) throw too_large(text_off);

  // 2. Labels become state numbers.
  for (std::size_t i = 0; i < d.states.size(); ++i) d.states[i].label = std::to_string(i);

  // 3. State triggers in weight order.
  std::string area;
  text_table strig, ttrig, actions;
  std::vector<std::int64_t> trigger_index(d.states.size(), -1);
  for (std::size_t i : state_trigger_order(d.states)) {
    if (d.states[i].trigger.empty()) continue;
    trigger_index[i] = strig.count;
    strig.add(area, text_off, d.states[i].trigger);
  }

  // 4. States and transitions in index order.
  std::string state_table, trans_table;
  state_table.reserve(static_cast<std::size_t>(state_size * n_states));
  trans_table.reserve(static_cast<std::size_t>(transition_size * n_trans));
  std::int64_t written = 0;
  for (std::size_t i = 0; i < d.states.size(); ++i) {
    const dlg_state& s = d.states[i];
    util::put_int(state_table, tlk_ify(s.say));
    util::put_int(state_table, written);
    util::put_int(state_table, static_cast<std::int64_t>(s.transitions.size()));
    util::put_int(state_table, trigger_index[i]);
    for (const auto& t : s.transitions) {
      std::int64_t flags = t.extra_flags;
      if (t.reply) flags |= has_reply;
      if (t.trigger) flags |= has_trigger;
      if (t.action) flags |= has_action;
      if (std::holds_alternative<Exit>(t.next)) flags |= ends_dialogue;
      if (t.journal) flags |= has_journal;
      util::put_int(trans_table, flags);
      util::put_int(trans_table, t.reply ? tlk_ify(*t.reply) : 0);
      util::put_int(trans_table, t.journal ? tlk_ify(*t.journal) : 0);
      util::put_int(trans_table, t.trigger ? ttrig.count : 0);
      if (t.trigger) ttrig.add(area, text_off, *t.trigger);
      util::put_int(trans_table, t.action ? actions.count : 0);
      if (t.action) actions.add(area, text_off, *t.action);
      if (const auto* e = std::get_if<Extern>(&t.next)) {
        util::put_fixed_string(trans_table, e->dialogue, 8);
        util::put_int(trans_table, e->state);
      } else if (std::holds_alternative<Exit>(t.next)) {
        trans_table.append(12, '\0');
      } else if (std::holds_alternative<Symbolic>(t.next)) {
        throw failure("emit_dlg symbolic transition");
      } else {
        throw failure("unresolved COPY_TRANS");
      }
      ++written;
    }
  }

  // 5, 6. The header from the final counters, checked against the first count.
  if (written != n_trans) throw failure("trans count mismatch");
  if (strig.count != n_strig) throw failure("strig count mismatch");
  if (ttrig.count != n_ttrig) throw failure("ttrig count mismatch");
  if (actions.count != n_action) throw failure("action count mismatch");
  std::int64_t size = text_off + static_cast<std::int64_t>(area.size());
  if (size > util::max_file_size) throw too_large(size);
  encoded e;
  std::string& out = e.bytes;
  out.reserve(static_cast<std::size_t>(size));
  out.append(signature);
  for (std::int64_t v : {n_states, header_size, written, trans_off, strig_off, strig.count,
                         ttrig_off, ttrig.count, action_off, actions.count, d.flags})
    util::put_int(out, v);
  out += state_table;
  out += trans_table;
  out += strig.entries;
  out += ttrig.entries;
  out += actions.entries;
  out += area;
  e.transitions = written;
  e.state_triggers = strig.count;
  e.transition_triggers = ttrig.count;
  e.actions = actions.count;
  return e;
}

}  // namespace

// Returns every state number, the untriggered ones at the end, where encode skips them.
std::vector<std::size_t> state_trigger_order(const std::vector<dlg_state>& states) {
  std::vector<std::size_t> order(states.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::size_t> scratch;
  merge_sort(states, order.data(), order.size(), scratch);
  return order;
}

std::string encode_dlg(dlg& d) {
  return encode(d).bytes;
}

void save_dlg(orvan::run& r, dlg& d, platform::out_file& out) {
  encoded e = stats::time(r, "marshal DLG", [&] { return encode(d); });
  stats::time(r, "saving files", [&] {
    platform::write(out, e.bytes);
    platform::close(out);
  });
  std::string path = out.path.empty() ? d.name + ".DLG" : out.path;
  util::log_or_print(
      r, "[%s] saved\t%zu states, %lld trans, %lld strig, %lld ttrig, %lld actions\n", path.c_str(),
      d.states.size(), static_cast<long long>(e.transitions),
      static_cast<long long>(e.state_triggers), static_cast<long long>(e.transition_triggers),
      static_cast<long long>(e.actions));
}

}  // namespace orvan::dlg
