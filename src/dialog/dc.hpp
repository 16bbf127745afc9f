// The D compiler: applies the D actions of one or more D files to dialogue models. It enters
// the dialogues that BEGIN creates, loads from the game every existing dialogue an action
// names, expands COPY_TRANS from the dialogues as they were before this run's actions,
// performs every action (chains and interjections become states), and finally turns every
// text into a strref and every symbolic target into a state number. The caller saves every
// dialogue of the table and resets the compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/d_grammar.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"

namespace orvan::dc {

template <typename T>
using name_map = util::string_map<T>;

// A dialogue of the table, under the name the actions gave it (compared exactly).
struct table_entry {
  std::string name;
  dlg::dlg dialogue;
};

// The states of one dialogue by label, kept in step with the dialogue while it changes.
struct label_index {
  name_map<std::vector<std::size_t>> states;
};

// The compiler's state. The table and the pending actions live from the first D file until
// reset_d; the label counter lives as long as the compiler (a whole run).
struct compiler {
  std::vector<table_entry> table;   // in the order the dialogues were entered
  name_map<std::size_t> positions;  // name -> position in `table`
  name_map<label_index> labels_of;  // built when first needed
  std::vector<dgram::d_action> pending;
  dgram::label_uses uses;  // where the pending actions name states by label
  dgram::label_counter labels;
  // Where the dialogues loaded from the game record their transitions; none: not recorded.
  dlg::origin_index* origins = nullptr;
  // Where messages go; compile_d sets it to the game's run when it is not set.
  orvan::run* run = nullptr;
};

// The parse options of D files compiled by `c`: its label counter and its record of label
// uses, texts resolved with `r`, no script checks.
dgram::parse_options parse_options_for(compiler& c, const tra::resolver& r = {});

// Puts the actions of one D file in front of the pending ones.
void queue_actions(compiler& c, std::vector<dgram::d_action> actions);

// Runs the five phases over the actions, turning their texts into strrefs with the
// translations and the game's string tables; afterwards the table holds the results.
// Failures are reported on the way and propagate; the caller then resets the compiler.
void compile_d(compiler& c, tra::translations& tr, load::game& g,
               std::vector<dgram::d_action> actions);
// The same over the pending actions, which it takes.
void compile_pending(compiler& c, tra::translations& tr, load::game& g);

// Empties the pending actions and the table; the label counter keeps counting.
void reset_d(compiler& c);

// The state of dialogue d that label l names. A label found several times, or a label
// that is neither found nor a number, reports and fails "cannot resolve label"; a number
// not found warns and is used as it is.
std::int64_t resolve_label(compiler& c, std::string_view d, std::string_view l);

// The next "!chain_%d" label.
std::string new_label(compiler& c);

// The dialogue entered under that name, or nullptr.
dlg::dlg* find_dialogue(compiler& c, std::string_view name);

}  // namespace orvan::dc
