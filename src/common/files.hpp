// Whole files: reading with the size checks and the messages of the program, writing
// atomically (beside the target, then renamed over it), sizes, kinds and listings.
//
//   std::string bytes = util::load_file(r, "override/X.ITM");   // through r.files
//   util::write_file_atomically(*r.files, "out/X.BAF", text);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/platform.hpp"

namespace orvan {
struct run;
}

namespace orvan::util {

// The largest file the program reads, but for the game's string tables and index.
inline constexpr std::int64_t max_file_size = 16777211;
// The largest string table or KEY index: their offsets are 32-bit, so the format reaches no
// further. Tables are read and written up to it.
inline constexpr std::int64_t max_table_size = 0xFFFFFFFF;

// The whole file. Size 0 warns and gives an empty buffer; a missing file, a negative size
// or one above max_size reports and fails.
std::string load_file(run& r, const std::string& name, std::int64_t max_size = max_file_size);
// Writes the bytes to a temporary file beside the target and renames it over the target
// once it is complete. A failure names the file and the reason, leaves the target as it
// was and removes the temporary file.
void write_file_atomically(const platform::file_system& fs, const std::string& name,
                           std::string_view bytes);
// Size in bytes; 0 when the file cannot be examined.
std::int64_t file_size(const platform::file_system& fs, const std::string& name);
bool is_directory(const platform::file_system& fs, const std::string& name);
// The names in a directory, "." and ".." included, in the reverse of the system's order;
// empty when it cannot be read.
std::vector<std::string> directory_entries(const platform::file_system& fs, const std::string& dir);
// Fills buf with exactly size bytes from the handle, starting at offset.
void read_exactly(const platform::in_file& f, std::int64_t offset, char* buf, std::size_t size,
                  const std::string& name);

}  // namespace orvan::util
