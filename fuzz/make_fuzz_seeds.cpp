// Writes seed inputs for the fuzz targets from the bundled sample game:
//   OUT/key, OUT/tlk, OUT/biff, OUT/bifc   whole files as the game has them
//   OUT/ext/EXT/NAME                        every resource's bytes, by extension
// make_fuzz_seeds OUT
#include <cstdio>
#include <set>
#include <string>

#include "common/util.hpp"
#include "sample_game/sample_game.hpp"

int main(int argc, char** argv) {
  using namespace orvan;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  sample::game_desc g = sample::bundled_game();
  std::string game = out + "/game";
  sample::write_game(g, game);
  sample::write_file(out + "/key/chitin.key", sample::read_file(game + "/" + g.key_name));
  sample::write_file(out + "/tlk/dialog.tlk", sample::read_file(game + "/" + g.dialog_name));
  std::set<std::string> seen;
  for (const auto& a : g.archives) {
    std::string plain = sample::archive_bytes(g, a.stored_name);
    std::string name = util::file_name_part(util::replace_all_chars(a.stored_name, '\\', '/'));
    sample::write_file(out + "/biff/" + name, plain);
    // The compressed target takes what follows the signature and the size field.
    sample::write_file(out + "/bifc/" + name, sample::compress_biff(plain, 4096).substr(12));
  }
  for (const auto& r : g.resources) {
    std::string ext = util::upper(r.ext);
    std::string path = out + "/ext/" + ext + "/" + r.name;
    if (!seen.insert(path).second) continue;
    sample::write_file(path, r.bytes);
  }
  std::printf("seeds written to %s\n", out.c_str());
  return 0;
}
