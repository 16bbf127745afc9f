// The sample-game builder: writes a game directory (CHITIN.KEY, plain and compressed BIFF
// archives, override files, DIALOG.TLK and DIALOGF.TLK) from a description in code, so
// that tests and benchmarks make their game in a temporary directory.
//
// The core is generic over resource bytes: writers of particular formats (in their own
// files beside this one) produce the bytes, and a `resource` says where they go. The
// encoders below are written from the file formats independently of the program's own
// readers and writers, so a fault in those shows up against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/tlk.hpp"

namespace orvan::sample {

// ---- encoders of whole files ----

struct key_biff {
  std::string stored_name{};  // e.g. "data\\Items.bif"
  std::uint32_t length = 0;
  int locations = 1;
};
struct key_resource {
  std::string name{};  // written as given (up to 8 bytes)
  int type = 0;
  std::uint32_t locator = 0;
};
// Bits 0-13 file index, 14-19 tileset index (counted from 1), 20-31 BIFF index.
std::uint32_t make_locator(int biff_index, int file_index, int tileset_index);
// Header, BIFF table, the NUL-terminated names, then the resource table.
std::string encode_key(const std::vector<key_biff>& biffs,
                       const std::vector<key_resource>& resources);

struct biff_file {
  std::string bytes{};
  int type = 0;
};
struct biff_tileset {
  std::uint32_t tile_count = 0;
  std::uint32_t tile_size = 0;
  std::string bytes{};  // tile_count * tile_size bytes
};
// Header, file table, tileset table, then the data in entry order.
std::string encode_biff(const std::vector<biff_file>& files,
                        const std::vector<biff_tileset>& tilesets);
// A compressed archive holding `plain`: blocks of at most block_size inflated bytes, each
// one zlib stream.
std::string compress_biff(std::string_view plain, std::size_t block_size);

// Layout choices a reader must cope with; the program's own writer uses none of them.
struct tlk_layout {
  int language = 0;
  std::size_t gap = 0;         // bytes between the entry table and the string data
  bool reverse_texts = false;  // string data in reverse entry order
};
std::string encode_tlk(const tlk::tlk_table& entries, const tlk_layout& layout = {});
tlk::tlk_entry text(std::string text, std::string sound = "");

// ---- a game described in code ----

struct archive {
  std::string stored_name{};  // as listed in the KEY, e.g. "data\\Items.bif"
  bool compressed = false;
  std::size_t block_size = 8192;  // inflated bytes per block when compressed
  // Where the file is written, relative to the game directory; empty: the stored name
  // with '\' and ':' turned into '/'. Chooses the on-disk letter case (DATA/ITEMS.BIF).
  std::string disk_path{};
  int locations = 1;
  bool on_disk = true;  // false: listed in the KEY, but no file is written
};

// Where a resource goes.
struct in_archive {
  std::string archive{};  // stored name of one of the described archives
};
struct in_override {};
// Listed in the KEY as the given position of an archive, with no data written for it.
struct listed_only {
  std::string archive{};
  int file_index = 0;
  int tileset_index = 0;
};
struct nowhere {};
using placement = std::variant<in_archive, in_override, listed_only, nowhere>;

struct resource {
  std::string name{};  // written as given: the KEY entry's name or the file name's base
  std::string ext{};   // one of the KEY's extensions (any case; the file name keeps it)
  std::string bytes{};
  placement where = in_override{};
  // In an archive: stored as a tileset of tiles of this size (bytes.size() a multiple of
  // it) instead of a file entry, with its tileset index in the KEY.
  std::optional<std::uint32_t> tile_size{};
};

struct raw_file {
  std::string path{};  // relative to the game directory
  std::string bytes{};
};

struct game_desc {
  // On-disk names of the game's files, in the letter case they get.
  std::string key_name = "CHITIN.KEY";
  std::string dialog_name = "DIALOG.TLK";
  std::string dialogf_name = "DIALOGF.TLK";
  std::string override_dir = "override";
  std::vector<archive> archives{};
  std::vector<resource> resources{};
  tlk::tlk_table dialog{};
  std::optional<tlk::tlk_table> dialogf{};  // no DIALOGF.TLK when absent
  tlk_layout tlk_format{};
  bool write_key = true;
  bool write_dialog = true;
  bool make_override_dir = true;  // also when no resource goes there
  // Written after everything else, as given (also over a file written before).
  std::vector<raw_file> raw_files{};
  // Called with every file's relative path and bytes just before it is written: the hook
  // for deliberately damaged files.
  std::function<void(const std::string& path, std::string& bytes)> edit{};
};

// Writes the game into dir (created when missing) and returns the relative paths written.
std::vector<std::string> write_game(const game_desc& game, const std::string& dir);

// The plain archive bytes write_game would write for one described archive.
std::string archive_bytes(const game_desc& game, const std::string& stored_name);

// ---- files ----

// Writes the bytes, creating missing directories on the way.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
void make_directories(const std::string& path);

// ---- the bundled sample game ----

// The directory of the IDS tables that ship with the sources (tests/data/bg2-ids).
std::string default_ids_dir();
// A small but real-looking game: several archives (one compressed) with a few hundred
// resources, the IDS tables of ids_dir inside an archive, a few override files and a
// string table of a few hundred strings.
game_desc bundled_game(const std::string& ids_dir = default_ids_dir());

// ---- the bundled sample mod ----

// The directory of the sample mod that ships with the sources (tools/sample_mod): its TP2
// file and the directory of its files, laid out as they are unpacked into a game.
std::string sample_mod_dir();
// Copies the sample mod's files into the game directory, as a user unpacks a mod there.
void copy_sample_mod(const std::string& game_dir);

}  // namespace orvan::sample
