// The BAF compiler: script source to the script model, ready to be written as BCS. Trigger
// and action names are resolved through the game's TRIGGER and ACTION tables, arguments are
// typed against the parameters those tables declare, symbolic values become numbers through
// the IDS tables the parameters name, object expressions become script objects, and texts
// (~text~, @N) become string references.
//
// Three start symbols: a whole file, a trigger list and an action list. Each compiles a text
// under a name that every report carries ("[NAME] PARSE ERROR at line L column A-B"); an
// error is reported once, with the line and columns of the token it concerns, and fails with
// the syntax-error failure. Warnings (the case of a name, "()" for "(Myself)") are reported
// the same way and compilation goes on.
//
//   baf::compile_env env{&game, {&translations, &game, nullptr}};
//   bcs::script s = baf::compile_baf(r, "x.baf", text, env);
//   baf::compile_baf_triggers(r, "trigger list near line 3, column 5 of x.d", text, env);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/run.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "script/bcs.hpp"
#include "syntax/source.hpp"

namespace orvan::baf {

// A text argument (~text~ with its sound and female form, or @N) that a compilation turned
// into a string reference: where it lies in the source text, [start, end), and the strref.
struct resolved_text {
  std::size_t start = 0;
  std::size_t end = 0;
  std::int32_t strref = 0;
};

// What a compilation looks things up in.
struct compile_env {
  // IDS tables come from this game (and the object layout, by its has_subrace_ids); without
  // one every lookup is the error "no game loaded".
  load::game* game = nullptr;
  // ~text~ and @N are resolved to string references with these translations against this
  // resolver's game (an equal entry is reused, otherwise a new string is reserved for the
  // end of the run); without both they are the errors "unable to resolve TLK string ~%s~"
  // and "unable to resolve translation string @%ld". With a literal record, every ~text~ is
  // noted in it. With texts.as_written, ~text~ and @N are accepted as they are and stand for
  // 0, nothing is resolved or reserved (for callers that keep the source text and use only
  // the verdict).
  tra::resolver texts;
  // When given, every text argument resolved to a strref is noted here in source order (for
  // callers that keep the source text, with its texts replaced by their numbers).
  std::vector<resolved_text>* resolved = nullptr;
  // A ")" left out before the start of another trigger or action, RESPONSE, THEN, END or
  // IF is inserted with a warning. Callers that keep the source text (the D parser's
  // checks of dialogue texts, whose text goes into the dialogue as written) turn it off.
  bool insert_missing_parens = true;
};

// The text with each resolved span replaced by its strref in decimal.
std::string with_strrefs(std::string_view text, const std::vector<resolved_text>& resolved);

// The three start symbols over a source; reports name the source and the token concerned,
// and when one fails the source is left at that token.
// file := block* ; block := IF trigger* THEN response* END
bcs::script compile_baf(syntax::source& src, const compile_env& env);
// trigger list := trigger* ; the D parser checks dialogue triggers with it.
std::vector<bcs::trigger> compile_baf_triggers(syntax::source& src, const compile_env& env);
// action list := action* ; the D parser checks dialogue actions with it.
std::vector<bcs::action> compile_baf_actions(syntax::source& src, const compile_env& env);

// The same over a text named `name` in the reports (a source of its own).
bcs::script compile_baf(orvan::run& r, std::string_view name, std::string_view text,
                        const compile_env& env);
std::vector<bcs::trigger> compile_baf_triggers(orvan::run& r, std::string_view name,
                                               std::string_view text, const compile_env& env);
std::vector<bcs::action> compile_baf_actions(orvan::run& r, std::string_view name,
                                             std::string_view text, const compile_env& env);

// ---- files ----

// A BAF file under the parse routine ("parsing .baf files", "[%s] parsed", on failure the
// routine's report and "ERROR: parsing [%s]: %s").
bcs::script compile_baf_file(orvan::run& r, const std::string& file_name, const compile_env& env);

// The installer's COMPILE of a BAF file: compiled against g (texts with `texts`) and written
// to "override/BASE.bcs" with a backup. A failure prints "ERROR: error compiling [%s]: %s\n"
// and propagates; nothing is written then.
void compile_baf_to_override(load::game& g, const tra::resolver& texts,
                             const std::string& file_name);

// A script from a text: BAF when the upper-cased extension of name is "BAF", otherwise BCS,
// under the parse routine with name in the reports.
bcs::script parse_script_text(load::game& g, const tra::resolver& texts, const std::string& name,
                              std::string text);

}  // namespace orvan::baf
