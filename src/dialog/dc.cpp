#include "dialog/dc.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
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

void enter(compiler& c, const std::string& name, dlg::dlg d) {
  c.positions.emplace(name, c.table.size());
  c.table.push_back(table_entry{name, std::move(d)});
  c.labels_of.erase(name);
}

label_index& index_of(compiler& c, std::string_view name, const dlg::dlg& d) {
  auto it = c.labels_of.find(name);
  if (it != c.labels_of.end()) return it->second;
  label_index& x = c.labels_of[std::string(name)];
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
  auto it = c.labels_of.find(name);
  if (it != c.labels_of.end()) it->second.states[s.label].push_back(d.states.size());
  d.states.push_back(std::move(s));
}

// Replaces state i as a whole, keeping the label index in step.
void replace_state(compiler& c, const std::string& name, std::size_t i, dlg::dlg_state s) {
  dlg::dlg& d = table_dialogue(c, name);
  auto it = c.labels_of.find(name);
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
  if (c.positions.count(name)) return;
  enter(c, name, load_from_game(c, g, name));
}

// ---- phase 3: COPY_TRANS ----

struct copy_sources {
  compiler& c;
  load::game& g;
  // Dialogues loaded for their transitions only; they do not enter the table.
  std::unordered_map<std::string, dlg::dlg> outside;
};

const std::vector<dlg::dlg_transition>& source_transitions(copy_sources& s, const dlg::Copy& copy) {
  const dlg::dlg* d = find_dialogue(s.c, copy.dialogue);
  if (!d) {
    auto it = s.outside.find(copy.dialogue);
    if (it == s.outside.end())
      it = s.outside.emplace(copy.dialogue, load_from_game(s.c, s.g, copy.dialogue)).first;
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
    const auto& copies = source_transitions(s, std::get<dlg::Copy>(t.next));
    expanded.insert(expanded.end(), copies.begin(), copies.end());
  }
  list = std::move(expanded);
}

void expand_copies(copy_sources& s, std::vector<dlg::dlg_state>& states) {
  for (dlg::dlg_state& st : states) expand_copies(s, st.transitions);
}

void process_copy_trans(compiler& c, load::game& g, std::vector<d_action>& actions) {
  copy_sources s{c, g, {}};
  try {
    for (d_action& a : actions) {
      for_action(c, a, [&] {
        std::visit(
            [&](auto& x) {
              using T = std::decay_t<decltype(x)>;
              if constexpr (std::is_same_v<T, Create>) {
                expand_copies(s, table_dialogue(c, x.dialogue.name).states);
              } else if constexpr (std::is_same_v<T, Append> || std::is_same_v<T, Replace>) {
                expand_copies(s, x.states);
              } else if constexpr (std::is_same_v<T, ExtendBottom> ||
                                   std::is_same_v<T, ExtendTop>) {
                expand_copies(s, x.transitions);
              } else if constexpr (std::is_same_v<T, Chain>) {
                expand_copies(s, x.chain.finals);
              }
            },
            a);
      });
    }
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
  std::int64_t i = resolve_label(c, name, label);
  const dlg::dlg& d = table_dialogue(c, name);
  std::int64_t n = static_cast<std::int64_t>(d.states.size());
  if (i < 0 || i >= n) {
    util::log_or_print(run_of(c), warning, static_cast<long long>(i), static_cast<int>(n));
    return std::nullopt;
  }
  return static_cast<std::size_t>(i);
}

template <int kind>
void extend(compiler& c, const extend_action<kind>& e) {
  const bool top = kind == 1;
  const char* range = top ? "WARNING: EXTEND_TOP state #%lld out of range 0-%d, SKIPPED\n"
                          : "WARNING: EXTEND_BOTTOM state #%lld out of range 0-%d, SKIPPED\n";
  for (const std::string& label : e.labels) {
    auto i = state_in_range(c, e.dialogue, label, range);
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
        util::log_or_print(run_of(c),
                           top ? "WARNING: EXTEND_TOP #position %lld out of range 0-%d\n"
                               : "WARNING: EXTEND_BOTTOM #position %lld out of range 0-%d\n",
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
    auto i = state_in_range(c, r.dialogue, s.label, "WARNING: REPLACE %lld out of range 0-%d\n");
    if (!i) continue;
    replace_state(c, r.dialogue, *i, std::move(s));
  }
}

// Applies f to each listed state in range; the others are reported and skipped.
template <typename F>
void for_states(compiler& c, const std::string& name, const std::vector<std::string>& labels,
                const char* warning, F&& f) {
  for (const std::string& label : labels) {
    auto i = state_in_range(c, name, label, warning);
    if (i) f(table_dialogue(c, name).states[*i]);
  }
}

std::string joined(const std::string& added, const std::string& old) {
  return added + "\r\n" + old;
}

template <int kind>
void text_replace(compiler& c, const text_replacement<kind>& r) {
  regexp::regex re = regexp::compile(r.pattern);
  dlg::dlg& d = table_dialogue(c, r.dialogue);
  regexp::budget b;  // one for the whole dialogue
  // No text grows past what a file may hold: an empty match at every character would double
  // a text at each replacement.
  constexpr auto largest = static_cast<std::size_t>(util::max_file_size);
  for (dlg::dlg_state& s : d.states) {
    if (kind == 1) s.trigger = regexp::replace_all(re, r.replacement, s.trigger, b, largest);
    for (dlg::dlg_transition& t : s.transitions) {
      std::optional<std::string>& text = kind == 1 ? t.trigger : t.action;
      if (text) *text = regexp::replace_all(re, r.replacement, *text, b, largest);
    }
  }
}

void chain2(compiler& c, Chain2& ch) {
  std::vector<std::string> labels;
  labels.reserve(ch.lines.size());
  labels.push_back(ch.label);
  for (std::size_t i = 1; i < ch.lines.size(); ++i) labels.push_back(new_label(c));
  for (std::size_t i = 0; i < ch.lines.size(); ++i) {
    bool last = i + 1 == ch.lines.size();
    const std::string& to = last ? ch.end_dialogue : ch.lines[i + 1].speaker;
    const std::string& to_label = last ? ch.end_label : labels[i + 1];
    add_state(c, ch.lines[i].speaker,
              dlg::make_goto_state(std::move(ch.lines[i].text), labels[i], to, to_label));
  }
}

// The content a chain line is bound by.
std::size_t line_hash(const chain_line& l) {
  std::hash<std::string> h;
  std::size_t v = h(l.speaker);
  v = v * 1000003u ^ (l.condition ? h(*l.condition) : 7u);
  v = v * 1000003u ^ (l.action ? h(*l.action) : 11u);
  v = v * 1000003u ^ l.text.index();
  if (const auto* s = std::get_if<dlg::Strref>(&l.text))
    v = v * 1000003u ^ std::hash<std::int64_t>{}(s->n);
  if (const auto* r = std::get_if<dlg::TraRef>(&l.text))
    v = v * 1000003u ^ std::hash<std::int64_t>{}(r->n);
  if (const auto* x = std::get_if<dlg::Literal>(&l.text))
    v = v * 1000003u ^ tra::literal_hash{}(x->text);
  return v;
}

bool same_line(const chain_line& a, const chain_line& b) {
  return a.speaker == b.speaker && a.condition == b.condition && a.action == b.action &&
         a.text == b.text;
}

void chain(compiler& c, Chain& action) {
  chain_record& ch = action.chain;
  const std::size_t n = ch.lines.size();
  if (n == 0)
    throw failure("INTERJECT into [" + ch.dialogue + "] state [" + ch.label + "] has no lines");
  // Each line is bound by its content: lines alike in speaker, condition, action and text
  // share one binding, the one made last.
  std::vector<std::size_t> owner(n);
  std::vector<dlg::Symbolic> binding(n);
  std::unordered_multimap<std::size_t, std::size_t> by_content;
  for (std::size_t k = 0; k < n; ++k) {
    std::string label = new_label(c);
    std::size_t h = line_hash(ch.lines[k]);
    owner[k] = k;
    auto [first, last] = by_content.equal_range(h);
    for (auto it = first; it != last; ++it)
      if (same_line(ch.lines[it->second], ch.lines[k])) owner[k] = it->second;
    if (owner[k] == k) by_content.emplace(h, k);
    binding[owner[k]] = dlg::Symbolic{ch.lines[k].speaker, std::move(label)};
  }
  if (!ch.variable) binding[owner[0]] = dlg::Symbolic{ch.dialogue, ch.label};
  auto bound = [&](std::size_t k) -> const dlg::Symbolic& { return binding[owner[k]]; };

  for (std::size_t k = 0; k < n; ++k) {
    const chain_line& lk = ch.lines[k];
    std::vector<dlg::dlg_transition> conditional;  // nearest first
    std::vector<dlg::dlg_transition> list;
    std::size_t j = k + 1;
    for (; j < n; ++j) {
      dlg::dlg_transition t = dlg::make_transition(bound(j));
      t.trigger = ch.lines[j].condition;
      t.action = lk.action;
      if (!ch.lines[j].condition) {
        list.push_back(std::move(t));
        break;
      }
      conditional.push_back(std::move(t));
    }
    if (j >= n) {
      for (const dlg::dlg_transition& f : ch.finals) {
        list.push_back(f);
        list.back().action = lk.action;
      }
    }
    for (auto t = conditional.rbegin(); t != conditional.rend(); ++t) list.push_back(std::move(*t));
    dlg::dlg_state s = dlg::make_state(lk.text, bound(k).label, std::move(list));
    if (k == 0 && ch.trigger) {
      s.trigger = *ch.trigger;
      s.trigger_weight = ch.weight;
    }
    add_state(c, lk.speaker, std::move(s));
  }

  if (ch.variable) {
    const chain_line& l0 = ch.lines[0];
    dlg::dlg_transition t = dlg::make_transition(bound(0));
    t.trigger = util::format("Global(\"%s\",\"GLOBAL\",0)%s", ch.variable->c_str(),
                             l0.condition ? (" " + *l0.condition).c_str() : "");
    t.action = util::format("SetGlobal(\"%s\",\"GLOBAL\",1)", ch.variable->c_str());
    ExtendBottom e{ch.dialogue, {ch.label}, 0, {std::move(t)}, action.where};
    extend(c, e);
  }
}

void perform(compiler& c, d_action& a) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Create>) {
          // entered in phase 1
        } else if constexpr (std::is_same_v<T, Append>) {
          for (dlg::dlg_state& s : x.states) add_state(c, x.dialogue, std::move(s));
        } else if constexpr (std::is_same_v<T, ExtendBottom> || std::is_same_v<T, ExtendTop>) {
          extend(c, x);
        } else if constexpr (std::is_same_v<T, Replace>) {
          replace(c, x);
        } else if constexpr (std::is_same_v<T, ReplaceSay>) {
          for_states(c, x.dialogue, {x.label},
                     "WARNING: REPLACE_SAY state #%lld out of range 0-%d, SKIPPED\n",
                     [&](dlg::dlg_state& s) { s.say = x.text; });
        } else if constexpr (std::is_same_v<T, SetWeight>) {
          for_states(c, x.dialogue, {x.label},
                     "WARNING: SET_WEIGHT state #%lld out of range 0-%d, SKIPPED\n",
                     [&](dlg::dlg_state& s) { s.trigger_weight = x.weight; });
        } else if constexpr (std::is_same_v<T, ReplaceStateTrigger>) {
          for_states(c, x.dialogue, x.labels,
                     "WARNING: REPLACE_STATE_TRIGGER state #%lld out of range 0-%d, SKIPPED\n",
                     [&](dlg::dlg_state& s) { s.trigger = x.trigger; });
        } else if constexpr (std::is_same_v<T, AddStateTrigger>) {
          for_states(c, x.dialogue, x.labels,
                     "WARNING: ADD_STATE_TRIGGER state #%lld out of range 0-%d, SKIPPED\n",
                     [&](dlg::dlg_state& s) { s.trigger = joined(x.trigger, s.trigger); });
        } else if constexpr (std::is_same_v<T, AddTransTrigger>) {
          for_states(c, x.dialogue, x.labels,
                     "WARNING: ADD_TRANS_TRIGGER state #%lld out of range 0-%d, SKIPPED\n",
                     [&](dlg::dlg_state& s) {
                       for (dlg::dlg_transition& t : s.transitions)
                         t.trigger = t.trigger ? joined(x.trigger, *t.trigger) : x.trigger;
                     });
        } else if constexpr (std::is_same_v<T, ReplaceActionText> ||
                             std::is_same_v<T, ReplaceTriggerText>) {
          text_replace(c, x);
        } else if constexpr (std::is_same_v<T, Chain2>) {
          chain2(c, x);
        } else if constexpr (std::is_same_v<T, Chain>) {
          chain(c, x);
        }
      },
      a);
}

// ---- phase 2: the dialogues each action names ----

void load_named(compiler& c, load::game& g, const d_action& a) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Create>) {
        } else if constexpr (std::is_same_v<T, Chain2>) {
          need(c, g, x.dialogue);
          for (const chain2_line& l : x.lines) need(c, g, l.speaker);
        } else if constexpr (std::is_same_v<T, Chain>) {
          need(c, g, x.chain.dialogue);
          for (const chain_line& l : x.chain.lines) need(c, g, l.speaker);
        } else {
          need(c, g, x.dialogue);
        }
      },
      a);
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

void resolve_labels(compiler& c, dlg::dlg& d) {
  for (dlg::dlg_state& s : d.states)
    for (dlg::dlg_transition& t : s.transitions)
      if (auto* sym = std::get_if<dlg::Symbolic>(&t.next)) {
        std::int64_t n = resolve_label(c, sym->dialogue, sym->label);
        t.next = dlg::Extern{std::move(sym->dialogue), n};
      }
}

}  // namespace

// ---- interface ----

dgram::parse_options parse_options_for(compiler& c, const tra::resolver& r) {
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
      if (c.positions.count(name)) {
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
    for (const d_action& a : actions) for_action(c, a, [&] { load_named(c, g, a); });
  });
  stats::time(run_of(c), "process copy_trans", [&] { process_copy_trans(c, g, actions); });
  stats::time(run_of(c), "process actions", [&] {
    for (d_action& a : actions) for_action(c, a, [&] { perform(c, a); });
  });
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
  compile_d(c, tr, g, std::exchange(c.pending, {}));
}

void reset_d(compiler& c) {
  c.pending.clear();
  c.table.clear();
  c.positions.clear();
  c.labels_of.clear();
  c.uses = {};
}

dlg::dlg* find_dialogue(compiler& c, std::string_view name) {
  auto it = c.positions.find(name);
  return it == c.positions.end() ? nullptr : &c.table[it->second].dialogue;
}

std::int64_t resolve_label(compiler& c, std::string_view d, std::string_view l) {
  dlg::dlg* dialogue = find_dialogue(c, d);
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
