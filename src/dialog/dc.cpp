#include "dialog/dc.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/regexp.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"

namespace orvan::dc {

using namespace dgram;

namespace {

const char* const cannot_resolve = "cannot resolve label";

orvan::run& run_of(const compiler& c) {
  if (!c.run) throw failure("the dialogue compiler has no run to report to");
  return *c.run;
}

// Names the D file and the position where a label that cannot be resolved was used.
void report_use(const compiler& c, std::string_view d, std::string_view l) {
  const dgram::label_use* u = dgram::find_use(c.uses, d, l);
  if (!u) return;
  util::log_and_print(run_of(c), "ERROR: [%s] uses label [%s] of DLG [%s] at line %d column %d\n",
                      c.uses.files[u->file].c_str(), u->label.c_str(), u->dialogue.c_str(), u->line,
                      u->column);
}

// Runs f for one action; a failure names the file and position where the action was written
// and propagates.
template <typename F>
void for_action(const compiler& c, const d_action& a, F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    const action_origin& o =
        std::visit([](const auto& x) -> const action_origin& { return x.where; }, a);
    if (o.line > 0)
      util::log_and_print(run_of(c), "ERROR: [%s] %s at line %d column %d failed\n", o.file.c_str(),
                          o.keyword.c_str(), o.line, o.column);
    throw;
  }
}

// ---- the table and its label indexes ----

// The key of a dialogue name in the table: names are compared ignoring letter case, so the
// name upper-cased, copied only when it has letters to shift.
std::string_view key_of(std::string_view name, std::string& storage) {
  for (char ch : name)
    if (util::upper_char(ch) != ch) return storage = util::upper(name);
  return name;
}

void enter(compiler& c, const std::string& name, dlg::dlg d) {
  // Dialogues are saved as files named after them.
  if (!dgram::is_plain_dialogue_name(name))
    throw failure("[" + name + "] is not a plain dialogue name");
  std::string key = util::upper(name);
  c.positions.emplace(key, c.table.size());
  c.labels_of.erase(key);
  c.table.push_back(table_entry{std::move(key), std::move(d)});
}

label_index& index_of(compiler& c, std::string_view name, const dlg::dlg& d) {
  std::string storage;
  std::string_view key = key_of(name, storage);
  auto it = c.labels_of.find(key);
  if (it != c.labels_of.end()) return it->second;
  label_index& x = c.labels_of[std::string(key)];
  x.states.reserve(d.states.size());
  for (std::size_t i = 0; i < d.states.size(); ++i) x.states[d.states[i].label].push_back(i);
  return x;
}

// The dialogue entered under the name; fails when an action reaches one that phase 2 did
// not enter (which it always does).
dlg::dlg& table_dialogue(compiler& c, const std::string& name) {
  dlg::dlg* d = find_dialogue(c, name);
  if (!d) throw failure("dialogue [" + name + "] is not loaded");
  return *d;
}

// Adds a state at the end of the dialogue, keeping its label index in step.
void add_state(compiler& c, const std::string& name, dlg::dlg_state s) {
  dlg::dlg& d = table_dialogue(c, name);
  std::string storage;
  auto it = c.labels_of.find(key_of(name, storage));
  if (it != c.labels_of.end()) it->second.states[s.label].push_back(d.states.size());
  d.states.push_back(std::move(s));
}

// Replaces state i as a whole, keeping the label index in step.
void replace_state(compiler& c, const std::string& name, std::size_t i, dlg::dlg_state s) {
  dlg::dlg& d = table_dialogue(c, name);
  std::string storage;
  auto it = c.labels_of.find(key_of(name, storage));
  if (it != c.labels_of.end() && d.states[i].label != s.label) {
    auto& old = it->second.states[d.states[i].label];
    old.erase(std::remove(old.begin(), old.end(), i), old.end());
    auto& now = it->second.states[s.label];
    now.insert(std::upper_bound(now.begin(), now.end(), i), i);
  }
  d.states[i] = std::move(s);
}

dlg::dlg load_from_game(compiler& c, load::game& g, const std::string& name) {
  load::resource r = load::load_resource(g, true, name, "DLG");
  return dlg::load_dlg(run_of(c), name, r.bytes, c.origins);
}

// Makes sure the table holds the named dialogue, loading it from the game.
void need(compiler& c, load::game& g, const std::string& name) {
  if (find_dialogue(c, name)) return;
  if (!dgram::is_plain_dialogue_name(name))
    throw failure("[" + name + "] is not a plain dialogue name");
  enter(c, name, load_from_game(c, g, name));
}

// ---- phase 3: COPY_TRANS ----

struct copy_sources {
  compiler& c;
  load::game& g;
  // Dialogues loaded for their transitions only, under their upper-cased names; they do
  // not enter the table.
  std::unordered_map<std::string, dlg::dlg> outside;
};

const std::vector<dlg::dlg_transition>& source_transitions(copy_sources& s, const dlg::Copy& copy) {
  const dlg::dlg* d = find_dialogue(s.c, copy.dialogue);
  if (!d) {
    std::string key = util::upper(copy.dialogue);
    auto it = s.outside.find(key);
    if (it == s.outside.end()) {
      if (!dgram::is_plain_dialogue_name(copy.dialogue))
        throw failure("[" + copy.dialogue + "] is not a plain dialogue name");
      it = s.outside.emplace(key, load_from_game(s.c, s.g, copy.dialogue)).first;
    }
    d = &it->second;
  }
  std::int64_t i = resolve_label(s.c, copy.dialogue, copy.label);
  if (i < 0 || i >= static_cast<std::int64_t>(d->states.size()))
    throw failure(util::format("COPY_TRANS state %lld of [%s] out of range 0-%d",
                               static_cast<long long>(i), copy.dialogue.c_str(),
                               static_cast<int>(d->states.size())));
  return d->states[static_cast<std::size_t>(i)].transitions;
}

void expand_copies(copy_sources& s, std::vector<dlg::dlg_transition>& list) {
  auto is_copy = [](const dlg::dlg_transition& t) {
    return std::holds_alternative<dlg::Copy>(t.next);
  };
  if (std::none_of(list.begin(), list.end(), is_copy)) return;
  // The list is read, not moved from, while it is expanded: a COPY_TRANS of its own state
  // copies it as it was before.
  std::vector<dlg::dlg_transition> expanded;
  for (const dlg::dlg_transition& t : list) {
    if (!is_copy(t)) {
      expanded.push_back(t);
      continue;
    }
    const auto& copy = std::get<dlg::Copy>(t.next);
    const auto& copies = source_transitions(s, copy);
    // Copies of copies double a state at each step: no state grows past what a dialogue
    // file can hold.
    if (copies.size() > dlg::max_transitions - expanded.size())
      throw failure(util::format(
          "COPY_TRANS of [%s] state [%s] would give a state more than the %zu transitions a "
          "dialogue file can hold",
          copy.dialogue.c_str(), copy.label.c_str(), dlg::max_transitions));
    expanded.insert(expanded.end(), copies.begin(), copies.end());
  }
  list = std::move(expanded);
}

void expand_copies(copy_sources& s, std::vector<dlg::dlg_state>& states) {
  for (dlg::dlg_state& st : states) expand_copies(s, st.transitions);
}

void process_copy_trans(compiler& c, load::game& g, std::vector<d_action>& actions) {
  copy_sources s{c, g, {}};
  // Every kind of action is named, so that a new kind cannot be forgotten here.
  auto none = [](const auto&) {};
  util::overloaded expand{
      [&](Create& x) { expand_copies(s, table_dialogue(c, x.dialogue.name).states); },
      [&](Append& x) { expand_copies(s, x.states); },
      [&](Replace& x) { expand_copies(s, x.states); },
      [&]<int k>(extend_action<k>& x) { expand_copies(s, x.transitions); },
      [&](Chain& x) { expand_copies(s, x.chain.finals); },
      [&](ReplaceSay& x) { none(x); },
      [&](AddTransTrigger& x) { none(x); },
      [&]<int k>(trigger_action<k>& x) { none(x); },
      [&](SetWeight& x) { none(x); },
      [&](Chain2& x) { none(x); },
      [&]<int k>(text_replacement<k>& x) { none(x); },
      [&](AddTransAction& x) { none(x); },
      [&]<int k>(trans_text_replacement<k>& x) { none(x); },
      [&](AlterTrans& x) { none(x); },
  };
  try {
    for (d_action& a : actions) for_action(c, a, [&] { std::visit(expand, a); });
  } catch (const std::exception&) {
    util::log_and_print(run_of(c), "ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

// ---- phase 4: the actions ----

// The index of the state a label names, or nullopt (with the warning) when it lies outside
// the dialogue.
std::optional<std::size_t> state_in_range(compiler& c, const std::string& name,
                                          std::string_view label, const char* warning) {
  // Throws when the label cannot be resolved at all; only a number outside the dialogue leads to
  // the warning. The warning format has to take a long long and then an int, in that order.
  std::int64_t i = resolve_label(c, name, label);
  const dlg::dlg& d = table_dialogue(c, name);
  std::int64_t n = static_cast<std::int64_t>(d.states.size());
  if (i < 0 || i >= n) {
    util::log_or_print(run_of(c), warning, static_cast<long long>(i), static_cast<int>(n));
    return std::nullopt;
  }
  return static_cast<std::size_t>(i);
}

// The same with the warning "WARNING: %s state #%lld out of range 0-%d, SKIPPED".
std::optional<std::size_t> state_of(compiler& c, const std::string& name, std::string_view label,
                                    const char* keyword) {
  std::int64_t i = resolve_label(c, name, label);
  const dlg::dlg& d = table_dialogue(c, name);
  std::int64_t n = static_cast<std::int64_t>(d.states.size());
  if (i < 0 || i >= n) {
    util::log_or_print(run_of(c), "WARNING: %s state #%lld out of range 0-%d, SKIPPED\n", keyword,
                       static_cast<long long>(i), static_cast<int>(n));
    return std::nullopt;
  }
  return static_cast<std::size_t>(i);
}

template <int kind>
void extend(compiler& c, const extend_action<kind>& e) {
  const bool top = kind == 1;
  const char* keyword = top ? "EXTEND_TOP" : "EXTEND_BOTTOM";
  for (const std::string& label : e.labels) {
    auto i = state_of(c, e.dialogue, label, keyword);
    if (!i) continue;
    auto& list = table_dialogue(c, e.dialogue).states[*i].transitions;
    std::size_t at;
    if (e.position == 0) {
      at = top ? 0 : list.size();
    } else {
      if (e.position < 0)
        throw failure(top ? "EXTEND_TOP #position must be non-negative"
                          : "EXTEND_BOTTOM #position must be non-negative");
      std::int64_t m = static_cast<std::int64_t>(list.size());
      std::int64_t p = e.position;
      if (p >= m) {
        util::log_or_print(run_of(c), "WARNING: %s #position %lld out of range 0-%d\n", keyword,
                           static_cast<long long>(p), static_cast<int>(m));
        p = m - 1;
      }
      // A state without transitions has no position to keep: the new ones are its only ones.
      if (m == 0) p = 0;
      at = static_cast<std::size_t>(top ? p : m - p);
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), e.transitions.begin(),
                e.transitions.end());
  }
}

void replace(compiler& c, Replace& r) {
  for (dlg::dlg_state& s : r.states) {
    // The label of the new state picks the state to replace and remains as the label afterwards.
    auto i = state_in_range(c, r.dialogue, s.label, "WARNING: REPLACE %lld out of range 0-%d\n");
    if (!i) continue;
    replace_state(c, r.dialogue, *i, std::move(s));
  }
}

// Applies f to each listed state in range; the others are reported and skipped.
template <typename F>
void for_states(compiler& c, const std::string& name, const std::vector<std::string>& labels,
                const char* keyword, F&& f) {
  for (const std::string& label : labels) {
    auto i = state_of(c, name, label, keyword);
    if (i) f(table_dialogue(c, name).states[*i]);
  }
}

// Applies f to each transition the reference names; states and transitions outside their
// lists are reported and skipped.
template <typename F>
void for_transitions(compiler& c, const transition_ref& ref, const char* keyword, F&& f) {
  for_states(c, ref.dialogue, ref.states, keyword, [&](dlg::dlg_state& s) {
    if (ref.transitions.empty()) {
      for (dlg::dlg_transition& t : s.transitions) f(t);
      return;
    }
    std::int64_t m = static_cast<std::int64_t>(s.transitions.size());
    for (std::int64_t n : ref.transitions) {
      if (n < 0 || n >= m) {
        util::log_or_print(run_of(c),
                           "WARNING: %s transition #%lld of state [%s] out of range 0-%d, "
                           "SKIPPED\n",
                           keyword, static_cast<long long>(n), s.label.c_str(),
                           static_cast<int>(m));
        continue;
      }
      f(s.transitions[static_cast<std::size_t>(n)]);
    }
  });
}

std::string joined(const std::string& added, const std::string& old) {
  // A() added to B() gives A(), a CR LF and B(). The line break is written even when the old text
  // is empty.
  return added + "\r\n" + old;
}

// Whether a text the replacement of `kind` works on matches the regular expression.
template <int kind>
bool any_match(const regexp::regex& re, const dlg::dlg& d, regexp::budget& b) {
  for (const dlg::dlg_state& s : d.states) {
    if (kind == 1 && regexp::contains(re, s.trigger, b)) return true;
    for (const dlg::dlg_transition& t : s.transitions) {
      const std::optional<std::string>& text = kind == 1 ? t.trigger : t.action;
      if (text && regexp::contains(re, *text, b)) return true;
    }
  }
  return false;
}

// Every match of a text replaced, the matches of one action sharing its budget. No text grows
// past what a file may hold: a pattern that matches between every two characters multiplies
// a text at each replacement.
std::string replaced(const regexp::regex& re, const std::string& templ, std::string_view text,
                     regexp::budget& b) {
  return regexp::replace_all(re, templ, text, b, static_cast<std::size_t>(util::max_file_size));
}

template <int kind>
void text_replace(compiler& c, const text_replacement<kind>& r) {
  regexp::regex re = regexp::compile(r.pattern);
  regexp::budget b;  // one for the whole action
  auto apply = [&](dlg::dlg& d) {
    for (dlg::dlg_state& s : d.states) {
      if (kind == 1) s.trigger = replaced(re, r.replacement, s.trigger, b);
      for (dlg::dlg_transition& t : s.transitions) {
        std::optional<std::string>& text = kind == 1 ? t.trigger : t.action;
        if (text) *text = replaced(re, r.replacement, *text, b);
      }
    }
  };
  if (!r.dialogue_pattern) {
    apply(table_dialogue(c, r.dialogue));
    return;
  }
  for (const std::string& name : r.matched) apply(table_dialogue(c, name));
}

// The transition edits: the UNLESS pattern, when given, keeps a transition as it is when
// it matches the text the edit works on.
struct unless_filter {
  std::optional<regexp::regex> re;
  regexp::budget b;  // one for the whole action
  explicit unless_filter(const std::optional<std::string>& pattern) {
    if (pattern) re = regexp::compile(*pattern);
  }
  bool keeps(const std::optional<std::string>& text) {
    return re && text && regexp::contains(*re, *text, b);
  }
};

void add_trans_action(compiler& c, const AddTransAction& a) {
  unless_filter unless(a.unless);
  for_transitions(c, a.ref, "ADD_TRANS_ACTION", [&](dlg::dlg_transition& t) {
    if (unless.keeps(t.action)) return;
    t.action = t.action ? joined(*t.action, a.action) : a.action;
  });
}

template <int kind>
void trans_text_replace(compiler& c, const trans_text_replacement<kind>& r) {
  regexp::regex re = regexp::compile(r.pattern);
  regexp::budget b;  // one for the whole action
  unless_filter unless(r.unless);
  for_transitions(c, r.ref, kind == 0 ? "REPLACE_TRANS_ACTION" : "REPLACE_TRANS_TRIGGER",
                  [&](dlg::dlg_transition& t) {
                    std::optional<std::string>& text = kind == 0 ? t.action : t.trigger;
                    if (!text || unless.keeps(text)) return;
                    *text = replaced(re, r.replacement, *text, b);
                  });
}

void alter_trans(compiler& c, const AlterTrans& a) {
  for_transitions(c, a.ref, "ALTER_TRANS", [&](dlg::dlg_transition& t) {
    for (const field_change& f : a.changes) {
      switch (f.field) {
        case trans_field::trigger:
          t.trigger = f.text.empty() ? std::nullopt : std::optional<std::string>(f.text);
          break;
        case trans_field::action:
          t.action = f.text.empty() ? std::nullopt : std::optional<std::string>(f.text);
          break;
        case trans_field::reply:
          t.reply = f.value;
          break;
        case trans_field::journal:
          t.journal = f.value;
          break;
        case trans_field::solved_journal:
          t.journal = f.value;
          t.extra_flags |= dlg::solved_journal;
          break;
        case trans_field::unsolved_journal:
          t.journal = f.value;
          t.extra_flags |= dlg::unsolved_journal;
          break;
        case trans_field::flags:
          t.extra_flags = f.number;
          break;
        case trans_field::epilogue:
          t.next = f.target;
          break;
      }
    }
  });
}

void chain2(compiler& c, Chain2& ch) {
  std::vector<std::string> labels;
  labels.reserve(ch.lines.size());
  labels.push_back(ch.label);
  // All labels are fixed before the first state is built, since each state but the last needs the
  // label of the next. With the counter at 4, three lines labelled L become L, !chain_5 and
  // !chain_6, and the last leads to the end label.
  for (std::size_t i = 1; i < ch.lines.size(); ++i) labels.push_back(new_label(c));
  for (std::size_t i = 0; i < ch.lines.size(); ++i) {
    bool last = i + 1 == ch.lines.size();
    const std::string& to = last ? ch.end_dialogue : ch.lines[i + 1].speaker;
    const std::string& to_label = last ? ch.end_label : labels[i + 1];
    // Each state goes into the dialogue of its speaker, so the chain crosses to another dialogue
    // wherever the speaker changes. The text is moved out of the action.
    add_state(c, ch.lines[i].speaker,
              dlg::make_goto_state(std::move(ch.lines[i].text), labels[i], to, to_label));
  }
}

// A final transition of a chain's last line: the line's action runs first, then the
// transition's own (a COPY_TRANS copy keeps what its source transition does).
dlg::dlg_transition final_transition(const dlg::dlg_transition& f, const chain_line& line) {
  dlg::dlg_transition t = f;
  if (line.action) t.action = f.action ? joined(*line.action, *f.action) : *line.action;
  return t;
}

void chain(compiler& c, Chain& action) {
  chain_record& ch = action.chain;
  const std::size_t n = ch.lines.size();
  if (n == 0)
    throw failure("INTERJECT into [" + ch.dialogue + "] state [" + ch.label + "] has no lines");
  // Each line becomes a state of its own, with a label of its own: lines alike in speaker,
  // condition, action and text are said as often as they are written.
  // A line goes to every following line up to the first without a condition, so a run of
  // conditional lines gives transitions in the square of its length: no more than a
  // dialogue file can hold.
  std::uint64_t transitions = 0;
  for (std::size_t k = 0, next_plain = n; k < n; ++k) {
    std::size_t i = n - 1 - k;  // from the last line back, the nearest plain line after it
    transitions += (next_plain == n ? n - i - 1 + ch.finals.size() : next_plain - i);
    if (!ch.lines[i].condition) next_plain = i;
  }
  if (transitions > dlg::max_transitions)
    throw failure(util::format(
        "the chain into [%s] state [%s] would give %llu transitions, more than the %zu a "
        "dialogue file can hold",
        ch.dialogue.c_str(), ch.label.c_str(), static_cast<unsigned long long>(transitions),
        dlg::max_transitions));
  std::vector<dlg::Symbolic> binding(n);
  for (std::size_t k = 0; k < n; ++k) binding[k] = dlg::Symbolic{ch.lines[k].speaker, new_label(c)};
  if (!ch.variable) binding[0] = dlg::Symbolic{ch.dialogue, ch.label};

  for (std::size_t k = 0; k < n; ++k) {
    const chain_line& lk = ch.lines[k];
    std::vector<dlg::dlg_transition> conditional;  // nearest first
    std::vector<dlg::dlg_transition> list;
    std::size_t j = k + 1;
    for (; j < n; ++j) {
      dlg::dlg_transition t = dlg::make_transition(binding[j]);
      t.trigger = ch.lines[j].condition;
      t.action = lk.action;
      if (!ch.lines[j].condition) {
        list.push_back(std::move(t));
        break;
      }
      conditional.push_back(std::move(t));
    }
    if (j >= n)
      for (const dlg::dlg_transition& f : ch.finals) list.push_back(final_transition(f, lk));
    for (auto t = conditional.rbegin(); t != conditional.rend(); ++t) list.push_back(std::move(*t));
    dlg::dlg_state s = dlg::make_state(lk.text, binding[k].label, std::move(list));
    if (k == 0 && ch.trigger) {
      s.trigger = *ch.trigger;
      s.trigger_weight = ch.weight;
    }
    add_state(c, lk.speaker, std::move(s));
  }

  if (ch.variable) {
    const chain_line& l0 = ch.lines[0];
    dlg::dlg_transition t = dlg::make_transition(binding[0]);
    t.trigger = util::format("Global(\"%s\",\"GLOBAL\",0)%s", ch.variable->c_str(),
                             l0.condition ? (" " + *l0.condition).c_str() : "");
    t.action = util::format("SetGlobal(\"%s\",\"GLOBAL\",1)", ch.variable->c_str());
    ExtendBottom e{ch.dialogue, {ch.label}, 0, {std::move(t)}, action.where};
    extend(c, e);
  }
}

void perform(compiler& c, d_action& a) {
  // Every kind of action is named, so that a new kind cannot be forgotten here.
  util::overloaded act{
      [&](Create&) {},  // entered in phase 1
      [&](Append& x) {
        for (dlg::dlg_state& s : x.states) add_state(c, x.dialogue, std::move(s));
      },
      [&]<int k>(extend_action<k>& x) { extend(c, x); },
      [&](Replace& x) { replace(c, x); },
      [&](ReplaceSay& x) {
        for_states(c, x.dialogue, {x.label}, "REPLACE_SAY",
                   [&](dlg::dlg_state& s) { s.say = x.text; });
      },
      [&](SetWeight& x) {
        for_states(c, x.dialogue, {x.label}, "SET_WEIGHT",
                   [&](dlg::dlg_state& s) { s.trigger_weight = x.weight; });
      },
      [&](ReplaceStateTrigger& x) {
        for_states(c, x.dialogue, x.labels, "REPLACE_STATE_TRIGGER",
                   [&](dlg::dlg_state& s) { s.trigger = x.trigger; });
      },
      [&](AddStateTrigger& x) {
        for_states(c, x.dialogue, x.labels, "ADD_STATE_TRIGGER",
                   [&](dlg::dlg_state& s) { s.trigger = joined(x.trigger, s.trigger); });
      },
      [&](AddTransTrigger& x) {
        for_transitions(c, x.ref, "ADD_TRANS_TRIGGER", [&](dlg::dlg_transition& t) {
          t.trigger = t.trigger ? joined(x.trigger, *t.trigger) : x.trigger;
        });
      },
      [&]<int k>(text_replacement<k>& x) { text_replace(c, x); },
      [&](Chain2& x) { chain2(c, x); },
      [&](Chain& x) { chain(c, x); },
      [&](AddTransAction& x) { add_trans_action(c, x); },
      [&]<int k>(trans_text_replacement<k>& x) { trans_text_replace(c, x); },
      [&](AlterTrans& x) { alter_trans(c, x); },
  };
  std::visit(act, a);
}

// ---- phase 2: the dialogues each action names ----

// The dialogues a _REGEXP replacement works on: those of the table whose names the
// pattern matches, and the game's whose names it matches and whose texts hold a match.
template <int kind>
void match_dialogues(compiler& c, load::game& g, text_replacement<kind>& r) {
  regexp::regex names = regexp::compile(r.dialogue, true);
  regexp::regex texts = regexp::compile(r.pattern);
  regexp::budget of_names, of_texts;  // one for each search, over every dialogue
  r.matched.clear();
  for (const table_entry& e : c.table)
    if (regexp::match_at(names, e.name, 0, of_names)) r.matched.push_back(e.name);
  for (const std::string& name : load::resource_names_of_type(g, "DLG")) {
    if (find_dialogue(c, name) || !regexp::match_at(names, name, 0, of_names)) continue;
    if (!dgram::is_plain_dialogue_name(name)) continue;
    dlg::dlg d = load_from_game(c, g, name);
    if (!any_match<kind>(texts, d, of_texts)) continue;
    enter(c, name, std::move(d));
    r.matched.push_back(name);
  }
}

void load_named(compiler& c, load::game& g, d_action& a) {
  // Every kind of action is named, so that a new kind cannot be forgotten here.
  util::overloaded load{
      [&](Create&) {},
      [&](Append& x) { need(c, g, x.dialogue); },
      [&]<int k>(extend_action<k>& x) { need(c, g, x.dialogue); },
      [&](Replace& x) { need(c, g, x.dialogue); },
      [&](ReplaceSay& x) { need(c, g, x.dialogue); },
      [&](SetWeight& x) { need(c, g, x.dialogue); },
      [&]<int k>(trigger_action<k>& x) { need(c, g, x.dialogue); },
      [&](AddTransTrigger& x) { need(c, g, x.ref.dialogue); },
      [&]<int k>(text_replacement<k>& x) {
        if (x.dialogue_pattern)
          match_dialogues(c, g, x);
        else
          need(c, g, x.dialogue);
      },
      [&](Chain2& x) {
        need(c, g, x.dialogue);
        for (const chain2_line& l : x.lines) need(c, g, l.speaker);
      },
      [&](Chain& x) {
        need(c, g, x.chain.dialogue);
        for (const chain_line& l : x.chain.lines) need(c, g, l.speaker);
      },
      [&](AddTransAction& x) { need(c, g, x.ref.dialogue); },
      [&]<int k>(trans_text_replacement<k>& x) { need(c, g, x.ref.dialogue); },
      [&](AlterTrans& x) { need(c, g, x.ref.dialogue); },
  };
  std::visit(load, a);
}

// ---- phase 5 ----

void resolve_strings(const compiler& c, tra::translations& tr, load::game& g, dlg::dlg& d) {
  try {
    for (dlg::dlg_state& s : d.states) {
      s.say = tra::resolve_string(tr, g, s.say);
      for (dlg::dlg_transition& t : s.transitions) {
        t.reply = tra::resolve_option(tr, g, t.reply);
        t.journal = tra::resolve_option(tr, g, t.journal);
      }
    }
  } catch (const std::exception&) {
    util::log_and_print(run_of(c), "ERROR: cannot resolve strings in %s\n", d.name.c_str());
    throw;
  }
}

// A transition by state number into a dialogue that is neither in the table nor in the game
// leads nowhere: warned once per dialogue, at the first place in the D files that names it.
// (A label that is no number cannot be resolved there: that is an error of its own.)
void warn_missing_targets(compiler& c, load::game& g) {
  std::set<std::string, std::less<>> checked;
  for (const table_entry& e : c.table)
    for (const dlg::dlg_state& s : e.dialogue.states)
      for (const dlg::dlg_transition& t : s.transitions) {
        const auto* target = std::get_if<dlg::Symbolic>(&t.next);
        if (!target || !util::parse_integer(target->label) || c.positions.count(target->dialogue) ||
            !checked.insert(util::upper(target->dialogue)).second ||
            load::resource_exists(g, target->dialogue, "DLG"))
          continue;
        const char* what = "is neither in the game nor compiled in this run";
        if (const dgram::label_use* u = dgram::find_use(c.uses, target->dialogue, target->label))
          util::log_and_print(run_of(c), "WARNING: [%s] at line %d column %d: dialogue [%s] %s\n",
                              c.uses.files[u->file].c_str(), u->line, u->column,
                              target->dialogue.c_str(), what);
        else
          util::log_and_print(run_of(c), "WARNING: dialogue [%s] %s\n", target->dialogue.c_str(),
                              what);
      }
}

void resolve_labels(compiler& c, dlg::dlg& d) {
  // Has to wait for the last action, when states are no longer added or relabelled. Transitions
  // that are not Symbolic are left alone, among them those an earlier compile_d has already
  // resolved.
  for (dlg::dlg_state& s : d.states)
    for (dlg::dlg_transition& t : s.transitions)
      if (auto* sym = std::get_if<dlg::Symbolic>(&t.next)) {
        // sym points into t.next, so the new Extern is built from its strings before the
        // assignment replaces what it points to.
        std::int64_t n = resolve_label(c, sym->dialogue, sym->label);
        t.next = dlg::Extern{std::move(sym->dialogue), n};
      }
}

}  // namespace

// ---- interface ----

dgram::parse_options parse_options_for(compiler& c, const tra::resolver& r) {
  // The options hold pointers into c, which has to stay in place while they are used. The checks
  // for triggers and actions are left unset, for the caller to fill in.
  dgram::parse_options o;
  o.labels = &c.labels;
  o.resolver = r;
  o.uses = &c.uses;
  return o;
}

void queue_actions(compiler& c, std::vector<d_action> actions) {
  if (c.pending.empty()) {
    c.pending = std::move(actions);
    return;
  }
  // The newer list goes in front: a, b queued first and then c give c, a, b. The order within a
  // list is kept.
  actions.reserve(actions.size() + c.pending.size());
  for (d_action& a : c.pending) actions.push_back(std::move(a));
  c.pending = std::move(actions);
}

void compile_d(compiler& c, tra::translations& tr, load::game& g, std::vector<d_action> actions) {
  if (!c.run) c.run = g.run;
  stats::time(run_of(c), "preprocess", [&] {
    for (d_action& a : actions) {
      auto* create = std::get_if<Create>(&a);
      if (!create) continue;
      const std::string name = create->dialogue.name;
      if (find_dialogue(c, name)) {
        for_action(c, a, [&] {
          util::log_and_print(run_of(c), "BEGIN %s when %s is already loaded/created\n",
                              name.c_str(), name.c_str());
          util::log_and_print(run_of(c),
                              "(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n",
                              name.c_str(), name.c_str());
          throw failure("invalid D file");
        });
      }
      util::log_or_print(run_of(c), "Adding %s to internal list of available DLGs\n", name.c_str());
      // The dialogue moves into the table; the action keeps only its name.
      dlg::dlg d;
      d.name = name;
      std::swap(d, create->dialogue);
      enter(c, name, std::move(d));
    }
  });
  stats::time(run_of(c), "preprocess", [&] {
    for (d_action& a : actions) for_action(c, a, [&] { load_named(c, g, a); });
  });
  stats::time(run_of(c), "process copy_trans", [&] { process_copy_trans(c, g, actions); });
  stats::time(run_of(c), "process actions", [&] {
    for (d_action& a : actions) for_action(c, a, [&] { perform(c, a); });
  });
  stats::time(run_of(c), "check targets", [&] { warn_missing_targets(c, g); });
  for (table_entry& e : c.table) {
    try {
      stats::time(run_of(c), "resolve strings", [&] { resolve_strings(c, tr, g, e.dialogue); });
      stats::time(run_of(c), "resolve labels", [&] { resolve_labels(c, e.dialogue); });
    } catch (const std::exception&) {
      util::log_and_print(run_of(c), "ERROR: Cannot postprocess %s\n", e.name.c_str());
      throw;
    }
  }
}

void compile_pending(compiler& c, tra::translations& tr, load::game& g) {
  // The queue is emptied before the work starts, so a compile that fails does not leave its
  // actions to be run again.
  compile_d(c, tr, g, std::exchange(c.pending, {}));
}

// The run and the label counter are kept, so labels generated afterwards do not repeat earlier
// ones.
void reset_d(compiler& c) {
  c.pending.clear();
  c.table.clear();
  c.positions.clear();
  c.labels_of.clear();
  c.uses = {};
}

dlg::dlg* find_dialogue(compiler& c, std::string_view name) {
  std::string storage;
  auto it = c.positions.find(key_of(name, storage));
  return it == c.positions.end() ? nullptr : &c.table[it->second].dialogue;
}

// Turns a label into a state number. In a dialogue of the table a state with exactly this label
// comes first, then the label read as a number; for other dialogues only a number will do. When
// state 2 is labelled 5, the label 5 gives 2; without such a state it gives 5 and a warning. The
// number may lie outside the dialogue, so callers that index states check the range.
std::int64_t resolve_label(compiler& c, std::string_view d, std::string_view l) {
  dlg::dlg* dialogue = find_dialogue(c, d);
  // A string_view need not end in a zero byte, so %s gets a string made for it, and only when a
  // message is written.
  auto label = [&] { return std::string(l); };
  auto name = [&] { return std::string(d); };
  if (!dialogue) {
    if (auto number = util::parse_integer(l)) return *number;
    util::log_and_print(run_of(c),
                        "ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n",
                        label().c_str(), name().c_str());
    report_use(c, d, l);
    throw failure(cannot_resolve);
  }
  label_index& x = index_of(c, d, *dialogue);
  auto it = x.states.find(l);
  std::size_t count = it == x.states.end() ? 0 : it->second.size();
  // Two states with the same label leave nothing to choose by, so this fails even if the label
  // could be read as a number.
  if (count > 1) {
    util::log_and_print(run_of(c),
                        "ERROR: internal label [%s] appears %d times in processed DLG [%s]\n",
                        label().c_str(), static_cast<int>(count), name().c_str());
    throw failure(cannot_resolve);
  }
  if (count == 1) return static_cast<std::int64_t>(it->second.front());
  if (auto number = util::parse_integer(l)) {
    util::log_and_print(run_of(c), "WARNING: internal label [%s] not found in processed DLG [%s]\n",
                        label().c_str(), name().c_str());
    return *number;
  }
  std::string known;
  for (const dlg::dlg_state& s : dialogue->states) known += " " + s.label;
  util::log_and_print(run_of(c),
                      "ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown "
                      "labels:%s\n",
                      label().c_str(), name().c_str(), known.c_str());
  report_use(c, d, l);
  throw failure(cannot_resolve);
}

std::string new_label(compiler& c) {
  return dgram::new_label(c.labels);
}

}  // namespace orvan::dc
