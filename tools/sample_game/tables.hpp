// 2DA tables shaped like the game's own, for the tables that registering a kit or a song
// changes: KITLIST, WEAPPROF, 25STWEAP, SONGLIST, CLASWEAP, ABCLASRQ, ABCLSMOD, ABDCDSRQ,
// ABDCSCRQ, ALIGNMNT, DUALCLAS and LUABBR. Lines end in CR LF, as in the games.
#pragma once

#include <string>
#include <vector>

#include "sample_game/sample_game.hpp"

namespace orvan::sample {

// The text of one of the tables above, by its name without extension (upper case).
std::string kit_table_text(const std::string& name);
// All of them as 2DA resources at the given place.
std::vector<resource> kit_tables(const placement& where);

}  // namespace orvan::sample
