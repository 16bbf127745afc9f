/*
 * Loads plain and block-compressed archives built in memory and compares the extracted bytes and
 * the exact console and failure texts. The tests encode the shared files and tilesets, some then
 * patch single header or entry fields, and the result is written to a fresh directory and loaded
 * from there. Inflated copies are recorded in a temp_copies list, which has to be handed to
 * remove_temp_copies once the archives are done with. Many expected texts hold counts and sizes
 * taken from the shared tables, so a change to those tables must be carried into the literals.
 */
#include "game/biff.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "game/sample_support.hpp"

namespace orvan {
namespace {

using sample::biff_file;
using sample::biff_tileset;
using testing_support::console_of;
using testing_support::failure_of;

std::string pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  // The low byte of i * 31 repeats every 256 positions; the XOR with i >> 5 makes bytes 256 apart
  // differ, so an extraction shifted by that much still shows up. With seed 1, byte 0 is 17 and
  // byte 32 is 1009 ^ 1 = 1008, stored as 0xF0.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 17) ^ (i >> 5));
  return s;
}

// An empty file stands between two others and the last holds a single byte. The tests below repeat
// the count 4, the size 5000 and the final "x" as literals.
const std::vector<biff_file> files = {
    {pattern(300, 1), 1005}, {"", 1005}, {pattern(5000, 2), 1011}, {"x", 1007}};
// The data is tile count times tile size bytes long: 3 * 16 = 48 for the first, 0 * 5120 = 0 for
// the second, which must extract as an empty string.
const std::vector<biff_tileset> tilesets = {{3, 16, pattern(48, 3)}, {0, 5120, ""}};

// An archive file in a fresh directory.
struct archive_file {
  // Must stay declared before path: members are initialised in declaration order, and path is
  // built from dir.
  sample::temp_dir dir;
  std::string path;
  explicit archive_file(std::string_view bytes, const std::string& name = "data/Test.bif")
      : path(dir / name) {
    sample::write_file(path, bytes);
  }
};

// Suited to plain archives: copies ends with this function, so a caller could not remove an
// inflated copy recorded in it.
biff::biff_archive quiet_load(const std::string& path) {
  orvan::run rs;
  biff::temp_copies copies;
  biff::biff_archive a;
  console_of([&] { a = biff::load_biff(rs, path, copies); });
  return a;
}

// The temporary copy named in "[%s] creating temp file".
std::string temp_copy_of(const std::string& console) {
  auto end = console.find("] creating temp file\n");
  // The npos test comes first, so console[0] is looked at only when the text holds the message.
  // For "[t] creating temp file" end is 2 and substr(1, 1) gives "t".
  if (end == std::string::npos || console[0] != '[') return "";
  return console.substr(1, end - 1);
}

void expect_contents(const biff::biff_archive& a) {
  orvan::run rs;
  // A failed ASSERT leaves this helper only, and the calling test goes on; here it keeps the loops
  // below from indexing past a shorter table.
  ASSERT_EQ(a.files.size(), files.size());
  ASSERT_EQ(a.tilesets.size(), tilesets.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(biff::extract_file(rs, a, static_cast<int>(i)), files[i].bytes) << i;
  for (std::size_t j = 0; j < tilesets.size(); ++j)
    EXPECT_EQ(biff::extract_tileset(rs, a, static_cast<int>(j)), tilesets[j].bytes) << j;
  EXPECT_EQ(a.tilesets[0].tile_count, 3);
  EXPECT_EQ(a.tilesets[0].tile_size, 16);
}

TEST(Biff, PlainArchive) {
  orvan::run rs;
  biff::temp_copies copies;
  std::string bytes = sample::encode_biff(files, tilesets);
  archive_file f(bytes);
  biff::biff_archive a;
  std::string out = console_of([&] { a = biff::load_biff(rs, f.path, copies); });
  EXPECT_EQ(out, util::format("[%s] %zu bytes, 4 file entries, 2 tileset entries\n", f.path.c_str(),
                              bytes.size()));
  EXPECT_EQ(a.file_name, f.path);
  EXPECT_EQ(a.size, static_cast<std::int64_t>(bytes.size()));
  expect_contents(a);
  // The tileset's bytes are the raw tiles: no TIS header in front.
  EXPECT_EQ(biff::extract_tileset(rs, a, 0).substr(0, 8), tilesets[0].bytes.substr(0, 8));
}

TEST(Biff, EntriesAreFoundByPositionNotLocator) {
  std::string bytes = sample::encode_biff(files, tilesets);
  // Give the file entries the locators of each other, in reverse.
  for (std::size_t i = 0; i < files.size(); ++i)
    bytes.replace(20 + 16 * i, 4, util::write_int(static_cast<int>(files.size() - 1 - i)));
  archive_file f(bytes);
  biff::biff_archive a = quiet_load(f.path);
  // Entry 0 was given the locator 4 - 1 - 0 = 3. Checking it proves that the patch reached the
  // loaded table; the contents alone would also match with untouched locators.
  EXPECT_EQ(a.files[0].locator, 3u);
  expect_contents(a);
}

TEST(Biff, CompressedArchiveServesAsThePlainOne) {
  orvan::run rs;
  biff::temp_copies copies;
  std::string plain = sample::encode_biff(files, tilesets);
  // The header takes 20 bytes, the entries 4 * 16 + 2 * 20 and the data 5349, together 5473: five
  // blocks of 1000 and one of 473.
  std::string packed = sample::compress_biff(plain, 1000);  // six blocks
  archive_file f(packed, "data/Packed.cbf");
  biff::biff_archive a;
  std::string out = console_of([&] { a = biff::load_biff(rs, f.path, copies); });
  std::string temp = temp_copy_of(out);
  ASSERT_FALSE(temp.empty()) << out;
  // The second line names the packed file, not the copy, but gives the size of the inflated
  // archive.
  EXPECT_EQ(out, util::format("[%s] creating temp file\n"
                              "[%s] %zu bytes, 4 file entries, 2 tileset entries\n",
                              temp.c_str(), f.path.c_str(), plain.size()));
  // Named Orvan_ + six lower-case hexadecimal digits + .BIFF in the temporary directory.
  std::string prefix = platform::native(platform::temp_directory() + "/Orvan_");
  ASSERT_EQ(temp.size(), prefix.size() + 6 + 5);
  EXPECT_EQ(temp.substr(0, prefix.size()), prefix);
  // The search stops at the dot of .BIFF, the first character that is no hexadecimal digit, which
  // fixes the number of digits at six.
  EXPECT_EQ(temp.find_first_not_of("0123456789abcdef", prefix.size()), prefix.size() + 6);
  EXPECT_EQ(temp.substr(temp.size() - 5), ".BIFF");
  EXPECT_EQ(sample::read_file(temp), plain);

  EXPECT_EQ(a.file_name, f.path);
  expect_contents(a);

  // The copy lasts until the end of the run, when the archive is closed first (Windows keeps
  // an open file until it is closed).
  a = biff::biff_archive{};
  std::string at_exit = console_of([&] { biff::remove_temp_copies(rs, copies); });
  EXPECT_EQ(at_exit, "[" + temp + "] removing temp file\n");
  EXPECT_FALSE(platform::exists(temp));
}

TEST(Biff, DataOutsideTheArchiveFailsOnlyThatEntry) {
  orvan::run rs;
  std::string bytes = sample::encode_biff(files, tilesets);
  std::int64_t size = static_cast<std::int64_t>(bytes.size());
  // File 0 runs one byte past the end, file 2 starts past it, tileset 0 claims 2^32-1 tiles.
  bytes.replace(20 + 8, 4, util::write_int(size - util::read_int(bytes, 20 + 4) + 1));
  // A file entry is 16 bytes, with its offset at 4 and its size at 8, so the offset of file 2
  // stands at 20 + 32 + 4.
  bytes.replace(20 + 32 + 4, 4, util::write_int(size + 10));
  // Tileset entries follow the file entries, with the tile count at 8. The -1 is read as
  // 4294967295, and at 16 bytes a tile that makes the 68719476720 bytes in the expected message, a
  // product that needs 64 bits.
  std::size_t t0 = 20 + 16 * files.size();
  bytes.replace(t0 + 8, 4, util::write_int(-1));
  archive_file f(bytes);
  biff::biff_archive a = quiet_load(f.path);
  std::int64_t at0 = util::read_int(bytes, 20 + 4);
  // Index 4 for files and 2 for tilesets are one past the last entry, and -1 lies before the
  // first; these fail with the entry count instead of a read error.
  struct {
    bool tileset;
    int index;
    std::string message;
  } cases[] = {
      {false, 0,
       util::format("read %lld of %lld bytes from [%s]", static_cast<long long>(size - at0),
                    static_cast<long long>(size - at0 + 1), f.path.c_str())},
      {false, 2, util::format("read 0 of 5000 bytes from [%s]", f.path.c_str())},
      {false, 4, util::format("BIFF [%s] has no file entry 4 (it has 4)", f.path.c_str())},
      {false, -1, util::format("BIFF [%s] has no file entry -1 (it has 4)", f.path.c_str())},
      {true, 0,
       util::format("read %lld of 68719476720 bytes from [%s]",
                    static_cast<long long>(size - util::read_int(bytes, t0 + 4)), f.path.c_str())},
      {true, 2, util::format("BIFF [%s] has no tileset entry 2 (it has 2)", f.path.c_str())},
      {true, -1, util::format("BIFF [%s] has no tileset entry -1 (it has 2)", f.path.c_str())},
  };
  for (const auto& c : cases) {
    auto r = failure_of([&] {
      if (c.tileset)
        biff::extract_tileset(rs, a, c.index);
      else
        biff::extract_file(rs, a, c.index);
    });
    EXPECT_EQ(r.message, c.message);
    // The failure message carries the cause, while the console line says which entry was asked
    // for.
    EXPECT_EQ(r.console, util::format("ERROR: BIFF [%s]: unable to extract %s %d\n", f.path.c_str(),
                                      c.tileset ? "tileset" : "file", c.index));
  }
  // The archive stays usable.
  EXPECT_EQ(biff::extract_file(rs, a, 3), "x");
  EXPECT_EQ(biff::extract_tileset(rs, a, 1), "");
}

// Only the length of inflated is used and deflated is stored as given, so a caller can build a
// block whose claim disagrees with its data. The 8-byte header holds the inflated length, then the
// deflated one.
std::string block(std::string_view inflated, std::string_view deflated) {
  std::string b = util::write_int(static_cast<std::int64_t>(inflated.size()));
  b += util::write_int(static_cast<std::int64_t>(deflated.size()));
  b += deflated;
  return b;
}

std::string deflate(std::string_view data) {
  // compressBound gives the worst-case size for the buffer; compress then sets n to the bytes
  // really written, and the resize drops the rest. Without it the block's stored length would be
  // too large.
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(n);
  return out;
}

TEST(Biff, DamagedArchivesFailToLoad) {
  orvan::run rs;
  biff::temp_copies copies;
  std::string plain = sample::encode_biff(files, tilesets);
  std::string head = "BIFCV1.0" + util::write_int(static_cast<std::int64_t>(plain.size()));
  std::string first = plain.substr(0, 500), rest = plain.substr(500);
  std::string good_first = block(first, deflate(first));
  std::string garbage = deflate(rest);
  garbage[garbage.size() / 2] ^= 0x55;  // corrupt the deflate data (or its checksum)
  // Claims 1048576 bytes of compressed data where only the few thousand of the deflated rest
  // follow.
  std::string long_block = util::write_int(static_cast<std::int64_t>(rest.size())) +
                           util::write_int(1 << 20) + deflate(rest);
  std::string short_claim = block(rest.substr(1), deflate(rest));  // claims one byte less
  std::string long_claim = block(rest + "z", deflate(rest));       // claims one byte more
  // 0x80000000 is 2147483648, one more than a signed 32-bit integer holds; the expected report
  // shows it as a positive number.
  std::string huge_claim = util::write_int(0x80000000LL) +
                           util::write_int(static_cast<std::int64_t>(deflate(rest).size())) +
                           deflate(rest);
  std::string bomb_data = deflate(std::string(3 << 20, '\0'));  // 3 MiB of zeros
  // Claims 2147483647 bytes, while the data expands to 3 << 20 = 3145728. The report must name the
  // real size, so it cannot be taken from the claim.
  std::string bomb = util::write_int(0x7FFFFFFF) +
                     util::write_int(static_cast<std::int64_t>(bomb_data.size())) + bomb_data;
  std::string huge_tables = plain;
  // 2^31 file entries of 16 bytes, two tileset entries of 20 and the 20-byte header add up to
  // 34359738428, which would wrap in 32-bit arithmetic.
  huge_tables.replace(8, 4, util::write_int(0x80000000LL));
  std::string far_tables = plain;
  // The tables need 4 * 16 + 2 * 20 = 104 bytes but start 64 before the end, so they run 40 bytes
  // past it.
  far_tables.replace(16, 4, util::write_int(static_cast<std::int64_t>(plain.size()) - 16 * 4));

  // The signature and total size take 12 bytes, good_first includes its own header, and the last 8
  // are the second block's header. The case that is cut short names the header itself, hence
  // second - 8 there.
  std::size_t second = 12 + good_first.size() + 8;  // offset of the second block's data
  auto mismatch = [&](std::size_t claimed, std::size_t deflated, std::size_t actual) {
    return util::format(
        "ERROR: [P] chunk at offset %zu was supposed to have %zu bytes of compressed data that "
        "expanded to %zu, but in reality they expanded to %zu",
        second, deflated, claimed, actual);
  };
  struct {
    std::string bytes;
    std::string message;
    std::string report;  // printed before the load error, if anything
  } cases[] = {
      {"BIFFV2  " + plain.substr(8), "BIFF file signature unsupported: BIFFV2  ", ""},
      {plain.substr(0, 19), "read 19 of 20 bytes from [P]", ""},
      {huge_tables, util::format("read %zu of 34359738428 bytes from [P]", plain.size()), ""},
      {far_tables, util::format("read %zu of %zu bytes from [P]", plain.size(), plain.size() + 40),
       ""},
      {head + good_first + block(rest, garbage), "uncompress", ""},
      {head + good_first + long_block, "Gz.uncompress", ""},
      {head + good_first + block(rest, deflate(rest)).substr(0, 5),
       "[P]: the chunk header at offset " + std::to_string(second - 8) + " is cut short", ""},
      {head + good_first + short_claim, "BIFC decompression error",
       mismatch(rest.size() - 1, deflate(rest).size(), rest.size())},
      {head + good_first + long_claim, "BIFC decompression error",
       mismatch(rest.size() + 1, deflate(rest).size(), rest.size())},
      {head + good_first + huge_claim, "BIFC decompression error",
       mismatch(0x80000000u, deflate(rest).size(), rest.size())},
      {head + good_first + bomb, "BIFC decompression error",
       mismatch(0x7FFFFFFF, bomb_data.size(), 3 << 20)},
      // Blocks that inflate correctly to a damaged plain archive.
      {head + block(huge_tables, deflate(huge_tables)),
       util::format("read %zu of 34359738428 bytes from [P]", plain.size()), ""},
  };
  sample::temp_dir dir;
  std::string path = dir / "P";
  for (const auto& c : cases) {
    sample::write_file(path, c.bytes);
    auto r = failure_of([&] { biff::load_biff(rs, path, copies); });
    std::string shown = r.console;
    std::string temp = temp_copy_of(shown);
    // Drops the line about the temporary file, whose random name cannot stand in the table, so
    // that the remaining output can be compared exactly.
    if (!temp.empty()) shown = shown.substr(shown.find('\n') + 1);
    auto local = [&](std::string s) {
      // The loop ends because the text put in finishes with a directory and "P]", so it brings in
      // no new "[P]".
      for (std::size_t at; (at = s.find("[P]")) != std::string::npos;)
        s.replace(at, 3, "[" + path + "]");
      return s;
    };
    EXPECT_EQ(r.message, local(c.message));
    EXPECT_EQ(shown, local(c.report) + "ERROR: BIFF [" + path +
                         "] cannot be loaded: " + local(c.message) + "\n");
    // A compressed case that fails with "read" was inflated completely and broke on its tables, so
    // its copy may last until remove_temp_copies below. The other compressed cases must leave none
    // behind.
    bool inflated = c.bytes.substr(0, 8) == "BIFCV1.0" && c.message.find("read") == 0;
    if (!temp.empty() && !inflated) {
      EXPECT_FALSE(platform::exists(temp)) << "a failed inflation leaves no copy: " << temp;
    }
  }
  console_of([&] { biff::remove_temp_copies(rs, copies); });
}

TEST(Biff, MissingArchive) {
  orvan::run rs;
  biff::temp_copies copies;
  sample::temp_dir dir;
  auto r = failure_of([&] { biff::load_biff(rs, dir / "none.bif", copies); });
  // rfind with position 0 matches only at the start of the string. The reason after the colon is
  // left open here, and the next check takes it from r.message.
  EXPECT_EQ(r.message.rfind("cannot open [" + (dir / "none.bif") + "]: ", 0), 0u) << r.message;
  EXPECT_EQ(r.console,
            "ERROR: BIFF [" + (dir / "none.bif") + "] cannot be loaded: " + r.message + "\n");
}

}  // namespace
}  // namespace orvan
