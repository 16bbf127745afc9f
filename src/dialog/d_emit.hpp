// D emission: a dialogue printed as D source that the D compiler accepts again, with its
// strings as strref numbers, as text, or as @N references whose texts go to a TRA file.
// (The command line's conversion of DLG arguments into D files: driver/conversions.hpp.)
//
//   d_emit::emission e;                 // one per run: the switches and the TRA numbering
//   e.options.comments = false;         // --nocom
//   e.origins = &run_origins;           // "// from:" comments from this index
//   d_emit::emit_d_text(r, d, male, female, text, &tra, std::nullopt, e);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "dialog/dlg.hpp"
#include "game/load.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"

namespace orvan::d_emit {

// The switches of D emission.
struct emit_options {
  bool from_comments = true;    // "// from:" comments (cleared by --nofrom)
  bool comments = true;         // any comment (cleared by --nocom)
  bool text = false;            // strings as text, numbers in comments (--text)
  bool tra_references = false;  // TRA entries give the strref, the text as a comment (--transref)
};

// The translation numbering shared by every dialogue emitted in a run: a text met again
// reuses its first number.
struct tra_numbering {
  std::int64_t counter = 0;
  std::unordered_map<std::string, std::int64_t> numbers;  // display text -> @N
};

// What D emission works with over a run.
struct emission {
  emit_options options;
  tra_numbering numbering;
  // The index the dialogues were loaded into; "// from:" comments need one. DLG arguments of
  // the command line are loaded into it.
  dlg::origin_index* origins = nullptr;
  // The variables substituted into trigger and action texts; none when not set.
  const var::variables* variables = nullptr;
};

// Prints the dialogue as D. Without a state number: the whole dialogue with its BEGIN line,
// the "created from" report, and the D channel closed. With one: only that state, the D
// channel left open. A given TRA channel is closed in both cases. A state that cannot be
// printed reports and fails; what was printed before it stays in the output.
void emit_d(orvan::run& r, const dlg::dlg& d, const std::string& output_name,
            const tlk::tlk_table& male, const tlk::tlk_table* female, platform::out_file& d_out,
            platform::out_file* tra_out, emission& e,
            std::optional<std::int64_t> state = std::nullopt);

// The most state numbers the "Triggers after states" comments of one dialogue list; the
// list that reaches it ends with " ..." and later lists hold only that. Weights that run
// against the state order would otherwise make these comments quadratic in the states.
inline constexpr std::size_t listed_states_limit = 1 << 18;

// The same printer into strings (the TRA text only when `tra` is given); for callers that
// assemble their own output. Fails like emit_d, with what was printed left in the strings.
void emit_d_text(orvan::run& r, const dlg::dlg& d, const tlk::tlk_table& male,
                 const tlk::tlk_table* female, std::string& d_text, std::string* tra,
                 std::optional<std::int64_t> state, emission& e);

}  // namespace orvan::d_emit
