// The game-data actions on 2DA tables and the string table: APPEND (a line), APPEND_COL (a
// column), the column setting that ADD_KIT builds, ADD_KIT, ADD_MUSIC and STRING_SET. Tables
// are read as game resources (override first) and written into override/.
#pragma once

#include <cstdint>
#include <string>

#include "game/load.hpp"

namespace orvan::tp {

// The row number after the table's last numbered row; reports "ERROR: cannot find line
// numbers in %s" and fails when there is none.
std::int64_t next_row_number(load::game& g, const std::string& file);
// The number of words of the table's line 6, minus 1; reports "ERROR: cannot find col
// numbers in %s" and fails when the table has no such line.
std::int64_t column_count(load::game& g, const std::string& file);

}  // namespace orvan::tp
