#include "dialog/d_grammar.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "game/load.hpp"

namespace orvan::dgram {

using syntax::tok;
using syntax::token;

bool is_plain_dialogue_name(std::string_view name) {
  bool control = std::any_of(name.begin(), name.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return !control && load::is_plain_file_name(name);
}

// The counter is raised before it is used, so last holds the number given out most recently: from
// 0, the first call returns !chain_1 and leaves 1.
std::string new_label(label_counter& c) {
  return "!chain_" + std::to_string(++c.last);
}

// A linear scan in recording order, with both names compared byte for byte. The pointer leads into
// u.uses and can go stale when another use is recorded.
const label_use* find_use(const label_uses& u, std::string_view dialogue, std::string_view label) {
  for (const label_use& x : u.uses)
    if (x.dialogue == dialogue && x.label == label) return &x;
  return nullptr;
}

namespace {

const char* const no_unit = "No current unit (use BEGIN)";
constexpr int max_appendi_depth = 1000;
constexpr int max_branch_depth = 1000;

// ---- the D grammar's own words ----

// Words of the D language beyond the keyword table that D, TP2 and TRA files share: the
// lexer gives them as STRING words, and the grammar takes them as its keywords where one
// may stand, so they stay plain words in TP2 and TRA files and as names and labels here.
enum class own : std::uint8_t {
  none,
  ADD_TRANS_ACTION,
  ALTER_TRANS,
  BRANCH,
  REPLACE_ACTION_TEXT_REGEXP,
  REPLACE_TRANS_ACTION,
  REPLACE_TRANS_TRIGGER,
  REPLACE_TRIGGER_TEXT_REGEXP,
  SOLVED_JOURNAL,
  UNSOLVED_JOURNAL,
  later_interject,  // INTERJECT_COPY_TRANS2/3/4, which this language does not have
};

struct own_spelling {
  std::string_view word;
  own kind;
};
constexpr own_spelling own_spellings[] = {
    {"ADD_TRANS_ACTION", own::ADD_TRANS_ACTION},
    {"ALTER_TRANS", own::ALTER_TRANS},
    {"BRANCH", own::BRANCH},
    {"REPLACE_ACTION_TEXT_REGEXP", own::REPLACE_ACTION_TEXT_REGEXP},
    {"REPLACE_TRANS_ACTION", own::REPLACE_TRANS_ACTION},
    {"REPLACE_TRANS_TRIGGER", own::REPLACE_TRANS_TRIGGER},
    {"REPLACE_TRIGGER_TEXT_REGEXP", own::REPLACE_TRIGGER_TEXT_REGEXP},
    {"SOLVED_JOURNAL", own::SOLVED_JOURNAL},
    {"UNSOLVED_JOURNAL", own::UNSOLVED_JOURNAL},
    {"INTERJECT_COPY_TRANS2", own::later_interject},
    {"INTERJECT_COPY_TRANS3", own::later_interject},
    {"INTERJECT_COPY_TRANS4", own::later_interject},
    {"I_C_T2", own::later_interject},
    {"I_C_T3", own::later_interject},
    {"I_C_T4", own::later_interject},
};

own own_word_of(const token& t) {
  if (t.kind != tok::STRING || !t.word || t.text.size() < 6) return own::none;
  char c = t.text.front();
  if (c != 'A' && c != 'B' && c != 'I' && c != 'R' && c != 'S' && c != 'U') return own::none;
  for (const own_spelling& s : own_spellings)
    if (s.word == t.text) return s.kind;
  return own::none;
}

bool is_own_word(const token& t) {
  return own_word_of(t) != own::none;
}

// The fields of ALTER_TRANS that are not keywords.
bool is_field_word(const token& t) {
  return t.kind == tok::STRING && t.word &&
         (t.text == "TRIGGER" || t.text == "ACTION" || t.text == "EPILOGUE");
}

// Inside ALTER_TRANS a text ends before the next field's name.
bool ends_field_text(const token& t) {
  return is_own_word(t) || is_field_word(t);
}

// ---- the parser ----

struct d_parser {
  dparse::parser& p;
  const parse_options& o;
  std::string file;                 // named in the check contexts
  std::size_t file_index = 0;       // in o.uses->files
  std::optional<std::string> unit;  // the current unit
  std::vector<d_action> actions;    // top-level actions in file order
  std::vector<d_action> hoisted;    // in the order they were hoisted
  int appendi_depth = 0;            // APPENDI blocks open around the current position
  int branch_depth = 0;             // BRANCH blocks open around the current position
};

syntax::source& src(d_parser& d) {
  return syntax::source_of(d.p);
}

own peek_own(d_parser& d) {
  return own_word_of(syntax::peek(d.p));
}

// Whether the next token is a STRING that is not one of the grammar's own words.
bool at_plain_string(d_parser& d) {
  return syntax::at(d.p, tok::STRING) && !is_own_word(syntax::peek(d.p));
}

std::string word(d_parser& d, const char* what) {
  return std::string(syntax::expect(d.p, tok::STRING, what).text);
}

dlg::text_ref text(d_parser& d) {
  return dparse::parse_text(d.p, d.o.resolver, is_own_word);
}

// Dialogue names become file names: only a plain resource name is one.
void check_dialogue_name(d_parser& d, std::string_view n) {
  if (n.size() > 2 && n.front() == '%' && n.back() == '%')
    syntax::parse_error(
        src(d), "[" + std::string(n) + "] is an installer variable, which D files cannot use");
  if (!is_plain_dialogue_name(n))
    syntax::parse_error(src(d), "[" + std::string(n) + "] is not a plain dialogue name");
}

// A dialogue name kept as written.
std::string dialogue_as_written(d_parser& d, const char* what) {
  std::string n = word(d, what);
  check_dialogue_name(d, n);
  return n;
}

// A dialogue name, upper-cased.
std::string name(d_parser& d, const char* what) {
  return util::upper(dialogue_as_written(d, what));
}

// The position of the token the source describes, as the origin of an action.
action_origin origin_here(d_parser& d) {
  const syntax::source& c = src(d);
  // The source's column stands just past the token, so the token length is taken off: column 18
  // after a keyword of 6 bytes gives 12.
  return action_origin{d.file, std::string(c.last_token()), c.line, c.column - c.token_length};
}

void set_origin(d_action& a, action_origin where) {
  std::visit([&](auto& x) { x.where = std::move(where); }, a);
}

// Records that the token just consumed names a state of the dialogue.
void note_use(d_parser& d, const std::string& dialogue, const std::string& label) {
  if (!d.o.uses) return;
  // The source still describes the label here. Looking at the next token first would record the
  // position of that token instead.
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
  while (at_plain_string(d)) {
    labels.emplace_back(syntax::advance(d.p).text);
    note_use(d, dialogue, labels.back());
  }
}

const std::string& current_unit(d_parser& d) {
  // parse_error has to leave by an exception, since the next line reads the optional.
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
// text is not empty (an empty list is always valid). The check may give the text to keep.
std::string script_text(d_parser& d, script kind, const char* what) {
  token t = syntax::expect(d.p, tok::STRING, what);
  const script_check& check = kind == script::triggers ? d.o.check_triggers : d.o.check_actions;
  if (check && !t.text.empty()) {
    std::optional<std::string> kept = check(t.text, text_start(src(d), t.text, d.file));
    if (kept) return std::move(*kept);
  }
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

// Two trigger (or action) lists run one after the other.
std::string joined(const std::string& first, const std::string& then) {
  return first + "\r\n" + then;
}

// ---- transitions ----

bool at_transition(d_parser& d) {
  tok k = syntax::peek(d.p).kind;
  return k == tok::IF || k == tok::COPY_TRANS || k == tok::PLUS;
}

// REPLY text | DO action | JOURNAL text | SOLVED_JOURNAL text | UNSOLVED_JOURNAL text |
// FLAGS number, each overwriting what an earlier one of its kind set; the two journal forms
// also set their flag bit.
void features(d_parser& d, dlg::dlg_transition& t) {
  for (;;) {
    switch (syntax::peek(d.p).kind) {
      case tok::REPLY:
        syntax::advance(d.p);
        t.reply = text(d);
        continue;
      case tok::DO:
        syntax::advance(d.p);
        t.action = action_text(d);
        continue;
      case tok::JOURNAL:
        syntax::advance(d.p);
        t.journal = text(d);
        continue;
      case tok::FLAGS:
        syntax::advance(d.p);
        t.extra_flags = integer_word(d, "the number of FLAGS");
        continue;
      case tok::STRING: {
        own w = peek_own(d);
        if (w != own::SOLVED_JOURNAL && w != own::UNSOLVED_JOURNAL) return;
        syntax::advance(d.p);
        t.journal = text(d);
        t.extra_flags |= w == own::SOLVED_JOURNAL ? dlg::solved_journal : dlg::unsolved_journal;
        continue;
      }
      default:
        return;
    }
  }
}

// GOTO label | + label | EXTERN name label | EXIT
dlg::next_target target(d_parser& d) {
  switch (syntax::peek(d.p).kind) {
    case tok::GOTO:
    case tok::PLUS: {
      bool plus = syntax::advance(d.p).kind == tok::PLUS;
      const std::string& unit = current_unit(d);
      std::string label =
          label_of(d, unit, plus ? "the state label after +" : "the state label of GOTO");
      return dlg::Symbolic{unit, std::move(label)};
    }
    case tok::EXTERN: {
      syntax::advance(d.p);
      std::string dialogue = name(d, "the dialogue of EXTERN");
      std::string label = label_of(d, dialogue, "the state label of EXTERN");
      return dlg::Symbolic{std::move(dialogue), std::move(label)};
    }
    case tok::EXIT:
      syntax::advance(d.p);
      return dlg::Exit{};
    default:
      syntax::fail_at_next(d.p,
                           "expected REPLY, DO, JOURNAL, SOLVED_JOURNAL, UNSOLVED_JOURNAL, FLAGS, "
                           "GOTO, EXTERN, EXIT or + label");
  }
}

// IF trigger [THEN] { feature } target | + trigger + reply { feature } target |
// ++ reply { feature } target | COPY_TRANS name label
dlg::dlg_transition transition(d_parser& d) {
  if (syntax::accept(d.p, tok::COPY_TRANS)) {
    std::string dialogue = dialogue_as_written(d, "the dialogue of COPY_TRANS");
    std::string label = label_of(d, dialogue, "the state label of COPY_TRANS");
    return dlg::make_transition(dlg::Copy{std::move(dialogue), std::move(label)});
  }
  dlg::dlg_transition t;
  if (syntax::accept(d.p, tok::PLUS)) {
    // The short forms: + ~T~ + R stands for IF ~T~ THEN REPLY R, ++ R for IF ~~ THEN REPLY R.
    if (!syntax::accept(d.p, tok::PLUS)) {
      std::string trigger = trigger_text(d);
      if (!trigger.empty()) t.trigger = std::move(trigger);
      syntax::expect(d.p, tok::PLUS, "+ and the reply after the trigger");
    }
    t.reply = text(d);
  } else {
    syntax::expect(d.p, tok::IF, "IF, +, ++ or COPY_TRANS");
    std::string trigger = trigger_text(d);
    if (!trigger.empty()) t.trigger = std::move(trigger);
    syntax::accept(d.p, tok::THEN);
  }
  features(d, t);
  t.next = target(d);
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
  states.push_back(dlg::make_state(text(d), std::move(label), {}));
  states.back().trigger = std::move(trigger);
  states.back().trigger_weight = weight;
  while (syntax::accept(d.p, tok::EQUALS)) {
    const std::string& unit = current_unit(d);
    std::string next = new_label(*d.o.labels);
    note_use(d, unit, next);
    states.back().transitions.push_back(dlg::make_transition(dlg::Symbolic{unit, next}));
    states.push_back(dlg::make_state(text(d), std::move(next), {}));
  }
  states.back().transitions = transitions(d);
  syntax::expect(d.p, tok::END, "END of the state");
}

// APPENDI name { state item } END, hoisted out of the enclosing block.
void appendi(d_parser& d) {
  syntax::expect(d.p, tok::APPENDI);
  // Taken while APPENDI is the last token read. top_level gives an origin only to the last entry
  // of d.actions, so a hoisted action has to bring its own.
  action_origin where = origin_here(d);
  // Each open block is a level of recursion; no real file comes near this.
  if (++d.appendi_depth > max_appendi_depth)
    syntax::parse_error(src(d),
                        util::format("APPENDI blocks nested more than %d deep", max_appendi_depth));
  Append a;
  a.dialogue = name(d, "the dialogue of APPENDI");
  // GOTO inside the block means the APPENDI dialogue. The enclosing unit is kept aside and put
  // back after END, where the states of the outer block go on.
  std::optional<std::string> outer = std::exchange(d.unit, a.dialogue);
  state_items(d, a.states);
  syntax::expect(d.p, tok::END, "END of APPENDI");
  d.unit = std::move(outer);
  a.where = std::move(where);
  // A nested block is stored before the one around it, as the inner call finishes first. parse_d
  // walks this list backwards, so the outer block comes out ahead of the inner one.
  d.hoisted.emplace_back(std::move(a));
  --d.appendi_depth;
}

// CHAIN2 name label text { (= | ==) text } END name label, hoisted out of the enclosing
// block. "==" switches the speaker between the CHAIN2 dialogue and the current unit.
void chain2(d_parser& d) {
  syntax::expect(d.p, tok::CHAIN2);
  Chain2 c;
  c.where = origin_here(d);
  c.dialogue = dialogue_as_written(d, "the dialogue of CHAIN2");
  c.label = word(d, "the label of CHAIN2");
  bool other = false;  // whether the current unit speaks
  c.lines.push_back(chain2_line{c.dialogue, text(d)});
  for (;;) {
    if (syntax::accept(d.p, tok::EQUALSEQUALS))
      other = !other;
    else if (!syntax::accept(d.p, tok::EQUALS))
      break;
    std::string speaker = other ? current_unit(d) : c.dialogue;
    c.lines.push_back(chain2_line{std::move(speaker), text(d)});
  }
  syntax::expect(d.p, tok::END, "=, == or END of CHAIN2");
  c.end_dialogue = name(d, "the dialogue after END of CHAIN2");
  c.end_label = label_of(d, c.end_dialogue, "the label after END of CHAIN2");
  d.hoisted.emplace_back(std::move(c));
}

// Collects states into the given list, whereas APPENDI and CHAIN2 go to d.hoisted and leave the
// list alone. It stops at the first other token without consuming it: APPEND, REPLACE and APPENDI
// want END there, while BEGIN has no END and simply gives way to the next action.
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

// [ IF condition [THEN] ] text [ DO action ]
chain_line chain_line_of(d_parser& d, const std::string& speaker) {
  chain_line l;
  l.speaker = speaker;
  if (syntax::accept(d.p, tok::IF)) {
    l.condition = trigger_text(d);
    syntax::accept(d.p, tok::THEN);
  }
  l.text = text(d);
  if (syntax::accept(d.p, tok::DO)) l.action = action_text(d);
  return l;
}

// chain line { = chain line }: every line of the group takes the first line's condition,
// which inside BRANCH blocks follows their triggers.
void chain_body(d_parser& d, const std::string& speaker, std::vector<chain_line>& lines,
                const std::optional<std::string>& branch) {
  std::size_t first = lines.size();
  lines.push_back(chain_line_of(d, speaker));
  std::optional<std::string>& condition = lines[first].condition;
  if (branch) condition = condition ? joined(*branch, *condition) : *branch;
  while (syntax::accept(d.p, tok::EQUALS)) {
    lines.push_back(chain_line_of(d, speaker));
    lines.back().condition = lines[first].condition;
  }
}

void speaker_bodies(d_parser& d, std::vector<chain_line>& lines,
                    const std::optional<std::string>& branch);

// BRANCH trigger BEGIN [ chain body ] { == speaker chain body | BRANCH ... } END: lines
// spoken only when the trigger holds. A body right after BEGIN is the last speaker's.
void branch_block(d_parser& d, std::vector<chain_line>& lines,
                  const std::optional<std::string>& outer) {
  syntax::advance(d.p);
  if (++d.branch_depth > max_branch_depth)
    syntax::parse_error(src(d),
                        util::format("BRANCH blocks nested more than %d deep", max_branch_depth));
  std::string trigger = trigger_text(d);
  std::optional<std::string> condition = outer;
  if (!trigger.empty()) condition = outer ? joined(*outer, trigger) : trigger;
  syntax::expect(d.p, tok::BEGIN, "BEGIN after the trigger of BRANCH");
  if (syntax::at(d.p, tok::IF) || dparse::at_text(d.p)) {
    std::string speaker = lines.empty() ? current_unit(d) : lines.back().speaker;
    chain_body(d, speaker, lines, condition);
  }
  speaker_bodies(d, lines, condition);
  syntax::expect(d.p, tok::END, "==, BRANCH or END of BRANCH");
  --d.branch_depth;
}

// { == speaker chain body | BRANCH block }
void speaker_bodies(d_parser& d, std::vector<chain_line>& lines,
                    const std::optional<std::string>& branch) {
  for (;;) {
    if (syntax::accept(d.p, tok::EQUALSEQUALS)) {
      std::string speaker = name(d, "the speaker after ==");
      chain_body(d, speaker, lines, branch);
    } else if (peek_own(d) == own::BRANCH) {
      branch_block(d, lines, branch);
    } else {
      return;
    }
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
  chain_body(d, c.dialogue, c.lines, std::nullopt);
  speaker_bodies(d, c.lines, std::nullopt);
  switch (syntax::peek(d.p).kind) {
    case tok::END:
      syntax::advance(d.p);
      // END and the final transitions of the last line, or END name label.
      if (at_transition(d)) {
        c.finals = transitions(d);
        break;
      }
      if (!at_plain_string(d)) break;  // no transitions at all
      [[fallthrough]];
    case tok::EXTERN: {
      if (syntax::at(d.p, tok::EXTERN)) syntax::advance(d.p);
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
      syntax::fail_at_next(d.p, "expected =, ==, BRANCH, END, EXTERN, COPY_TRANS or EXIT in CHAIN");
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
  speaker_bodies(d, c.lines, std::nullopt);
  syntax::expect(d.p, tok::END, "==, BRANCH or END of INTERJECT");
  if (copy_trans) {
    c.finals.push_back(dlg::make_transition(dlg::Copy{c.dialogue, c.label}));
  } else {
    std::string dialogue = dialogue_as_written(d, "the dialogue after END of INTERJECT");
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
  syntax::expect(d.p, tok::END, "a state label, #position, IF, +, ++, COPY_TRANS or END of EXTEND");
  d.unit.reset();
  return e;
}

template <int kind>
trigger_action<kind> trigger_change(d_parser& d) {
  syntax::advance(d.p);
  trigger_action<kind> a;
  a.dialogue = name(d, "a dialogue name");
  d.unit = a.dialogue;
  // The order is label, trigger, further labels: 3 ~T~ 4 5 gives the labels 3, 4, 5 and the
  // trigger T. Reading exactly one label here keeps more_labels from swallowing the trigger.
  a.labels.push_back(label_of(d, a.dialogue, "a state label"));
  a.trigger = trigger_text(d);
  more_labels(d, a.dialogue, a.labels);
  d.unit.reset();
  return a;
}

// ADD_TRANS_TRIGGER name label trigger { label } [ DO { transition number } ]
AddTransTrigger add_trans_trigger(d_parser& d) {
  syntax::advance(d.p);
  AddTransTrigger a;
  a.ref.dialogue = name(d, "a dialogue name");
  d.unit = a.ref.dialogue;
  a.ref.states.push_back(label_of(d, a.ref.dialogue, "a state label"));
  a.trigger = trigger_text(d);
  more_labels(d, a.ref.dialogue, a.ref.states);
  if (syntax::accept(d.p, tok::DO))
    while (at_plain_string(d)) a.ref.transitions.push_back(integer_word(d, "a transition number"));
  d.unit.reset();
  return a;
}

template <int kind>
text_replacement<kind> text_change(d_parser& d, bool dialogue_pattern) {
  syntax::advance(d.p);
  text_replacement<kind> r;
  r.dialogue_pattern = dialogue_pattern;
  r.dialogue =
      dialogue_pattern ? word(d, "a pattern of dialogue names") : name(d, "a dialogue name");
  r.pattern = word(d, "a regular expression");
  r.replacement = word(d, "a replacement text");
  return r;
}

// name BEGIN { state } END BEGIN { transition number } END
transition_ref trans_ref(d_parser& d) {
  transition_ref r;
  r.dialogue = name(d, "a dialogue name");
  syntax::expect(d.p, tok::BEGIN, "BEGIN and the states");
  while (syntax::at(d.p, tok::STRING)) {
    r.states.emplace_back(syntax::advance(d.p).text);
    note_use(d, r.dialogue, r.states.back());
  }
  syntax::expect(d.p, tok::END, "a state label or number, or END of the states");
  syntax::expect(d.p, tok::BEGIN, "BEGIN and the transition numbers");
  while (syntax::at(d.p, tok::STRING))
    r.transitions.push_back(integer_word(d, "a transition number"));
  syntax::expect(d.p, tok::END, "a transition number or END of the transitions");
  return r;
}

std::optional<std::string> unless_pattern(d_parser& d) {
  if (!syntax::accept(d.p, tok::UNLESS)) return std::nullopt;
  return word(d, "the pattern after UNLESS");
}

// ADD_TRANS_ACTION transitions action [ UNLESS pattern ]
AddTransAction add_trans_action(d_parser& d) {
  syntax::advance(d.p);
  AddTransAction a;
  a.ref = trans_ref(d);
  a.action = action_text(d);
  a.unless = unless_pattern(d);
  return a;
}

// REPLACE_TRANS_ACTION / REPLACE_TRANS_TRIGGER transitions pattern replacement [ UNLESS pattern ]
template <int kind>
trans_text_replacement<kind> trans_text_change(d_parser& d) {
  syntax::advance(d.p);
  trans_text_replacement<kind> r;
  r.ref = trans_ref(d);
  r.pattern = word(d, "a regular expression");
  r.replacement = word(d, "a replacement text");
  r.unless = unless_pattern(d);
  return r;
}

// The target an EPILOGUE value names: GOTO label, + label, EXTERN dialogue label or EXIT.
dlg::next_target epilogue(d_parser& d, const std::string& dialogue) {
  std::string_view value = syntax::expect(d.p, tok::STRING, "the target of EPILOGUE").text;
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < value.size()) {
    if (std::isspace(static_cast<unsigned char>(value[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < value.size() && !std::isspace(static_cast<unsigned char>(value[j]))) ++j;
    std::string w(value.substr(i, j - i));
    if (w.size() >= 2 && (w.front() == '"' || w.front() == '~') && w.back() == w.front())
      w = w.substr(1, w.size() - 2);
    words.push_back(std::move(w));
    i = j;
  }
  if (words.size() == 1 && words[0] == "EXIT") return dlg::Exit{};
  if (words.size() == 2 && (words[0] == "GOTO" || words[0] == "+")) {
    note_use(d, dialogue, words[1]);
    return dlg::Symbolic{dialogue, words[1]};
  }
  if (words.size() == 3 && words[0] == "EXTERN") {
    check_dialogue_name(d, words[1]);
    std::string other = util::upper(words[1]);
    note_use(d, other, words[2]);
    return dlg::Symbolic{std::move(other), words[2]};
  }
  syntax::parse_error(src(d), "expected GOTO label, EXTERN dialogue label or EXIT as EPILOGUE");
}

// ALTER_TRANS transitions BEGIN { field value } END
AlterTrans alter_trans(d_parser& d) {
  syntax::advance(d.p);
  AlterTrans a;
  a.ref = trans_ref(d);
  syntax::expect(d.p, tok::BEGIN, "BEGIN and the fields to change");
  for (;;) {
    const token& t = syntax::peek(d.p);
    field_change f;
    if (t.kind == tok::END) break;
    if (t.kind == tok::REPLY) {
      f.field = trans_field::reply;
    } else if (t.kind == tok::JOURNAL) {
      f.field = trans_field::journal;
    } else if (t.kind == tok::FLAGS) {
      f.field = trans_field::flags;
    } else if (is_field_word(t)) {
      f.field = t.text == "TRIGGER"  ? trans_field::trigger
                : t.text == "ACTION" ? trans_field::action
                                     : trans_field::epilogue;
    } else if (own_word_of(t) == own::SOLVED_JOURNAL) {
      f.field = trans_field::solved_journal;
    } else if (own_word_of(t) == own::UNSOLVED_JOURNAL) {
      f.field = trans_field::unsolved_journal;
    } else {
      syntax::fail_at_next(d.p,
                           "expected TRIGGER, ACTION, REPLY, JOURNAL, SOLVED_JOURNAL, "
                           "UNSOLVED_JOURNAL, FLAGS, EPILOGUE or END of ALTER_TRANS");
    }
    syntax::advance(d.p);
    switch (f.field) {
      case trans_field::trigger:
        f.text = trigger_text(d);
        break;
      case trans_field::action:
        f.text = action_text(d);
        break;
      case trans_field::reply:
      case trans_field::journal:
      case trans_field::solved_journal:
      case trans_field::unsolved_journal:
        f.value = dparse::parse_text(d.p, d.o.resolver, ends_field_text);
        break;
      case trans_field::flags:
        f.number = integer_word(d, "the number of FLAGS");
        break;
      case trans_field::epilogue:
        f.target = epilogue(d, a.ref.dialogue);
        break;
    }
    a.changes.push_back(std::move(f));
  }
  syntax::advance(d.p);
  return a;
}

void own_action(d_parser& d, own w) {
  switch (w) {
    case own::ADD_TRANS_ACTION:
      d.actions.emplace_back(add_trans_action(d));
      return;
    case own::REPLACE_TRANS_ACTION:
      d.actions.emplace_back(trans_text_change<0>(d));
      return;
    case own::REPLACE_TRANS_TRIGGER:
      d.actions.emplace_back(trans_text_change<1>(d));
      return;
    case own::ALTER_TRANS:
      d.actions.emplace_back(alter_trans(d));
      return;
    case own::REPLACE_ACTION_TEXT_REGEXP:
      d.actions.emplace_back(text_change<0>(d, true));
      return;
    case own::REPLACE_TRIGGER_TEXT_REGEXP:
      d.actions.emplace_back(text_change<1>(d, true));
      return;
    case own::later_interject:
      syntax::fail_at_next(d.p, std::string(syntax::peek(d.p).text) +
                                    " is a later form of INTERJECT_COPY_TRANS, which this "
                                    "program does not support");
    case own::none:
    case own::BRANCH:
    case own::SOLVED_JOURNAL:
    case own::UNSOLVED_JOURNAL:
      break;
  }
  syntax::fail_at_next(d.p,
                       "expected a D action (BEGIN, APPEND, EXTEND_TOP, EXTEND_BOTTOM, "
                       "REPLACE, CHAIN, INTERJECT, ...)");
}

void top_level(d_parser& d) {
  std::size_t before = d.actions.size();
  tok kind = syntax::peek(d.p).kind;
  // Taken after the peek, when the source describes the keyword, and before the action's own
  // tokens move it on.
  action_origin where = origin_here(d);
  top_level_action(d, kind);
  // Hoisted actions lie in another list, so back() is the action of this keyword even when its
  // block held an APPENDI or CHAIN2.
  if (d.actions.size() > before) set_origin(d.actions.back(), std::move(where));
}

void top_level_action(d_parser& d, tok kind) {
  switch (kind) {
    case tok::BEGIN: {
      syntax::advance(d.p);
      dlg::dlg dialogue;
      dialogue.name = name(d, "the dialogue of BEGIN");
      if (at_plain_string(d))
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
      r.dialogue = dialogue_as_written(d, "the dialogue of REPLACE_SAY");
      r.label = label_of(d, r.dialogue, "the state label of REPLACE_SAY");
      r.text = text(d);
      d.actions.emplace_back(std::move(r));
      return;
    }
    case tok::ADD_TRANS_TRIGGER:
      d.actions.emplace_back(add_trans_trigger(d));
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
      w.dialogue = dialogue_as_written(d, "the dialogue of SET_WEIGHT");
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
      d.actions.emplace_back(text_change<0>(d, false));
      return;
    case tok::REPLACE_TRIGGER_TEXT:
      d.actions.emplace_back(text_change<1>(d, false));
      return;
    default:
      own_action(d, peek_own(d));
  }
}

}  // namespace

std::vector<d_action> parse_d(syntax::parser& p, const parse_options& options) {
  if (!options.labels) throw failure("parse_d: no label counter");
  p.lx.d_language = true;
  d_parser d{p, options, syntax::source_of(p).name, 0, std::nullopt, {}, {}, 0, 0};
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
