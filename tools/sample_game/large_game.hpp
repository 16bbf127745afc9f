// A large generated game for benchmarks: `archives` archives of `per_archive` resources of
// 200 to 8,000 bytes (names R<archive><index>, eight resource types in turn), one compressed
// archive of 200 2DA tables, and a string table of `strings` entries of random words, every
// third with a sound. The same arguments give the same game byte for byte.
#pragma once

#include <string>
#include <vector>

#include "sample_game/sample_game.hpp"

namespace orvan::sample {

struct large_game_desc {
  game_desc game;
  std::vector<std::string> names;          // NAME.EXT of every resource of the plain archives
  std::vector<std::string> archive_paths;  // relative to the game directory
};

large_game_desc large_game(int archives, int per_archive, int strings);

}  // namespace orvan::sample
