// The D start symbol of the shared D/TP2/TRA parser: a D file becomes the list of D actions
// the dialogue compiler applies (new dialogues, appended, replaced and extended states,
// chains and interjections, trigger and text replacements). Trigger and action texts are
// checked while parsing by callbacks the caller provides, each run in an error context of
// its own that names the text's position in the D file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dialog/d_parser.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "syntax/parser.hpp"
#include "syntax/source.hpp"

namespace orvan::dgram {

// ---- D actions ----

// Where an action was written: the file, and the line and column of its keyword. Failures
// of the compiler name it.
struct action_origin {
  std::string file;
  std::string keyword;  // as the token is named, e.g. EXTEND_BOTTOM for EXTEND
  int line = 0;         // 0: not written in a file
  int column = 0;
};

// BEGIN: a complete new dialogue.
struct Create {
  dlg::dlg dialogue;
  action_origin where;
};
// APPEND, APPENDI: states added after the dialogue's own.
struct Append {
  std::string dialogue;
  std::vector<dlg::dlg_state> states;
  action_origin where;
};
// EXTEND_BOTTOM / EXTEND_TOP (kind 0 / 1): transitions added to each listed state; a
// position of 0 means none was written.
template <int kind>
struct extend_action {
  std::string dialogue;
  std::vector<std::string> labels;
  std::int64_t position = 0;
  std::vector<dlg::dlg_transition> transitions;
  action_origin where;
};
using ExtendBottom = extend_action<0>;
using ExtendTop = extend_action<1>;
// REPLACE: each state replaces the state its label names.
struct Replace {
  std::string dialogue;
  std::vector<dlg::dlg_state> states;
  action_origin where;
};
struct ReplaceSay {
  std::string dialogue;
  std::string label;
  dlg::text_ref text;
  action_origin where;
};
// REPLACE_STATE_TRIGGER / ADD_STATE_TRIGGER (kind 1 / 2).
template <int kind>
struct trigger_action {
  std::string dialogue;
  std::vector<std::string> labels;
  std::string trigger;
  action_origin where;
};
using ReplaceStateTrigger = trigger_action<1>;
using AddStateTrigger = trigger_action<2>;

// The transitions an action edits: states of one dialogue, by label or number, and the
// transitions of each state by number, in its list as the action finds it; no numbers
// stand for every transition of the state.
struct transition_ref {
  std::string dialogue;
  std::vector<std::string> states;
  std::vector<std::int64_t> transitions;
};

// ADD_TRANS_TRIGGER: the trigger put in front of each transition's own.
struct AddTransTrigger {
  transition_ref ref;
  std::string trigger;
  action_origin where;
};
// ADD_TRANS_ACTION: the action put after each transition's own, except on the transitions
// whose action the pattern `unless` matches.
struct AddTransAction {
  transition_ref ref;
  std::string action;
  std::optional<std::string> unless;
  action_origin where;
};
// REPLACE_TRANS_ACTION / REPLACE_TRANS_TRIGGER (kind 0 / 1): every match of the pattern in
// each transition's action or trigger replaced, except where `unless` matches.
template <int kind>
struct trans_text_replacement {
  transition_ref ref;
  std::string pattern;
  std::string replacement;
  std::optional<std::string> unless;
  action_origin where;
};
using ReplaceTransAction = trans_text_replacement<0>;
using ReplaceTransTrigger = trans_text_replacement<1>;

// One field that ALTER_TRANS sets.
enum class trans_field : std::uint8_t {
  trigger,  // `text`; an empty text removes the trigger
  action,   // `text`; an empty text removes the action
  reply,    // `value`
  journal,  // `value`
  solved_journal,
  unsolved_journal,
  flags,     // `number`
  epilogue,  // `target`
};
struct field_change {
  trans_field field = trans_field::trigger;
  std::string text;
  dlg::text_ref value;
  std::int64_t number = 0;
  dlg::next_target target;
};
// ALTER_TRANS: the fields set on each transition, in the order written.
struct AlterTrans {
  transition_ref ref;
  std::vector<field_change> changes;
  action_origin where;
};

struct SetWeight {
  std::string dialogue;
  std::string label;
  std::int64_t weight = 0;
  action_origin where;
};
struct chain2_line {
  std::string speaker;
  dlg::text_ref text;
};
struct Chain2 {
  std::string dialogue;  // the first speaker
  std::string label;     // the first line's label
  std::vector<chain2_line> lines;
  std::string end_dialogue;
  std::string end_label;
  action_origin where;
};
// REPLACE_ACTION_TEXT / REPLACE_TRIGGER_TEXT (kind 0 / 1), and their _REGEXP forms, whose
// dialogue is a pattern over the game's dialogues.
template <int kind>
struct text_replacement {
  std::string dialogue;
  std::string pattern;
  std::string replacement;
  bool dialogue_pattern = false;
  // The dialogues the pattern matches, found when the compiler loads what actions name.
  std::vector<std::string> matched;
  action_origin where;
};
using ReplaceActionText = text_replacement<0>;
using ReplaceTriggerText = text_replacement<1>;

struct chain_line {
  std::string speaker;
  std::optional<std::string> condition;
  std::optional<std::string> action;
  dlg::text_ref text;
};
struct chain_record {
  std::optional<std::string> trigger;  // the entry trigger of a CHAIN
  std::optional<std::int64_t> weight;
  std::string dialogue;  // the entry dialogue
  std::string label;     // the entry label
  std::vector<chain_line> lines;
  std::vector<dlg::dlg_transition> finals;
  std::optional<std::string> variable;  // present exactly for INTERJECT and INTERJECT_COPY_TRANS
};
// CHAIN, INTERJECT, INTERJECT_COPY_TRANS.
struct Chain {
  chain_record chain;
  action_origin where;
};

using d_action = std::variant<Create, Append, ExtendBottom, ExtendTop, Replace, ReplaceSay,
                              AddTransTrigger, ReplaceStateTrigger, AddStateTrigger, SetWeight,
                              Chain2, ReplaceActionText, ReplaceTriggerText, Chain, AddTransAction,
                              ReplaceTransAction, ReplaceTransTrigger, AlterTrans>;

// Whether a dialogue name can name a file of its own: not empty, no path separator or drive
// colon, not "." or "..", no control character.
bool is_plain_dialogue_name(std::string_view name);

// ---- generated labels ----

// The labels of states that no D text names: "!chain_1", "!chain_2", ... The D parser and
// the chain compiler draw from one counter, which lives as long as the compiler that owns it.
struct label_counter {
  std::int64_t last = 0;
};
std::string new_label(label_counter& c);

// ---- parsing ----

// Where D text names a state by label, so that a label that cannot be resolved later can be
// traced to the file and the position that used it.
struct label_use {
  std::string dialogue;
  std::string label;
  int line = 0;
  int column = 0;
  std::size_t file = 0;  // index in label_uses::files
};
struct label_uses {
  std::vector<std::string> files;
  std::vector<label_use> uses;
};
// The first recorded use of (dialogue, label), or nullptr.
const label_use* find_use(const label_uses& u, std::string_view dialogue, std::string_view label);

// A check of a trigger or action text: the text as written and where it starts in the D
// file. A bad text is reported at the file's own line and column and fails. A good one
// gives the text to keep when that differs from the text as written (its translation
// references and texts replaced by their string numbers), else nullopt.
using script_check = std::function<std::optional<std::string>(std::string_view text,
                                                              const syntax::text_position& at)>;

struct parse_options {
  label_counter* labels = nullptr;  // required
  tra::resolver resolver;           // what the texts resolve against
  script_check check_triggers;      // none: trigger texts are not checked
  script_check check_actions;       // none: action texts are not checked
  label_uses* uses = nullptr;       // none: label uses are not recorded
};

// The D start symbol: { top-level action } up to the end of input, followed by the actions
// hoisted out of blocks (APPENDI, CHAIN2), the last hoisted first. The file name in the
// check contexts is the source's name.
std::vector<d_action> parse_d(syntax::parser& p, const parse_options& options);
// The same over a whole source (the form syntax::parse_file runs).
std::vector<d_action> parse_d(syntax::source& source, const parse_options& options);

}  // namespace orvan::dgram
