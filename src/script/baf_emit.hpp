// BAF emission: the readable source form of a compiled script, with triggers, actions,
// objects and parameter values named through the game's IDS tables and comments that show
// the in-game names of the creatures, items, spells and strings a line refers to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "game/load.hpp"
#include "platform/platform.hpp"
#include "script/bcs.hpp"

namespace orvan::baf {

// The IDS table of an object-specifier position: EA, GENERAL, RACE, CLASS, SPECIFIC,
// GENDER, ALIGN (positions 0-6) or, with subrace, EA, GENERAL, RACE, SUBRACE, CLASS,
// SPECIFIC, GENDER, ALIGNMNT (0-7). Other positions fail with
// "Don't know what to do with the %dth specifier".
std::string specifier_table_name(bool with_subrace, int position);

// The entries whose first string parameter is stored as a six-character scope followed by
// the variable name (Global, SetGlobal, ...).
bool is_global_variable_entry(std::string_view name);

// The one-line display form of the strref stored at `offset` of the resource NAME.EXT, or
// the name itself when the resource is missing, too short, or the name is not a resource
// name. A missing resource prints nothing.
std::string resource_name_comment(load::game& g, std::string_view name, std::string_view ext,
                                  std::size_t offset);

// The BAF text of the whole script. Fails when a trigger or action has no entry in its
// table or a declared parameter finds no stored value of its kind.
std::string baf_text(load::game& g, const bcs::script& s);
void print_script(load::game& g, platform::out_file& out, const bcs::script& s);

}  // namespace orvan::baf
