/*
 * Opens BIFF archives and copies single resources out of them. load_biff chooses by signature: a
 * plain archive goes straight to read_tables, while a compressed one is first inflated block by
 * block into a temporary file, which then goes through the same read_tables. The extract functions
 * look up a table entry and pass its offset and length to read_range, which copies from the
 * mapping or reads from the open handle. Paths of temporary files are kept in the caller's
 * temp_copies, which owns those files and deletes whatever is still listed when it is destroyed.
 */
#include "game/biff.hpp"

#include <zlib.h>

#include <array>
#include <new>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"

namespace orvan::biff {

namespace {

constexpr std::string_view plain_signature = "BIFFV1  ";
constexpr std::string_view compressed_signature = "BIFCV1.0";
constexpr std::size_t header_size = 20;
constexpr std::size_t file_entry_size = 16;
constexpr std::size_t tileset_entry_size = 20;
// The largest inflated block accepted. Archives are written in blocks of far less; a
// larger claim is a damaged or hostile file, and nothing is allocated for it.
constexpr std::uint64_t max_block_size = std::uint64_t{64} << 20;

// The failure a read of `length` bytes at `offset` meets when the data ends at `size`:
// the same text as a read that runs short.
[[noreturn]] void short_read(std::uint64_t offset, std::uint64_t length, std::int64_t size,
                             const std::string& name) {
  std::uint64_t total = static_cast<std::uint64_t>(size);
  // With a size of 100, a read of 20 bytes at 90 reports 10 of 20; an offset beyond the end
  // reports 0 instead of wrapping around.
  std::uint64_t available = offset < total ? total - offset : 0;
  throw failure(util::format("read %llu of %llu bytes from [%s]",
                             static_cast<unsigned long long>(available),
                             static_cast<unsigned long long>(length), name.c_str()));
}

// Reads the file and tileset tables of a plain archive whose 20-byte header is given.
biff_archive read_tables(orvan::run& r, const std::string& file_name, std::int64_t size,
                         platform::in_file handle, std::string_view header) {
  return stats::time(r, "unmarshal BIFF", [&]() -> biff_archive {
    // The header holds the number of file entries at 8, the number of tileset entries at 12 and
    // the offset of the tables at 16.
    std::uint32_t n = util::read_uint(header, 8);
    std::uint32_t m = util::read_uint(header, 12);
    std::uint32_t t = util::read_uint(header, 16);
    // Computed in 64 bits, where three 32-bit fields cannot overflow. With n = 3, m = 2 and t = 20
    // the tables end at 20 + 48 + 40 = 108.
    std::uint64_t end = std::uint64_t{t} + std::uint64_t{file_entry_size} * n +
                        std::uint64_t{tileset_entry_size} * m;
    // The tables must lie inside the file before anything is allocated for them.
    if (end > static_cast<std::uint64_t>(size)) short_read(0, end, size, file_name);
    // One read fetches both tables, so the offsets used below count from t and not from the start
    // of the file.
    std::string table(static_cast<std::size_t>(end - t), '\0');
    util::read_exactly(handle, t, table.data(), table.size(), file_name);

    biff_archive a;
    a.files.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::size_t at = std::size_t{file_entry_size} * i;
      // The last four bytes of each 16-byte entry are not kept.
      a.files[i] = {util::read_uint(table, at), util::read_uint(table, at + 4),
                    util::read_uint(table, at + 8)};
    }
    a.tilesets.resize(m);
    // Tileset entries follow the file entries without a gap: with n = 3 they start at 48 in the
    // buffer, and the second one is at 68.
    std::size_t base = std::size_t{file_entry_size} * n;
    for (std::uint32_t j = 0; j < m; ++j) {
      std::size_t at = base + std::size_t{tileset_entry_size} * j;
      a.tilesets[j] = {util::read_uint(table, at), util::read_uint(table, at + 4),
                       util::read_uint(table, at + 8), util::read_uint(table, at + 12)};
    }
    util::log_or_print(r, "[%s] %lld bytes, %u file entries, %u tileset entries\n",
                       file_name.c_str(), static_cast<long long>(size), n, m);
    // The handle may be moved only now, after the table read has used it; the mapping below works
    // on the moved handle.
    a.handle = std::move(handle);
    a.file_name = file_name;
    a.size = size;
    a.mapped = platform::map_read(a.handle, static_cast<std::size_t>(size));
    return a;
  });
}

// The length a zlib stream inflates to, found without keeping the output.
std::uint64_t inflated_length(std::string_view in) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  // Each round overwrites this buffer, so memory use stays the same however much the stream
  // expands to.
  std::array<unsigned char, 1 << 16> scratch;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::uint64_t total = 0;
  int rc;
  do {
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    rc = inflate(&z, Z_NO_FLUSH);
    // Adds what this round produced. A stream of 150000 bytes counts as 65536 + 65536 + 18928.
    total += scratch.size() - z.avail_out;
  } while (rc == Z_OK);
  // Runs before either throw below, so the zlib state is released on failure too. A stream that is
  // cut short ends the loop with a code other than Z_STREAM_END and is reported as a failure.
  inflateEnd(&z);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_STREAM_END) throw failure("uncompress");
  return total;
}

// Inflates one block into `out`, which must come out exactly `expected` bytes long. `pos`
// is the offset of the compressed data in the archive, for the report.
void inflate_block(orvan::run& r, const std::string& path, std::string_view in,
                   std::uint32_t expected, std::int64_t pos, std::string& out) {
  std::uint64_t actual;
  // Only a claim within the limit gets a buffer. If 100 bytes are claimed and the data gives 80,
  // uncompress succeeds and sets length to 80; if it gives 120, uncompress runs out of room and
  // inflated_length measures the real size for the report.
  if (expected <= max_block_size) {
    out.resize(expected);
    uLongf length = expected;
    int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                        reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()));
    if (rc == Z_OK && length == expected) return;
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc == Z_OK)
      actual = length;
    else if (rc == Z_BUF_ERROR)  // the data inflates to more than was claimed
      actual = inflated_length(in);
    else
      throw failure("uncompress");
  } else {
    // An oversized claim is measured without storing the output, which separates a correct claim
    // that is over the limit from a wrong one. The wrong one falls through to the mismatch report
    // below.
    actual = inflated_length(in);
    if (actual == expected)
      throw failure(
          util::format("[%s]: the chunk at offset %lld expands to %u bytes, more than "
                       "the %llu a chunk may have",
                       path.c_str(), static_cast<long long>(pos), expected,
                       static_cast<unsigned long long>(max_block_size)));
  }
  util::log_and_print(
      r,
      "ERROR: [%s] chunk at offset %lld was supposed to have %zu bytes of compressed data that "
      "expanded to %u, but in reality they expanded to %llu",
      path.c_str(), static_cast<long long>(pos), in.size(), expected,
      static_cast<unsigned long long>(actual));
  throw failure("BIFC decompression error");
}

// Inflates every block of the compressed archive into the temporary file.
void inflate_blocks(orvan::run& r, const std::string& path, const platform::in_file& compressed,
                    std::int64_t size, platform::out_file& temp) {
  // Both buffers are reused from block to block, which saves allocating them anew each time.
  std::string in, out;
  // The first block header starts at 12, after the 8-byte signature and four more bytes that are
  // not used here.
  std::int64_t pos = 12;
  while (pos < size) {
    // Ending exactly at size is the normal end of the archive; 1 to 7 leftover bytes cannot hold a
    // block header.
    if (size - pos < 8)
      throw failure(util::format("[%s]: the chunk header at offset %lld is cut short", path.c_str(),
                                 static_cast<long long>(pos)));
    char head[8];
    util::read_exactly(compressed, pos, head, sizeof head, path);
    std::uint32_t expected = util::read_uint(std::string_view(head, 8), 0);
    std::uint32_t length = util::read_uint(std::string_view(head, 8), 4);
    pos += 8;
    // Checked before the resize, so a length field cannot ask for more memory than the file has
    // bytes left.
    if (length > static_cast<std::uint64_t>(size - pos)) throw failure("Gz.uncompress");
    in.resize(length);
    util::read_exactly(compressed, pos, in.data(), in.size(), path);
    inflate_block(r, path, in, expected, pos, out);
    // A header at 12 with a length of 50 has its data at 20, so the next header is expected at 70.
    pos += length;
    platform::write(temp, out);
  }
}

biff_archive decompress(orvan::run& r, const std::string& path, const platform::in_file& compressed,
                        std::int64_t size, temp_copies& copies) {
  platform::temp_file temp =
      platform::create_temp_file(platform::temp_directory(), "Orvan_", 6, ".BIFF", 1000);
  try {
    stats::time(r, "uncompress BIFC", [&] {
      util::log_or_print(r, "[%s] creating temp file\n", temp.path.c_str());
      util::log_only(r, "[%s] Decompressing compressed BIFF\n", path.c_str());
      inflate_blocks(r, path, compressed, size, temp.file);
      util::log_only(r, "[%s] Decompression BIFC complete\n", path.c_str());
      // Closing inside the try block means that a failed close also counts as a failed
      // decompression and removes the copy.
      platform::close(temp.file);
    });
  } catch (...) {
    // A partly written copy is of no use to anybody.
    try {
      // The file may already be closed, or closing may fail again; either way the removal below
      // must run and the first exception must be the one that reaches the caller.
      platform::close(temp.file);
    } catch (...) {
    }
    platform::remove_file(temp.path);
    throw;
  }
  platform::in_file plain = platform::open_read(temp.path);
  // The copy lives until the end of the run; open handles do not keep it from being
  // removed on this system, and the archive closes its own handle when it goes away.
  copies.paths.push_back(temp.path);
  // The tables describe the inflated data, so they are checked against the size of the copy and
  // not that of the compressed file.
  std::int64_t plain_size = platform::handle_size(plain);
  char header[header_size];
  util::read_exactly(plain, 0, header, header_size, path);
  return read_tables(r, path, plain_size, std::move(plain), std::string_view(header, header_size));
}

std::string read_range(const biff_archive& a, std::uint64_t offset, std::uint64_t length) {
  // Comparing length with the space left avoids a sum that could wrap, and the first test keeps
  // the subtraction from going below zero. An empty range exactly at the end is accepted.
  if (offset > static_cast<std::uint64_t>(a.size) ||
      length > static_cast<std::uint64_t>(a.size) - offset)
    short_read(offset, length, a.size, a.file_name);
  if (a.mapped.data && offset + length <= a.mapped.size)
    return std::string(a.mapped.data + offset, static_cast<std::size_t>(length));
  std::string bytes(static_cast<std::size_t>(length), '\0');
  util::read_exactly(a.handle, static_cast<std::int64_t>(offset), bytes.data(), bytes.size(),
                     a.file_name);
  return bytes;
}

// The bytes of entry i of a table (`kind` names it in messages).
template <typename Entry, typename Length>
std::string extract_entry(orvan::run& r, const biff_archive& archive,
                          const std::vector<Entry>& entries, int i, const char* kind,
                          Length length_of) {
  try {
    // The sign is tested first because a negative index would turn into a huge number in the cast.
    if (i < 0 || static_cast<std::size_t>(i) >= entries.size())
      throw failure(util::format("BIFF [%s] has no %s entry %d (it has %zu)",
                                 archive.file_name.c_str(), kind, i, entries.size()));
    const Entry& e = entries[static_cast<std::size_t>(i)];
    return read_range(archive, static_cast<std::uint64_t>(e.offset), length_of(e));
  } catch (...) {
    // Bad indexes and failed reads both end up here: the message names the entry, and the
    // exception then continues unchanged.
    util::log_and_print(r, "ERROR: BIFF [%s]: unable to extract %s %d\n", archive.file_name.c_str(),
                        kind, i);
    throw;
  }
}

}  // namespace

temp_copies::temp_copies(temp_copies&& other) noexcept : paths(std::move(other.paths)) {
  // Each path belongs to one list only; the source must be left empty or its destructor would
  // delete files that now belong to this one.
  other.paths.clear();
}

temp_copies& temp_copies::operator=(temp_copies&& other) noexcept {
  if (this != &other) {
    // The copies listed here so far are removed first, since their paths are about to be
    // overwritten and nothing else would delete them. The self-assignment test keeps a list from
    // deleting its own files.
    for (const std::string& p : paths) platform::remove_file(p);
    paths = std::move(other.paths);
    other.paths.clear();
  }
  return *this;
}

temp_copies::~temp_copies() {
  for (const std::string& p : paths) platform::remove_file(p);
}

void remove_temp_copies(orvan::run& r, temp_copies& copies) {
  // Taking the paths out first leaves the destructor nothing to remove a second time.
  std::vector<std::string> paths = std::move(copies.paths);
  copies.paths.clear();
  for (const std::string& p : paths) {
    // Each path has its own try block, so one copy that cannot be removed does not keep the others
    // from being tried.
    try {
      util::log_or_print(r, "[%s] removing temp file\n", p.c_str());
      platform::remove_file(p);
    } catch (...) {
    }
  }
}

biff_archive load_biff(orvan::run& r, const std::string& path, temp_copies& copies) {
  try {
    platform::in_file handle = platform::open_read(path);
    std::int64_t size = platform::handle_size(handle);
    char header[header_size];
    // Reads the full 20 bytes before looking at the signature, so a shorter file fails as a short
    // read.
    util::read_exactly(handle, 0, header, header_size, path);
    std::string_view sig(header, 8);
    if (sig == compressed_signature) return decompress(r, path, handle, size, copies);
    if (sig == plain_signature)
      return read_tables(r, path, size, std::move(handle), std::string_view(header, header_size));
    throw failure("BIFF file signature unsupported: " + std::string(sig));
  } catch (const std::exception& e) {
    report_load_failure(r, path, e.what());
    throw;
  }
}

void report_load_failure(orvan::run& r, const std::string& path, const std::string& text) {
  util::log_and_print(r, "ERROR: BIFF [%s] cannot be loaded: %s\n", path.c_str(), text.c_str());
}

std::string extract_file(orvan::run& r, const biff_archive& archive, int i) {
  return extract_entry(r, archive, archive.files, i, "file",
                       [](const biff_file_entry& e) { return static_cast<std::uint64_t>(e.size); });
}

std::string extract_tileset(orvan::run& r, const biff_archive& archive, int j) {
  return extract_entry(r, archive, archive.tilesets, j, "tileset", [](const biff_tileset_entry& e) {
    // Both factors come from 32-bit fields, so the product fits in 64 bits. For example, 4 tiles
    // of 5120 bytes give 20480.
    return static_cast<std::uint64_t>(e.tile_count) * static_cast<std::uint64_t>(e.tile_size);
  });
}

}  // namespace orvan::biff
