// The copy actions: COPY (files of the mod), COPY_EXISTING (game resources, override first),
// COPY_EXISTING_REGEXP (every KEY resource whose name matches a pattern) and COPY_RANDOM (the
// contents of game resources shuffled among their names), with their constraints and
// patches. Every file is written through open_for_writing, so it is listed in the
// component's backup set and backed up first.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/load.hpp"
#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// The bytes of a game resource named NAME.EXT (any letter case): search path first, then
// the KEY; empty when it is missing and allowed to be. A missing one is reported before the
// failure unless `miss` is quiet (a lookup that may miss).
std::string load_game_file(load::game& g, std::string_view file,
                           load::on_miss miss = load::on_miss::report);

// Writes a whole file, listed and backed up in the current backup set first and replaced
// through a temporary file beside it, under the timing label "saving files".
void write_game_file(tp_env& env, const std::string& path, std::string_view bytes);

// The pairs of COPY_EXISTING_REGEXP: every KEY resource NAME.EXT that the pattern matches
// from its first character (case-insensitively), in the reverse of index order, with
// directory + "/" + NAME.EXT; the pair unchanged when nothing matches.
std::vector<std::pair<std::string, std::string>> regexp_pairs(load::game& g,
                                                              const std::string& pattern,
                                                              const std::string& directory);
// The KEY resource names a pattern matches from their first character, in the reverse of
// index order (also the targets of the EXTEND _REGEXP forms).
std::vector<std::string> matching_resource_names(load::game& g, const std::string& pattern);

// Whether every constraint holds for the contents; the first that does not prints why
// (debug log) and ends the check.
bool copy_constraints_hold(tp_env& env, std::string_view contents,
                           const std::vector<tp_constraint>& constraints, const std::string& source,
                           const std::string& destination);

// One file: loaded, read, checked, patched and written (into the directory when the
// destination is one).
void copy_one(tp_env& env, bool from_game, const std::string& source,
              const std::string& destination, const std::vector<tp_patch>& patches,
              const std::vector<tp_constraint>& constraints);

void copy_files(tp_env& env, const copy_spec& job);

// Sorts the list with a comparison that draws one value per question: "greater" when its
// lowest bit is 0, "less" otherwise. The sort is a merge sort, which stays inside the list and
// ends whatever the answers are; the same generator state gives the same order.
std::vector<std::string> random_shuffle(std::vector<std::string> items, std::mt19937& random);

void copy_random(tp_env& env, const act_copy_random& a);

}  // namespace orvan::tp
