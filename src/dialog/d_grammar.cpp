#include "dialog/d_grammar.hpp"

#include <algorithm>
#include <utility>

#include "common/failure.hpp"
#include "common/text.hpp"

namespace orvan::dgram {

using syntax::tok;
using syntax::token;

std::string new_label(label_counter& c) {
  return "!chain_" + std::to_string(++c.last);
}

const label_use* find_use(const label_uses& u, std::string_view dialogue, std::string_view label) {
  for (const label_use& x : u.uses)
    if (x.dialogue == dialogue && x.label == label) return &x;
  return nullptr;
}

namespace {

const char* const no_unit = "No current unit (use BEGIN)";
constexpr int max_appendi_depth = 1000;

struct d_parser {
  dparse::parser& p;
  const parse_options& o;
  std::string file;                 // named in the check contexts
  std::size_t file_index = 0;       // in o.uses->files
  std::optional<std::string> unit;  // the current unit
  std::vector<d_action> actions;    // top-level actions in file order
  std::vector<d_action> hoisted;    // in the order they were hoisted
  int appendi_depth = 0;            // APPENDI blocks open around the current position
};

std::string word(d_parser& d, const char* what) {
  return std::string(syntax::expect(d.p, tok::STRING, what).text);
}

std::string name(d_parser& d, const char* what) {
  return util::upper(word(d, what));
}

syntax::source& src(d_parser& d) {
  return syntax::source_of(d.p);
}

// The position of the token the source describes, as the origin of an action.
action_origin origin_here(d_parser& d) {
  const syntax::source& c = src(d);
  return action_origin{d.file, std::string(c.last_token()), c.line, c.column - c.token_length};
}

void set_origin(d_action& a, action_origin where) {
  std::visit([&](auto& x) { x.where = std::move(where); }, a);
}

// Records that the token just consumed names a state of the dialogue.
void note_use(d_parser& d, const std::string& dialogue, const std::string& label) {
  if (!d.o.uses) return;
  const syntax::source& c = src(d);
  d.o.uses->uses.push_back(
      label_use{dialogue, label, c.line, c.column - c.token_length, d.file_index});
}

// A state label of the dialogue, its use recorded.
std::string label_of(d_parser& d, const std::string& dialogue, const char* what) {
  std::string label = word(d, what);
  note_use(d, dialogue, label);
  return label;
}

// The labels that follow while the next token is a STRING.
void more_labels(d_parser& d, const std::string& dialogue, std::vector<std::string>& labels) {
  while (syntax::at(d.p, tok::STRING)) {
    labels.emplace_back(syntax::advance(d.p).text);
    note_use(d, dialogue, labels.back());
  }
}

const std::string& current_unit(d_parser& d) {
  if (!d.unit) syntax::parse_error(src(d), no_unit);
  return *d.unit;
}

// Where the text of the STRING token just consumed starts: the line and column of its
// first character, after the opening delimiter of a delimited text.
syntax::text_position text_start(const syntax::source& c, std::string_view text,
                                 const std::string& file) {
  std::string_view all = c.text;
  std::size_t start = std::min(c.token_start, all.size());
  int offset = start < all.size() && (all[start] == '~' || all[start] == '"') ? 1 : 0;
  int newlines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (newlines == 0) return {file, c.line, c.column - c.token_length + offset};
  // The token began on an earlier line: count its column from that line's start.
  std::size_t line_start = all.rfind('\n', start == 0 ? 0 : start - 1);
  int column =
      static_cast<int>(line_start == std::string_view::npos ? start + 1 : start - line_start);
  return {file, c.line - newlines, column + offset};
}

enum class script { triggers, actions };

// A STRING holding a trigger or action text, checked when the caller asked for it and the
// text is not empty (an empty list is always valid).
std::string script_text(d_parser& d, script kind, const char* what) {
  token t = syntax::expect(d.p, tok::STRING, what);
  const script_check& check = kind == script::triggers ? d.o.check_triggers : d.o.check_actions;
  if (check && !t.text.empty()) check(t.text, text_start(src(d), t.text, d.file));
  return std::string(t.text);
}

std::string trigger_text(d_parser& d) {
  return script_text(d, script::triggers, "a trigger text");
}
std::string action_text(d_parser& d) {
  return script_text(d, script::actions, "an action text");
}

std::int64_t integer_word(d_parser& d, const char* what) {
  std::string_view text = syntax::expect(d.p, tok::STRING, what).text;
  return syntax::int_of_token(src(d), text);
}

std::int64_t string_ref(d_parser& d, const char* what) {
  return syntax::expect(d.p, tok::STRING_REF, what).number;
}

// ---- transitions ----

bool at_transition(d_parser& d) {
  tok k = syntax::peek(d.p).kind;
  return k == tok::IF || k == tok::COPY_TRANS;
}

dlg::dlg_transition transition(d_parser& d) {
  if (syntax::accept(d.p, tok::COPY_TRANS)) {
    std::string dialogue = word(d, "the dialogue of COPY_TRANS");
    std::string label = label_of(d, dialogue, "the state label of COPY_TRANS");
    return dlg::make_transition(dlg::Copy{std::move(dialogue), std::move(label)});
  }
  syntax::expect(d.p, tok::IF, "IF or COPY_TRANS");
  dlg::dlg_transition t;
  std::string trigger = trigger_text(d);
  if (!trigger.empty()) t.trigger = std::move(trigger);
  syntax::accept(d.p, tok::THEN);
  for (;;) {
    switch (syntax::peek(d.p).kind) {
      case tok::REPLY:
        syntax::advance(d.p);
        t.reply = dparse::parse_text(d.p, d.o.resolver);
        continue;
      case tok::DO:
        syntax::advance(d.p);
        t.action = action_text(d);
        continue;
      case tok::JOURNAL:
        syntax::advance(d.p);
        t.journal = dparse::parse_text(d.p, d.o.resolver);
        continue;
      case tok::FLAGS:
        syntax::advance(d.p);
        t.extra_flags = integer_word(d, "the number of FLAGS");
        continue;
      default:
        break;
    }
    break;
  }
  switch (syntax::peek(d.p).kind) {
    case tok::GOTO: {
      syntax::advance(d.p);
      const std::string& unit = current_unit(d);
      std::string label = label_of(d, unit, "the state label of GOTO");
      t.next = dlg::Symbolic{unit, std::move(label)};
      break;
    }
    case tok::EXTERN: {
      syntax::advance(d.p);
      std::string dialogue = name(d, "the dialogue of EXTERN");
      std::string label = label_of(d, dialogue, "the state label of EXTERN");
      t.next = dlg::Symbolic{std::move(dialogue), std::move(label)};
      break;
    }
    case tok::EXIT:
      syntax::advance(d.p);
      t.next = dlg::Exit{};
      break;
    default:
      syntax::fail_at_next(d.p, "expected REPLY, DO, JOURNAL, FLAGS, GOTO, EXTERN or EXIT");
  }
  return t;
}

std::vector<dlg::dlg_transition> transitions(d_parser& d) {
  std::vector<dlg::dlg_transition> list;
  while (at_transition(d)) list.push_back(transition(d));
  return list;
}

// ---- state items ----

void state_items(d_parser& d, std::vector<dlg::dlg_state>& states);

// IF [WEIGHT #w] trigger [THEN] [BEGIN] label SAY text { = text } { transition } END
// Several SAY texts become as many states, linked by transitions in the current unit.
void state(d_parser& d, std::vector<dlg::dlg_state>& states) {
  syntax::expect(d.p, tok::IF, "IF");
  std::optional<std::int64_t> weight;
  if (syntax::accept(d.p, tok::WEIGHT)) weight = string_ref(d, "#weight after WEIGHT");
  std::string trigger = trigger_text(d);
  syntax::accept(d.p, tok::THEN);
  syntax::accept(d.p, tok::BEGIN);
  std::string label = word(d, "a state label");
  syntax::expect(d.p, tok::SAY, "SAY");
  states.push_back(dlg::make_state(dparse::parse_text(d.p, d.o.resolver), std::move(label), {}));
  states.back().trigger = std::move(trigger);
  states.back().trigger_weight = weight;
  while (syntax::accept(d.p, tok::EQUALS)) {
    const std::string& unit = current_unit(d);
    std::string next = new_label(*d.o.labels);
    note_use(d, unit, next);
    states.back().transitions.push_back(dlg::make_transition(dlg::Symbolic{unit, next}));
    states.push_back(dlg::make_state(dparse::parse_text(d.p, d.o.resolver), std::move(next), {}));
  }
  states.back().transitions = transitions(d);
  syntax::expect(d.p, tok::END, "END of the state");
}

// APPENDI name { state item } END, hoisted out of the enclosing block.
void appendi(d_parser& d) {
  syntax::expect(d.p, tok::APPENDI);
  action_origin where = origin_here(d);
  // Each open block is a level of recursion; no real file comes near this.
  if (++d.appendi_depth > max_appendi_depth)
    syntax::parse_error(src(d),
                        util::format("APPENDI blocks nested more than %d deep", max_appendi_depth));
  Append a;
  a.dialogue = name(d, "the dialogue of APPENDI");
  std::optional<std::string> outer = std::exchange(d.unit, a.dialogue);
  state_items(d, a.states);
  syntax::expect(d.p, tok::END, "END of APPENDI");
  d.unit = std::move(outer);
  a.where = std::move(where);
  d.hoisted.emplace_back(std::move(a));
  --d.appendi_depth;
}

// CHAIN2 name label text { (= | ==) text } END name label, hoisted out of the enclosing
// block. "==" switches the speaker between the CHAIN2 dialogue and the current unit.
void chain2(d_parser& d) {
  syntax::expect(d.p, tok::CHAIN2);
  Chain2 c;
  c.where = origin_here(d);
  c.dialogue = word(d, "the dialogue of CHAIN2");
  c.label = word(d, "the label of CHAIN2");
  bool other = false;  // whether the current unit speaks
  c.lines.push_back(chain2_line{c.dialogue, dparse::parse_text(d.p, d.o.resolver)});
  for (;;) {
    if (syntax::accept(d.p, tok::EQUALSEQUALS))
      other = !other;
    else if (!syntax::accept(d.p, tok::EQUALS))
      break;
    std::string speaker = other ? current_unit(d) : c.dialogue;
    c.lines.push_back(chain2_line{std::move(speaker), dparse::parse_text(d.p, d.o.resolver)});
  }
  syntax::expect(d.p, tok::END, "=, == or END of CHAIN2");
  c.end_dialogue = name(d, "the dialogue after END of CHAIN2");
  c.end_label = label_of(d, c.end_dialogue, "the label after END of CHAIN2");
  d.hoisted.emplace_back(std::move(c));
}

void state_items(d_parser& d, std::vector<dlg::dlg_state>& states) {
  for (;;) {
    switch (syntax::peek(d.p).kind) {
      case tok::IF:
        state(d, states);
        continue;
      case tok::APPENDI:
        appendi(d);
        continue;
      case tok::CHAIN2:
        chain2(d);
        continue;
      default:
        return;
    }
  }
}

// ---- chains ----

// [ IF condition THEN ] text [ DO action ]
chain_line chain_line_of(d_parser& d, const std::string& speaker) {
  chain_line l;
  l.speaker = speaker;
  if (syntax::accept(d.p, tok::IF)) {
    l.condition = trigger_text(d);
    syntax::expect(d.p, tok::THEN, "THEN after the condition of a chain line");
  }
  l.text = dparse::parse_text(d.p, d.o.resolver);
  if (syntax::accept(d.p, tok::DO)) l.action = action_text(d);
  return l;
}

// chain line { = chain line }: every line of the group takes the first line's condition.
void chain_body(d_parser& d, const std::string& speaker, std::vector<chain_line>& lines) {
  std::size_t first = lines.size();
  lines.push_back(chain_line_of(d, speaker));
  while (syntax::accept(d.p, tok::EQUALS)) {
    lines.push_back(chain_line_of(d, speaker));
    lines.back().condition = lines[first].condition;
  }
}

// { == speaker chain body }
void speaker_bodies(d_parser& d, std::vector<chain_line>& lines) {
  while (syntax::accept(d.p, tok::EQUALSEQUALS)) {
    std::string speaker = name(d, "the speaker after ==");
    chain_body(d, speaker, lines);
  }
}

Chain chain(d_parser& d) {
  syntax::expect(d.p, tok::CHAIN3);
  chain_record c;
  if (syntax::accept(d.p, tok::IF)) {
    if (syntax::accept(d.p, tok::WEIGHT)) c.weight = string_ref(d, "#weight after WEIGHT");
    c.trigger = trigger_text(d);
    syntax::expect(d.p, tok::THEN, "THEN after the entry trigger of CHAIN");
  }
  c.dialogue = name(d, "the dialogue of CHAIN");
  c.label = word(d, "the label of CHAIN");
  d.unit = c.dialogue;
  chain_body(d, c.dialogue, c.lines);
  speaker_bodies(d, c.lines);
  switch (syntax::peek(d.p).kind) {
    case tok::END:
    case tok::EXTERN: {
      syntax::advance(d.p);
      std::string dialogue = name(d, "the dialogue at the end of CHAIN");
      std::string label = label_of(d, dialogue, "the label at the end of CHAIN");
      c.finals.push_back(
          dlg::make_transition(dlg::Symbolic{std::move(dialogue), std::move(label)}));
      break;
    }
    case tok::COPY_TRANS: {
      syntax::advance(d.p);
      std::string dialogue = name(d, "the dialogue of COPY_TRANS");
      std::string label = label_of(d, dialogue, "the state label of COPY_TRANS");
      c.finals.push_back(dlg::make_transition(dlg::Copy{std::move(dialogue), std::move(label)}));
      break;
    }
    case tok::EXIT:
      syntax::advance(d.p);
      c.finals.push_back(dlg::make_transition(dlg::Exit{}));
      break;
    default:
      syntax::fail_at_next(d.p, "expected =, ==, END, EXTERN, COPY_TRANS or EXIT in CHAIN");
  }
  return Chain{std::move(c), {}};
}

// INTERJECT name label variable { == speaker chain body } END name label, and
// INTERJECT_COPY_TRANS name label variable { == speaker chain body } END.
Chain interject(d_parser& d, bool copy_trans) {
  syntax::advance(d.p);
  chain_record c;
  c.dialogue = name(d, "the dialogue of INTERJECT");
  c.label = label_of(d, c.dialogue, "the state label of INTERJECT");
  c.variable = word(d, "the variable of INTERJECT");
  d.unit = c.dialogue;
  speaker_bodies(d, c.lines);
  syntax::expect(d.p, tok::END, "== or END of INTERJECT");
  if (copy_trans) {
    c.finals.push_back(dlg::make_transition(dlg::Copy{c.dialogue, c.label}));
  } else {
    std::string dialogue = word(d, "the dialogue after END of INTERJECT");
    std::string label = label_of(d, dialogue, "the label after END of INTERJECT");
    c.finals.push_back(dlg::make_transition(dlg::Symbolic{std::move(dialogue), std::move(label)}));
  }
  return Chain{std::move(c), {}};
}

// ---- top-level actions ----

void top_level_action(d_parser& d, tok kind);

// APPEND / REPLACE name { state item } END, in the current unit of its name.
template <typename T>
T state_block(d_parser& d, const std::string& keyword) {
  syntax::advance(d.p);
  T block;
  block.dialogue = name(d, ("the dialogue of " + keyword).c_str());
  d.unit = block.dialogue;
  state_items(d, block.states);
  syntax::expect(d.p, tok::END, "IF, APPENDI, CHAIN2 or END of " + keyword);
  d.unit.reset();
  return block;
}

template <int kind>
extend_action<kind> extend(d_parser& d) {
  syntax::advance(d.p);
  extend_action<kind> e;
  e.dialogue = name(d, "the dialogue of EXTEND");
  d.unit = e.dialogue;
  more_labels(d, e.dialogue, e.labels);
  if (syntax::at(d.p, tok::STRING_REF)) e.position = syntax::advance(d.p).number;
  e.transitions = transitions(d);
  syntax::expect(d.p, tok::END, "a state label, #position, IF, COPY_TRANS or END of EXTEND");
  d.unit.reset();
  return e;
}

template <int kind>
trigger_action<kind> trigger_change(d_parser& d) {
  syntax::advance(d.p);
  trigger_action<kind> a;
  a.dialogue = name(d, "a dialogue name");
  d.unit = a.dialogue;
  a.labels.push_back(label_of(d, a.dialogue, "a state label"));
  a.trigger = trigger_text(d);
  more_labels(d, a.dialogue, a.labels);
  d.unit.reset();
  return a;
}

template <int kind>
text_replacement<kind> text_change(d_parser& d) {
  syntax::advance(d.p);
  text_replacement<kind> r;
  r.dialogue = name(d, "a dialogue name");
  r.pattern = word(d, "a regular expression");
  r.replacement = word(d, "a replacement text");
  return r;
}

void top_level(d_parser& d) {
  std::size_t before = d.actions.size();
  tok kind = syntax::peek(d.p).kind;
  action_origin where = origin_here(d);
  top_level_action(d, kind);
  if (d.actions.size() > before) set_origin(d.actions.back(), std::move(where));
}

void top_level_action(d_parser& d, tok kind) {
  switch (kind) {
    case tok::BEGIN: {
      syntax::advance(d.p);
      dlg::dlg dialogue;
      dialogue.name = name(d, "the dialogue of BEGIN");
      if (syntax::at(d.p, tok::STRING))
        dialogue.flags = syntax::int_of_token(src(d), syntax::advance(d.p).text);
      d.unit = dialogue.name;
      state_items(d, dialogue.states);
      d.actions.emplace_back(Create{std::move(dialogue), {}});
      return;
    }
    case tok::APPEND:
      d.actions.emplace_back(state_block<Append>(d, "APPEND"));
      return;
    case tok::REPLACE:
      d.actions.emplace_back(state_block<Replace>(d, "REPLACE"));
      return;
    case tok::EXTEND_BOTTOM:
      d.actions.emplace_back(extend<0>(d));
      return;
    case tok::EXTEND_TOP:
      d.actions.emplace_back(extend<1>(d));
      return;
    case tok::REPLACE_SAY: {
      syntax::advance(d.p);
      ReplaceSay r;
      r.dialogue = word(d, "the dialogue of REPLACE_SAY");
      r.label = label_of(d, r.dialogue, "the state label of REPLACE_SAY");
      r.text = dparse::parse_text(d.p, d.o.resolver);
      d.actions.emplace_back(std::move(r));
      return;
    }
    case tok::ADD_TRANS_TRIGGER:
      d.actions.emplace_back(trigger_change<0>(d));
      return;
    case tok::REPLACE_STATE_TRIGGER:
      d.actions.emplace_back(trigger_change<1>(d));
      return;
    case tok::ADD_STATE_TRIGGER:
      d.actions.emplace_back(trigger_change<2>(d));
      return;
    case tok::SET_WEIGHT: {
      syntax::advance(d.p);
      SetWeight w;
      w.dialogue = word(d, "the dialogue of SET_WEIGHT");
      w.label = label_of(d, w.dialogue, "the state label of SET_WEIGHT");
      w.weight = string_ref(d, "#weight of SET_WEIGHT");
      d.actions.emplace_back(std::move(w));
      return;
    }
    case tok::CHAIN3:
      d.actions.emplace_back(chain(d));
      return;
    case tok::INTERJECT:
      d.actions.emplace_back(interject(d, false));
      return;
    case tok::INTERJECT_COPY_TRANS:
      d.actions.emplace_back(interject(d, true));
      return;
    case tok::REPLACE_ACTION_TEXT:
      d.actions.emplace_back(text_change<0>(d));
      return;
    case tok::REPLACE_TRIGGER_TEXT:
      d.actions.emplace_back(text_change<1>(d));
      return;
    default:
      syntax::fail_at_next(d.p,
                           "expected a D action (BEGIN, APPEND, EXTEND_TOP, EXTEND_BOTTOM, "
                           "REPLACE, CHAIN, INTERJECT, ...)");
  }
}

}  // namespace

std::vector<d_action> parse_d(syntax::parser& p, const parse_options& options) {
  if (!options.labels) throw failure("parse_d: no label counter");
  d_parser d{p, options, syntax::source_of(p).name, 0, std::nullopt, {}, {}, 0};
  if (options.uses) {
    d.file_index = options.uses->files.size();
    options.uses->files.push_back(d.file);
  }
  while (!syntax::at(p, tok::eof)) top_level(d);
  d.actions.reserve(d.actions.size() + d.hoisted.size());
  for (auto h = d.hoisted.rbegin(); h != d.hoisted.rend(); ++h) d.actions.push_back(std::move(*h));
  return std::move(d.actions);
}

std::vector<d_action> parse_d(syntax::source& source, const parse_options& options) {
  syntax::parser p = syntax::make_parser(source);
  return parse_d(p, options);
}

}  // namespace orvan::dgram
