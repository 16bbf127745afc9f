// BIFF archives, plain ("BIFFV1  ") and compressed ("BIFCV1.0"). Only the tables are held
// in memory; data is copied from the archive mapped into memory, or read with positioned
// reads from the open handle where it cannot be mapped. A compressed archive is inflated
// once into a temporary plain archive, listed in the caller's temp_copies and removed at
// the end of the run.
//
//   biff::temp_copies copies;                       // the game context keeps one
//   biff::biff_archive a = biff::load_biff(path, copies);
//   std::string bytes = biff::extract_file(a, 3);
//   ...  // the archives closed, then:
//   biff::remove_temp_copies(copies);               // "[%s] removing temp file"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/run.hpp"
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

// The inflated copies of compressed archives made so far. They last until
// remove_temp_copies reports and removes them; copies still listed when the list goes away
// are removed without a report.
struct temp_copies {
  std::vector<std::string> paths;
  temp_copies() = default;
  temp_copies(const temp_copies&) = delete;
  temp_copies& operator=(const temp_copies&) = delete;
  temp_copies(temp_copies&& other) noexcept;
  temp_copies& operator=(temp_copies&& other) noexcept;
  ~temp_copies();
};
// Removes every listed copy with the message "[%s] removing temp file", in list order.
void remove_temp_copies(orvan::run& r, temp_copies& copies);

// Opens an archive; every failure is reported with report_load_failure and raised again.
// An inflated copy of a compressed archive is listed in `copies` once it exists.
biff_archive load_biff(orvan::run& r, const std::string& path, temp_copies& copies);
// "ERROR: BIFF [path] cannot be loaded: text", the report of a failed load.
void report_load_failure(orvan::run& r, const std::string& path, const std::string& text);
// The bytes of file entry i / tileset entry j (counted from 0).
std::string extract_file(orvan::run& r, const biff_archive& archive, int i);
std::string extract_tileset(orvan::run& r, const biff_archive& archive, int j);

}  // namespace orvan::biff
