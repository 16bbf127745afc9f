// BIFF archives, plain ("BIFFV1  ") and compressed ("BIFCV1.0"). Only the tables are held
// in memory; data is copied from the archive mapped into memory, or read with positioned
// reads from the open handle where it cannot be mapped. A compressed archive
// is inflated once into a temporary plain archive that is removed at exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace orvan::biff {

struct biff_file_entry {
  std::uint32_t locator = 0;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

struct biff_tileset_entry {
  std::uint32_t locator = 0;
  std::int64_t offset = 0;
  std::int64_t tile_count = 0;
  std::int64_t tile_size = 0;
};

struct biff_archive {
  platform::in_file handle;
  // The plain archive mapped into memory, so that each resource is one copy instead of a
  // read; empty where the system cannot map it, and resources are then read from `handle`.
  platform::mapped_file mapped;
  std::vector<biff_file_entry> files;
  std::vector<biff_tileset_entry> tilesets;
  std::string file_name;  // as passed to load_biff (a compressed archive's own path)
  std::int64_t size = 0;  // of the plain archive on disk
};

// Opens an archive; every failure is reported with report_load_failure and raised again.
biff_archive load_biff(const std::string& path);
// "ERROR: BIFF [path] cannot be loaded: text", the report of a failed load.
void report_load_failure(const std::string& path, const std::string& text);
// The bytes of file entry i / tileset entry j (counted from 0).
std::string extract_file(const biff_archive& archive, int i);
std::string extract_tileset(const biff_archive& archive, int j);

}  // namespace orvan::biff
