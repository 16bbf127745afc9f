// Writes the bundled sample game into a directory: make_sample_game DIR [IDS_DIR]
#include <cstdio>
#include <exception>
#include <string>

#include "common/output.hpp"
#include "sample_game/sample_game.hpp"

int main(int argc, char** argv) {
  orvan::run rs;
  using namespace orvan;
  // A wrong number of arguments returns 2 and a failed run returns 1, so a calling script can tell
  // them apart.
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s DIR [IDS_DIR]\n", argv[0]);
    return 2;
  }
  try {
    sample::game_desc g = argc == 3 ? sample::bundled_game(argv[2]) : sample::bundled_game();
    auto written = sample::write_game(g, argv[1]);
    util::log_and_print(rs, "[%s] sample game written: %zu files, %zu resources, %zu strings\n",
                        argv[1], written.size(), g.resources.size(), g.dialog.size());
  } catch (const std::exception& e) {
    // write_game writes one file after another, so an error part-way can leave the directory
    // partly filled.
    util::log_and_print(rs, "\nERROR: %s\n", e.what());
    return 1;
  }
  return 0;
}
