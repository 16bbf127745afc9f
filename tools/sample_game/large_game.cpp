/*
 * Fills a game description with generated archives, tables and strings. The plain archives come
 * first, then a compressed one, then the string table, and all of them draw from one sequence, so
 * a change to an earlier part alters the later ones. Nothing is written to disk here; the caller
 * gets the description and the lists for the plain archives.
 */
#include "sample_game/large_game.hpp"

#include "common/text.hpp"

namespace orvan::sample {

large_game_desc large_game(int archives, int per_archive, int strings) {
  static const char* const exts[] = {"ITM", "SPL", "CRE", "DLG", "BCS", "ARE", "2DA", "WAV"};
  large_game_desc g;
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  game_desc& d = g.game;
  for (int a = 0; a < archives; ++a) {
    std::string stored = util::format("data\\Bench%03d.bif", a);
    d.archives.push_back({.stored_name = stored});
    g.archive_paths.push_back(util::format("data/Bench%03d.bif", a));
    for (int r = 0; r < per_archive; ++r) {
      // Sizes run from 200 to 7999 bytes. One byte in 64 is drawn and the rest stay zero.
      std::size_t size = 200 + next() % 7800;
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; i += 64) bytes[i] = static_cast<char>(next());
      const char* ext = exts[(a * per_archive + r) % 8];
      // R, two digits and five digits fill the eight bytes of a key name exactly, as long as there
      // are at most 100 archives.
      std::string name = util::format("R%02d%05d", a, r);
      d.resources.push_back(
          {.name = name, .ext = ext, .bytes = std::move(bytes), .where = in_archive{stored}});
      g.names.push_back(name + "." + ext);
    }
  }
  // One compressed archive of about a megabyte, for the cost of inflating.
  d.archives.push_back({.stored_name = "data\\Packed.bif", .compressed = true, .block_size = 8192});
  for (int r = 0; r < 200; ++r) {
    std::string bytes = util::format("2DA V1.0\n0\n  A B C\n");
    while (bytes.size() < 5000)
      bytes += util::format("ROW%u %u %u %u\n", next(), next() % 100, next() % 7, r);
    d.resources.push_back({.name = util::format("P%05d", r),
                           .ext = "2DA",
                           .bytes = bytes,
                           .where = in_archive{"data\\Packed.bif"}});
  }
  for (int s = 0; s < strings; ++s) {
    std::string words;
    std::size_t count = next() % 40;
    for (std::size_t w = 0; w < count; ++w) words += util::format("w%u ", next() % 5000);
    d.dialog.push_back(text(words, s % 3 == 0 ? util::format("SND%05d", s) : ""));
  }
  return g;
}

}  // namespace orvan::sample
