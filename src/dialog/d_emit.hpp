// D emission: a dialogue printed as D source that the D compiler accepts again, with its
// strings as strref numbers, as text, or as @N references whose texts go to a TRA file;
// and the command line's conversion of DLG resources into D (and TRA) files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dlg.hpp"
#include "game/load.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"

namespace orvan::d_emit {

// TRA references (off by default; --transref sets it): TRA entries give the strref and
// keep the text only as a comment.
void set_tra_references(bool on);
bool tra_references();

// The translation numbering shared by every dialogue emitted in a run: a text met again
// reuses its first number. Back to the start-up state (for tests).
void reset_translation_numbering();

// Prints the dialogue as D. Without a state number: the whole dialogue with its BEGIN line,
// the "created from" report, and the D channel closed. With one: only that state, the D
// channel left open. A given TRA channel is closed in both cases. A state that cannot be
// printed reports and fails; what was printed before it stays in the output.
void emit_d(const dlg::dlg& d, const std::string& output_name, const tlk::tlk_table& male,
            const tlk::tlk_table* female, platform::out_file& d_out, platform::out_file* tra_out,
            std::optional<std::int64_t> state = std::nullopt);

// The most state numbers the "Triggers after states" comments of one dialogue list; the
// list that reaches it ends with " ..." and later lists hold only that. Weights that run
// against the state order would otherwise make these comments quadratic in the states.
inline constexpr std::size_t listed_states_limit = 1 << 18;

// The same printer into strings (the TRA text only when `tra` is given); for callers that
// assemble their own output. Fails like emit_d, with what was printed left in the strings.
void emit_d_text(const dlg::dlg& d, const tlk::tlk_table& male, const tlk::tlk_table* female,
                 std::string& d_text, std::string* tra, std::optional<std::int64_t> state);

// A queued DLG argument: the argument upper-cased without its extension, and "DLG".
struct dlg_argument {
  std::string name;
  std::string ext;
  bool operator==(const dlg_argument&) const = default;
};

// Turns every queued DLG argument into a D file (and a TRA file when `translation_pair`):
// all of them are loaded first, then each is written, with the six header lines when
// `header` is set and comments are on. The queue is newest first; the n-th `dout` name (in
// command-line order) goes to the n-th queued dialogue, the others to
// output_dir/NAME.D. `program` is the invocation name shown in the header. Reports and
// rethrows the first failure.
void dlg_queue_to_d(load::game& g, const std::vector<dlg_argument>& queue,
                    const std::vector<std::string>& dout_names, const std::string& output_dir,
                    const std::string& program, bool translation_pair, bool header);

// The D file name for the n-th queued dialogue, and the TRA name beside a D file.
std::string d_file_name(const std::string& name, std::size_t position,
                        const std::vector<std::string>& dout_names, const std::string& output_dir);
std::string tra_file_name(const std::string& d_file);

}  // namespace orvan::d_emit
