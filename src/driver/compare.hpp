// The comparison generators: what differs between two versions of a file, written as
// installer text where it can be: WRITE_BYTE patches between two files of equal size,
// a D REPLACE action between two dialogues, STRING_SET lines with their TRA part between two
// string tables, and the translation numbers of one TRA file that a second one lacks.
#pragma once

#include <string>
#include <string_view>

#include "common/run.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/dlg.hpp"
#include "game/load.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"

namespace orvan::driver {

// ---- the texts, from what was read ----

// "\t// patches to turn [A] into [B]" and one WRITE_BYTE line per differing offset; a and b
// have the same length. A line feed stands as \n in the comment, so that it cannot end the
// comment early.
std::string byte_patches(std::string_view a_name, std::string_view a, std::string_view b_name,
                         std::string_view b);

// "REPLACE ~A~", every state of b that differs from the same state of a as D, then "END".
// Both have the same number of states.
std::string replace_block(orvan::run& r, const dlg::dlg& a, const dlg::dlg& b,
                          const tlk::tlk_table& male, const tlk::tlk_table* female,
                          d_emit::emission& e);

// The TP2 part (STRING_SET i @(i + 1000000) for each index whose texts differ) and the TRA
// part with b's texts. `complete` is cleared, and the text ends at the last line written,
// when b lacks an entry of a.
struct string_table_patches {
  std::string text;
  bool complete = true;
  std::size_t missing_index = 0;  // the first index b lacks, when not complete
};
string_table_patches string_sets(const tlk::tlk_table& a, const tlk::tlk_table& b);

// ---- the operations of the run order ----

// --cmp-from/--cmp-to: files of different sizes are reported and give nothing else.
void compare_files(orvan::run& r, platform::out_file& out, const std::string& a,
                   const std::string& b);
// --dcmp-from/--dcmp-to: both loaded through the game with the search path (into the
// emission's origin index); fails on different numbers of states.
void compare_dialogues(load::game& g, d_emit::emission& e, platform::out_file& out,
                       const std::string& a, const std::string& b);
// --tlkcmp-from/--tlkcmp-to: different entry counts warn on the console; a second table
// shorter than the first fails after the lines written so far.
void compare_string_tables(orvan::run& r, platform::out_file& out, const std::string& a,
                           const std::string& b);
// --tcmp-from/--tcmp-to: a file pair, or each regular file of directory a against the file
// of the same name in b. A pair that fails is reported on the console and skipped.
void compare_translations(orvan::run& r, platform::out_file& out, const std::string& a,
                          const std::string& b);

}  // namespace orvan::driver
