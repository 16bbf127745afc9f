// Script resources for sample games: IDS tables and compiled BCS scripts from small
// descriptions, and the scripts of the bundled game. The BCS encoder is written from the
// file format, independently of the program's own writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sample_game/sample_game.hpp"

namespace orvan::sample {

// ---- IDS tables ----

struct ids_line {
  std::int64_t value = 0;
  std::string rest{};  // the name and any parameter list, e.g. "Attack(O:Target*)"
  bool hex = false;    // written as 0x...
};
// "IDS V1.0" and one line per entry.
std::string encode_ids(const std::vector<ids_line>& lines);

// ---- compiled scripts ----

struct bcs_object {
  // ea, general, race, subrace, class, specific, gender, alignment, identifiers 1-5
  std::array<std::int32_t, 13> fields{};
  std::string name{};
  std::array<std::int32_t, 4> rect{-1, -1, -1, -1};
  std::int32_t extra1 = 0;
  std::int32_t extra2 = 0;
};
struct bcs_trigger {
  std::int32_t id = 0;
  std::int32_t param1 = 0;
  bool negated = false;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  std::string string1{};
  std::string string2{};
  bcs_object object{};
};
struct bcs_action {
  std::int32_t id = 0;
  bcs_object actor{};
  bcs_object object1{};
  bcs_object object2{};
  std::int32_t int1 = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t int2 = 0;
  std::int32_t int3 = 0;
  std::string string1{};
  std::string string2{};
};
struct bcs_response {
  int weight = 100;
  std::vector<bcs_action> actions{};
};
struct bcs_block {
  std::vector<bcs_trigger> triggers{};
  std::vector<bcs_response> responses{};
};

// The BCS text of the blocks: objects of 12 numbers, or of 13 numbers with the rectangle
// and the two numbers after the name when with_subrace is set.
std::string encode_bcs(const std::vector<bcs_block>& blocks, bool with_subrace);

// The scripts of the bundled game (names without extension, 12-number layout), written
// against the BG2-like IDS tables and the bundled string table.
std::vector<std::pair<std::string, std::vector<bcs_block>>> bundled_scripts();
// Adds them to a game description, into the given archive, with the item they name.
void add_bundled_scripts(game_desc& g, const std::string& archive);

}  // namespace orvan::sample
