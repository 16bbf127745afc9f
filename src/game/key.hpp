// The KEY resource index (CHITIN.KEY): the table between extensions and resource types,
// the archives and resources it lists, and lookups answered from an index built at load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.hpp"
#include "platform/platform.hpp"

namespace orvan::key {

struct biff_entry {
  std::int64_t length = 0;  // as recorded in the index (reported only)
  std::string file_name;    // relative to the game directory, exactly as stored
  int locations = 0;        // location flags (reported only)
};

struct resource_entry {
  std::string name;  // at most 8 characters, as stored
  int type = 0;
  int file_index = 0;     // bits 0-13 of the locator
  int tileset_index = 0;  // bits 14-19, counted from 1
  int biff_index = 0;     // bits 20-31
};

struct key_index {
  std::vector<biff_entry> biffs;
  std::vector<resource_entry> resources;
  // An open-addressing table over `resources`, keyed by (stored name, type): each slot
  // holds 1 + the position of the first entry with one name and type in its low 32 bits
  // (0 when empty) and the high half of that key's hash above them, so probes rarely touch
  // the entries. Its size is a power of two; empty when the index was assembled without it.
  std::vector<std::uint64_t> lookup;
  // Names chosen to collide in that table would make every probe walk one long run of
  // slots. When building it takes more probes than ordinary names ever need, the index
  // instead holds the positions of the first entry of each (type, name) in that order, for
  // binary search, and `lookup` stays empty.
  std::vector<std::uint32_t> sorted;
  // Slots probed and pairs of entries compared to build `lookup` or `sorted`.
  std::uint64_t build_steps = 0;
};

// Parses the whole file; fails with "not a valid KEY file (wrong sig)" or a message
// naming a table that lies outside the file.
key_index load_key(orvan::run& r, const std::string& file_name, std::string_view contents);
// (Re)builds `lookup` (or `sorted`) from `resources`; for indexes assembled in code.
void index_resources(key_index& index);
// The hash `lookup` places a (stored name, type) pair by.
std::uint64_t slot_hash(std::string_view name, int type);

// The type number of an extension (any letter case), or nullopt.
std::optional<int> find_type(std::string_view ext);
// The same; reports an unknown extension and raises not_found.
int type_of_ext(orvan::run& r, std::string_view ext);
// The extension of a type number, or "0x%X" for one outside the table.
std::string ext_of_type(int type);

// The first entry of this name (upper-cased) and type; not_found otherwise.
const resource_entry& find_resource(orvan::run& r, const key_index& index, std::string_view name,
                                    std::string_view ext);

struct location {
  std::string biff_path;  // the archive's stored name with ':' and '\' turned into '/'
  int file_index = 0;
  int tileset_index = 0;
};
location locate_resource(orvan::run& r, const key_index& index, std::string_view name,
                         std::string_view ext);

// "NAME.EXT" for every resource entry, in table order.
std::vector<std::string> resource_names(const key_index& index);
void list_biffs(platform::out_file& out, const key_index& index);
void list_resources(platform::out_file& out, const key_index& index);
// `wanted` holds upper-cased archive names in their stored form.
void list_biff_contents(platform::out_file& out, const key_index& index,
                        const std::vector<std::string>& wanted);

}  // namespace orvan::key
