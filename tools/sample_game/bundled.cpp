// The bundled sample game: small, deterministic, and shaped like an installed game.

#include <algorithm>
#include <array>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/xor.hpp"
#include "platform/platform.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/scripts.hpp"
#include "sample_game/tables.hpp"

namespace orvan::sample {

namespace {

using util::put_int;
using util::put_short;

// Each archive name is defined once and used both for the archive list and for placing resources,
// so the two spellings cannot drift apart.
constexpr const char* default_bif = "data\\Default.bif";
constexpr const char* sounds_bif = "data\\Sounds.bif";
constexpr const char* areas_bif = "data\\AREA000A.bif";

// A fixed pseudo-random sequence, so every build of the game is byte for byte the same.
struct sequence {
  std::uint32_t state;
  explicit sequence(std::uint32_t seed) : state(seed) {}
  // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The lowest 8 bits are
  // dropped because they repeat after short periods, leaving a number below 2^24.
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Gives 0 to n - 1; n must not be 0. Each call moves the shared state on, so adding, removing or
  // reordering one draw changes all data generated after it.
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// A short 8-bit mono sound at 11025 Hz.
std::string wav_bytes(sequence& seq, std::size_t samples) {
  std::string data;
  std::uint32_t period = 20 + seq.below(60);
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint32_t phase = static_cast<std::uint32_t>(i) % period;
    // A triangle wave: the level climbs to 255 at half the period and falls again. With period 20,
    // phase 5 gives 5 * 255 / 10 = 127, phase 10 gives 255 and phase 15 gives 127.
    std::uint32_t level = phase < period / 2 ? phase * 255 / (period / 2)
                                             : (period - phase) * 255 / (period - period / 2);
    data += static_cast<char>(std::min<std::uint32_t>(level, 255));
  }
  std::string w = "RIFF";
  // The RIFF size leaves out its own first 8 bytes. The 36 is 4 for "WAVE", 24 for the format
  // chunk and 8 for the header of the data chunk.
  put_int(w, static_cast<std::int64_t>(36 + data.size()));
  w += "WAVEfmt ";
  put_int(w, 16);
  put_short(w, 1);  // PCM
  put_short(w, 1);  // mono
  put_int(w, 11025);
  put_int(w, 11025);  // bytes per second
  put_short(w, 1);    // block align
  put_short(w, 8);    // bits per sample
  w += "data";
  put_int(w, static_cast<std::int64_t>(data.size()));
  return w + data;
}

// An uncompressed 24-bit picture of width x height pixels.
std::string bmp_bytes(sequence& seq, int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes. A width of 21 needs 63 bytes and gets 64; a
  // width of 16 needs 48 and gets no padding.
  int row = (width * 3 + 3) / 4 * 4;
  std::string pixels;
  // One draw colours the whole picture, so its size does not affect what is generated later. The
  // casts below keep just the low byte of each sum.
  std::uint32_t base = seq.next();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels += static_cast<char>((base + 7 * x) & 0xFF);
      pixels += static_cast<char>((base >> 8) + 11 * y);
      pixels += static_cast<char>((base >> 16) + 3 * (x + y));
    }
    pixels.append(static_cast<std::size_t>(row - width * 3), '\0');
  }
  std::string b = "BM";
  // Pixels start at byte 54, after the 14-byte file header and the 40-byte information header.
  put_int(b, static_cast<std::int64_t>(54 + pixels.size()));
  put_int(b, 0);
  put_int(b, 54);
  put_int(b, 40);
  put_int(b, width);
  put_int(b, height);
  put_short(b, 1);
  put_short(b, 24);
  put_int(b, 0);
  put_int(b, static_cast<std::int64_t>(pixels.size()));
  put_int(b, 2835);
  put_int(b, 2835);
  put_int(b, 0);
  put_int(b, 0);
  return b + pixels;
}

// Tiles of a tileset: a 256-colour palette and 64 x 64 palette indices each.
constexpr std::uint32_t tile_size = 1024 + 64 * 64;
// Each tile appends 256 * 4 palette bytes and 64 * 64 indices, 5120 in all. This must stay equal
// to tile_size, which is stored with the resource.
std::string tiles(sequence& seq, int count) {
  std::string t;
  for (int n = 0; n < count; ++n) {
    std::uint32_t hue = seq.next();
    for (int c = 0; c < 256; ++c) {
      t += static_cast<char>((c + hue) & 0xFF);
      t += static_cast<char>((c * 2 + (hue >> 8)) & 0xFF);
      t += static_cast<char>((c * 3 + (hue >> 16)) & 0xFF);
      t += '\0';
    }
    // Row xor column lies in 0 to 63, and adding the tile number n shifts the pattern so that the
    // tiles differ.
    for (int p = 0; p < 64 * 64; ++p) t += static_cast<char>(((p / 64) ^ (p % 64)) + n);
  }
  return t;
}

// The order matters: the tables are drawn from the sequence one after another, so moving a name
// changes the contents of the tables after it.
constexpr std::array table_names = {
    "XPLEVEL",  "HPWAR",    "HPPRS",    "HPWIZ",    "HPROGUE",  "THAC0",    "SAVEWAR",
    "SAVEPRS",  "SAVEWIZ",  "SAVEROG",  "SAVEMONK", "ABSTART",  "ABRACEAD", "ABCLASRQ",
    "STRMOD",   "STRMODEX", "DEXMOD",   "CONMOD",   "WISXPMOD", "INTMOD",   "LUCKMOD",
    "MXSPLWIZ", "MXSPLPRS", "MXSPLDRU", "SKILLRAC", "SKILLDEX", "CLSWPBON", "RACETEXT",
    "KITLIST",  "WEAPPROF", "SPAWNGRP", "REPMODST", "REPUTATI", "BACKSTAB", "TRAPLIMT"};

std::string table_2da(sequence& seq, const std::string& name) {
  int columns = 2 + static_cast<int>(seq.below(5));
  int rows = 3 + static_cast<int>(seq.below(18));
  // The third line holds the column names. Its 8 leading blanks match the width of the row labels
  // below, which keeps the columns aligned.
  std::string t = "2DA V1.0\n0\n        ";
  for (int c = 0; c < columns; ++c)
    t += util::format("%-11s", util::format("%s_%d", name.substr(0, 4).c_str(), c + 1).c_str());
  t += "\n";
  for (int r = 0; r < rows; ++r) {
    t += util::format("%-8d", r + 1);
    for (int c = 0; c < columns; ++c)
      t += util::format("%-11d", static_cast<int>(seq.below(40)) - 10 + r * c);
    t += "\n";
  }
  return t;
}

constexpr std::array adjectives = {"Long",   "Short",     "Bastard", "Two-Handed",
                                   "Silver", "Cold Iron", "Elven",   "Dwarven",
                                   "Cursed", "Blessed",   "Flaming", "Frost"};
constexpr std::array nouns = {"Sword", "Axe",    "Mace",   "Bow",   "Dagger", "Spear",
                              "Staff", "Shield", "Helmet", "Cloak", "Ring",   "Amulet"};
constexpr std::array greetings = {
    "Well met, traveller. What brings you to these parts?",
    "Leave me be. I have troubles enough without the likes of you.",
    "The road north is closed. Bandits, they say, though I've seen no bandits myself.",
    "Have you heard? The Duke's daughter has gone missing again.",
    "I sell only the finest wares. Take a look, but mind your fingers.",
    "Another adventurer. The graveyard is full of your kind.",
    "Spare a coin for an old soldier?",
    "You look like someone who can keep a secret.",
};

// The positions are string references that scripts use. Entry 0 is the placeholder, the 144 items
// take 1 to 288 as pairs of name and description, and the spoken lines begin at 289. Inserting a
// string earlier would shift these numbers.
tlk::tlk_table bundled_strings(sequence& seq, int sounds) {
  tlk::tlk_table t;
  t.push_back(text("<NO TEXT>"));
  // Item names, each followed by its description.
  for (const char* adjective : adjectives)
    for (int k = 0; k < 12; ++k) {
      std::string name = std::string(adjective) + " " + nouns[static_cast<std::size_t>(k)];
      int bonus = static_cast<int>(seq.below(4));
      if (bonus > 0) name += util::format(" +%d", bonus);
      t.push_back(text(name));
      t.push_back(text(util::format("%s\n\nSTATISTICS:\n\nWeight: %d\nRequires: %d Strength",
                                    name.c_str(), 1 + static_cast<int>(seq.below(15)),
                                    6 + static_cast<int>(seq.below(12)))));
    }
  // Spoken lines, most with their sound; a few repeat, as in real tables.
  for (int n = 0; n < 40; ++n) {
    // The sound is drawn even for the lines that end up without one, so which lines are silent
    // does not influence later draws. The range SAMP001 to SAMP200 matches the sounds that
    // bundled_game writes.
    std::string sound = util::format("SAMP%03d", 1 + static_cast<int>(seq.below(sounds)));
    t.push_back(
        text(greetings[static_cast<std::size_t>(n) % greetings.size()], n % 5 == 4 ? "" : sound));
  }
  t.push_back(text(""));
  t.push_back(text("Line one\r\nline two"));
  return t;
}

}  // namespace

namespace {

// The source tree this file was compiled from.
std::string source_root() {
  // The path is the one given to the compiler, so the result is relative if that was, and it is
  // useful only while the source tree is still there.
  std::string_view here = __FILE__;  // .../tools/sample_game/bundled.cpp
  std::size_t cut = here.rfind("tools/sample_game/");
  if (cut == std::string_view::npos) cut = here.rfind("tools\\sample_game\\");
  // Cutting at cut - 1 also drops the separator: "/src/tools/sample_game/bundled.cpp" gives
  // "/src". Without a directory in front, the current directory is used.
  return std::string(cut == std::string_view::npos || cut == 0 ? std::string_view(".")
                                                               : here.substr(0, cut - 1));
}

void copy_tree(const std::string& from, const std::string& to) {
  auto names = platform::list_directory(from);
  if (!names) throw failure("sample mod: cannot list [" + from + "]");
  // The file system may list names in any order; sorting makes the copy run in a fixed one.
  std::sort(names->begin(), names->end());
  for (const std::string& n : *names) {
    // Following these two entries would make the recursion endless.
    if (n == "." || n == "..") continue;
    std::string source = from + "/" + n;
    auto st = platform::status(source);
    // An entry whose status cannot be read is treated as a file, which leaves it to read_file to
    // deal with.
    if (st && st->kind == platform::file_kind::directory) {
      make_directories(to + "/" + n);
      copy_tree(source, to + "/" + n);
    } else {
      write_file(to + "/" + n, read_file(source));
    }
  }
}

}  // namespace

std::string default_ids_dir() {
  return source_root() + "/tests/data/bg2-ids";
}

std::string sample_mod_dir() {
  return source_root() + "/tools/sample_mod";
}

void copy_sample_mod(const std::string& game_dir) {
  copy_tree(sample_mod_dir(), game_dir);
}

// Builds the description in memory, all from one seeded sequence, and writes nothing to disk. The
// steps share that sequence, so their order is part of the result. It throws failure when ids_dir
// cannot be listed or holds no IDS file.
game_desc bundled_game(const std::string& ids_dir) {
  sequence seq(20240611);
  game_desc g;
  g.archives = {archive{default_bif}, archive{sounds_bif},
                archive{areas_bif, true, 4096, "data/AREA000A.BIF"}};

  auto names = platform::list_directory(ids_dir);
  if (!names) throw failure("sample game: cannot list the IDS tables in [" + ids_dir + "]");
  // Resources are added in listing order, so without sorting the game would depend on the file
  // system.
  std::sort(names->begin(), names->end());
  int ids = 0;
  for (const auto& n : *names) {
    auto [base, ext] = util::split_extension(n);
    // Files of other kinds are passed over. The extension may be in either case, and the resource
    // name is stored in capitals.
    if (util::upper(ext) != "IDS") continue;
    g.resources.push_back(
        {util::upper(base), "IDS", read_file(ids_dir + "/" + n), in_archive{default_bif}, {}});
    ++ids;
  }
  if (ids == 0) throw failure("sample game: no IDS tables in [" + ids_dir + "]");
  add_bundled_scripts(g, default_bif);

  // The tables a kit or a song is registered in have the games' own shape (the random
  // ones are still drawn, so that everything generated after them stays the same).
  std::vector<resource> kits = kit_tables(in_archive{default_bif});
  for (const char* name : table_names) {
    std::string bytes = table_2da(seq, name);
    auto kit =
        std::find_if(kits.begin(), kits.end(), [&](const resource& r) { return r.name == name; });
    if (kit != kits.end()) {
      // The bytes must be copied before the erase, which invalidates the iterator. Erasing marks
      // the kit table as placed, so the loop below does not add it twice.
      bytes = kit->bytes;
      kits.erase(kit);
    }
    g.resources.push_back({name, "2DA", bytes, in_archive{default_bif}, {}});
  }
  // What is left are the tables whose names do not occur in table_names.
  for (resource& r : kits) g.resources.push_back(std::move(r));

  constexpr int sounds = 200;
  for (int n = 1; n <= sounds; ++n)
    g.resources.push_back({util::format("SAMP%03d", n),
                           "WAV",
                           wav_bytes(seq, 200 + seq.below(1200)),
                           in_archive{sounds_bif},
                           {}});

  for (int a = 1; a <= 6; ++a) {
    std::string area = util::format("AR%04d", 100 * a);
    // The areas are AR0100 to AR0600, with 1 + a % 3 tiles each: 2, 3, 1, 2, 3, 1. The last field
    // gives the size of one tile, where other resources leave it empty.
    g.resources.push_back({area, "TIS", tiles(seq, 1 + a % 3), in_archive{areas_bif}, tile_size});
    for (const char* suffix : {"SR", "HT", "LM", "LN"})
      g.resources.push_back(
          {area + suffix, "BMP", bmp_bytes(seq, 16, 12), in_archive{areas_bif}, {}});
  }

  // Override files: one table replaces the archive's copy, one is enciphered as the games
  // ship some of theirs, and one picture exists only here.
  g.resources.push_back({"XPLEVEL", "2DA", table_2da(seq, "XPLEVEL"), in_override{}, {}});
  g.resources.push_back(
      {"MXSPLBRD", "2DA", xor_cipher::encipher(table_2da(seq, "MXSPLBRD")), in_override{}, {}});
  // At 21 pixels wide, this picture is the one whose rows need a padding byte.
  g.resources.push_back({"PORTRAIT", "BMP", bmp_bytes(seq, 21, 38), in_override{}, {}});

  // This assignment replaces the whole string table, so it has to come before any step that adds
  // strings to it.
  g.dialog = bundled_strings(seq, sounds);
  add_bundled_dialogues(g, default_bif);
  return g;
}

}  // namespace orvan::sample
