// The dialogue model every dialogue feature works on, the reader of DLG V1.0 resources
// (load_dlg) and the writer (save_dlg), the text normalisations applied to trigger and
// action texts, the constructors the compiler builds states with, and the origin index of
// incoming transitions.
//
//   dlg::origin_index origins;                          // one per run
//   dlg::dlg d = dlg::load_dlg(r, "FOO", bytes, &origins);  // nullptr: nothing recorded
//   dlg::for_each_origin(origins, "FOO", 3, [](const dlg::origin_view& o) { ... });
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/files.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "common/var.hpp"
#include "dialog/text_ref.hpp"
#include "platform/platform.hpp"

namespace orvan::dlg {

// ---- the model ----

// Where a transition leads.
struct Exit {
  bool operator==(const Exit&) const = default;
};
// State `state` of the named dialogue (this one or another).
struct Extern {
  std::string dialogue;
  std::int64_t state = 0;
  bool operator==(const Extern&) const = default;
};
// The state of the named dialogue whose label matches; only inside the compiler.
struct Symbolic {
  std::string dialogue;
  std::string label;
  bool operator==(const Symbolic&) const = default;
};
// Stands for the transitions of that state, to be copied in its place; only inside the
// compiler.
struct Copy {
  std::string dialogue;
  std::string label;
  bool operator==(const Copy&) const = default;
};
using next_target = std::variant<Exit, Extern, Symbolic, Copy>;

struct dlg_transition {
  std::int64_t extra_flags = 0;  // the flag word without its five presence bits
  std::optional<text_ref> reply;
  std::optional<text_ref> journal;
  std::optional<std::string> trigger;
  std::optional<std::string> action;
  next_target next;
  bool operator==(const dlg_transition&) const = default;
};

struct dlg_state {
  text_ref say;
  std::vector<dlg_transition> transitions;
  std::string trigger;  // empty: the state has no trigger
  std::optional<std::int64_t> trigger_weight;
  std::string label;
  bool operator==(const dlg_state&) const = default;
};

struct dlg {
  std::string name;  // upper-cased, without extension
  std::vector<dlg_state> states;
  std::int64_t flags = 0;
  bool operator==(const dlg&) const = default;
};

// Transition flag bits.
inline constexpr std::int64_t has_reply = 0x01;
inline constexpr std::int64_t has_trigger = 0x02;
inline constexpr std::int64_t has_action = 0x04;
inline constexpr std::int64_t ends_dialogue = 0x08;
inline constexpr std::int64_t has_journal = 0x10;
inline constexpr std::int64_t presence_bits = 0x1f;
// Bits of `extra_flags` that say what the journal text is: an entry of a quest that is
// still open, or of one that is done.
inline constexpr std::int64_t unsolved_journal = 0x40;
inline constexpr std::int64_t solved_journal = 0x100;

// ---- the origin index ----

// A transition that leads into a state: (dialogue, state, transition) of its source.
struct origin {
  std::string dialogue;
  std::int64_t state = 0;
  std::int64_t transition = 0;
  bool operator==(const origin&) const = default;
};

// Every transition into a state of a dialogue that the dialogues loaded so far hold.
// Dialogue names are interned; the bindings of one target state form a chain from the
// newest binding to the oldest. State numbers are small and dense, so each name keeps the
// chain heads of its states in a vector; other states go to a map.
struct origin_index {
  static constexpr std::int64_t dense_states = 1 << 16;
  struct binding {
    std::uint32_t source = 0;  // interned source dialogue
    std::int64_t state = 0;
    std::int64_t transition = 0;
    std::int64_t older = -1;  // the previous binding of the same target state
  };
  struct target {
    std::string name;
    std::vector<std::int64_t> heads;  // by state number; -1 for none
  };
  util::string_map<std::uint32_t> ids;
  std::vector<target> targets;
  std::map<std::pair<std::uint32_t, std::int64_t>, std::int64_t> sparse_heads;
  std::vector<binding> bindings;

  std::uint32_t intern(std::string_view upper_name);
  std::int64_t* head(std::uint32_t id, std::int64_t state, bool create);
  const std::int64_t* head(std::uint32_t id, std::int64_t state) const;
  void add(std::uint32_t target, std::int64_t state, std::uint32_t source, std::int64_t from_state,
           std::int64_t from_transition);
};

// Records a transition into (target dialogue, target state); the name is upper-cased.
void add_origin(origin_index& index, std::string_view target, std::int64_t state, origin from);
// The bindings for a target state, the most recently added first.
std::vector<origin> origins_of(const origin_index& index, std::string_view target,
                               std::int64_t state);
// The same without copies: f is called with each binding, most recently added first.
struct origin_view {
  std::string_view dialogue;
  std::int64_t state = 0;
  std::int64_t transition = 0;
};
void for_each_origin(const origin_index& index, std::string_view target, std::int64_t state,
                     const std::function<void(const origin_view&)>& f);
// A target dialogue found once, for callers that look up many of its states.
struct origin_target {
  std::int64_t id = -1;  // -1: nothing leads into the dialogue
};
origin_target find_origin_target(const origin_index& index, std::string_view target);
void for_each_origin(const origin_index& index, origin_target target, std::int64_t state,
                     const std::function<void(const origin_view&)>& f);

// ---- reading and writing ----

// Reads a whole DLG resource. `name` is the resource name as the caller passed it (kept for
// messages, upper-cased for the dialogue's name). Never fails: a wrong signature, a short
// buffer or a state that cannot be read give the empty dialogue. Its transitions into states
// are recorded in `origins` when one is given.
dlg load_dlg(orvan::run& r, std::string_view name, std::string_view buffer,
             origin_index* origins = nullptr);

// The most transitions a DLG file may hold for the program to read it back: a file of at most
// util::max_file_size bytes, 32 bytes a transition after the 52 of the header.
inline constexpr std::size_t max_transitions = (util::max_file_size - 52) / 32;

// The bytes of the DLG file for the dialogue. Sets every state's label to its index. Fails
// when a text is not a strref or a target is symbolic or an unresolved COPY_TRANS, and when
// the file would be larger than the program reads back (util::max_file_size).
std::string encode_dlg(dlg& d);
// Encodes the dialogue, writes it to the opened channel, closes it and reports the counts.
// Nothing is written when encoding fails.
void save_dlg(orvan::run& r, dlg& d, platform::out_file& out);

// The order in which the states' triggers are numbered: a fixed merge sort over the
// trigger comparison (triggered states first, then by weight or state number).
std::vector<std::size_t> state_trigger_order(const std::vector<dlg_state>& states);

// The strref number of a Strref; fails "tlk_ify: ls" / "tlk_ify: ts" for the others.
std::int64_t tlk_ify(const text_ref& t);

// Every ")" followed by one or more of CR, LF, TAB, blank becomes ")\r\n".
std::string normalize_dlg_text(std::string_view text);
// Variables substituted, then every ")" followed by such a run becomes ")\n".
std::string normalize_d_text(std::string_view text, const var::variables& vars);
// The same, appended to out.
void append_normalized_d_text(std::string& out, std::string_view text, const var::variables& vars);

// ---- constructors used by the compiler ----

dlg_state make_state(text_ref say, std::string label, std::vector<dlg_transition> transitions);
// A state whose only transition has nothing but the Symbolic target (dialogue, target).
dlg_state make_goto_state(text_ref say, std::string label, std::string dialogue,
                          std::string target_label);
dlg_transition make_transition(next_target next);

}  // namespace orvan::dlg
