/*
 * Exercises the loading of a CHITIN.KEY image into a key_index and the lookups and listings made
 * from it. Several tests encode the shared tables biffs and resources with sample::encode_key,
 * pass the bytes to key::load_key and compare the result by position, so the order of those two
 * vectors is part of the expectations. Lookups must give the first entry in table order, which is
 * also checked against a plain scan and with names built to collide in the hash. Damaged images
 * are made by overwriting single fields of a good one, and each must fail with an exact message.
 */
#include "game/key.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "game/sample_support.hpp"

namespace orvan {
namespace {

using sample::key_biff;
using sample::key_resource;
using sample::make_locator;
using testing_support::channel_text;
using testing_support::console_of;
using testing_support::failure_of;

// Keeps the count line that load_key prints out of the test output. The index is assigned inside
// the lambda because console_of hands back the captured text, not the result of the call. The run
// ends with this function while the index lives on, so callers do their lookups with a run of
// their own.
key::key_index load(const std::string& bytes) {
  orvan::run rs;
  key::key_index k;
  console_of([&] { k = key::load_key(rs, "CHITIN.KEY", bytes); });
  return k;
}

// Mixed case, backslashes and the "cd2:" prefix matter to the path and listing tests. The location
// count 0x8000 has the top bit of a 16-bit field set: read as signed it would come out as -32768
// instead of 32768.
const std::vector<key_biff> biffs = {
    {"data\\Default.bif", 1234, 1},
    {"data\\AREA000A.bif", 99, 6},
    {"cd2:\\movies\\Intro.bif", 7, 0x8000},
};
// Tests refer to these entries by position, so a new one belongs at the end, with the expected
// counts of 7 and the listings adjusted. The arguments of make_locator are the position in biffs,
// the file index and the tileset index. FULLNAME points at archive 0xFFF although three are
// listed: loading and finding accept that, while locating such an entry fails.
const std::vector<key_resource> resources = {
    {"SWORD01", 1005, make_locator(0, 3, 0)},         {"AR0100", 1003, make_locator(1, 0, 2)},
    {"SWORD01", 1005, make_locator(2, 9, 0)},  // same name and type: the first one wins
    {"SWORD01", 1006, make_locator(0, 4, 0)},  // same name, other type
    {"RNDTREAS", 1017, make_locator(0, 5, 0)},        {"odd", 1023, make_locator(2, 0x3FFF, 0)},
    {"FULLNAME", 1008, make_locator(0xFFF, 1, 0x3F)},  // every locator bit set
};

TEST(Key, LoadsTablesAndReports) {
  orvan::run rs;
  std::string bytes = sample::encode_key(biffs, resources);
  key::key_index k;
  std::string out = console_of([&] { k = key::load_key(rs, "game/CHITIN.KEY", bytes); });
  EXPECT_EQ(out, "[game/CHITIN.KEY] 3 BIFFs, 7 resources\n");
  ASSERT_EQ(k.biffs.size(), 3u);
  for (std::size_t i = 0; i < biffs.size(); ++i) {
    EXPECT_EQ(k.biffs[i].file_name, biffs[i].stored_name);  // cut at the stored NUL
    EXPECT_EQ(k.biffs[i].length, biffs[i].length);
    EXPECT_EQ(k.biffs[i].locations, biffs[i].locations);
  }
  ASSERT_EQ(k.resources.size(), 7u);
  EXPECT_EQ(k.resources[5].name, "odd");  // names are kept as stored
  EXPECT_EQ(k.resources[1].type, 1003);
  EXPECT_EQ(k.resources[1].tileset_index, 2);
  // The largest archive and tileset indexes must come back as 4095 and 63, neither negative nor
  // mixed with each other's bits, with the small file index 1 between them unharmed.
  const auto& full = k.resources[6];
  EXPECT_EQ(full.biff_index, 0xFFF);
  EXPECT_EQ(full.tileset_index, 0x3F);
  EXPECT_EQ(full.file_index, 1);
  EXPECT_EQ(k.resources[5].file_index, 0x3FFF);
}

// The two directions are not symmetric. Any letter case is accepted for an extension, but the
// number turns back into upper case, and a number without an extension becomes unpadded hex, such
// as 1023 to "0x3FF".
TEST(Key, TypeTableBothWays) {
  orvan::run rs;
  const std::pair<const char*, int> rows[] = {
      {"BMP", 1},    {"MVE", 2},    {"WAV", 4},    {"WFX", 5},    {"PLT", 6},    {"BAM", 1000},
      {"WED", 1001}, {"CHU", 1002}, {"TIS", 1003}, {"MOS", 1004}, {"ITM", 1005}, {"SPL", 1006},
      {"BCS", 1007}, {"IDS", 1008}, {"CRE", 1009}, {"ARE", 1010}, {"DLG", 1011}, {"2DA", 1012},
      {"GAM", 1013}, {"STO", 1014}, {"WMP", 1015}, {"EFF", 1016}, {"BS", 1017},  {"CHR", 1018},
      {"VVC", 1019}, {"VEF", 1020}, {"PRO", 1021}, {"BIO", 1022}, {"BAH", 1100}, {"INI", 2050},
      {"SRC", 2051}};
  for (auto [ext, type] : rows) {
    EXPECT_EQ(key::type_of_ext(rs, ext), type) << ext;
    EXPECT_EQ(key::type_of_ext(rs, util::lower(ext)), type) << ext;
    EXPECT_EQ(key::ext_of_type(type), ext);
  }
  EXPECT_EQ(key::type_of_ext(rs, "Bs"), 1017);
  EXPECT_EQ(key::ext_of_type(1023), "0x3FF");
  EXPECT_EQ(key::ext_of_type(0), "0x0");
  EXPECT_EQ(key::ext_of_type(0xFFFF), "0xFFFF");
  for (const char* bad : {"xyz", "", "ITMX", "BS "}) {
    // EXPECT_THROW sits inside the lambda so that the exception ends there and console_of can
    // still return what was printed. An exception leaving console_of would leave nothing to
    // compare with the error line.
    std::string out = console_of([&] { EXPECT_THROW(key::type_of_ext(rs, bad), not_found); });
    EXPECT_EQ(out, "ERROR: unknown resource extension [" + util::upper(bad) + "]\n");
  }
}

TEST(Key, FindResource) {
  orvan::run rs;
  key::key_index k = load(sample::encode_key(biffs, resources));
  struct {
    const char* name;
    const char* ext;
    int expected;  // position in the table, -1: not found
  } cases[] = {
      {"SWORD01", "ITM", 0},    {"sword01", "itm", 0},   {"SwOrD01", "Itm", 0},
      {"SWORD01", "SPL", 3},    {"RNDTREAS", "bs", 4},   {"AR0100", "TIS", 1},
      {"SWORD01", "CRE", -1},   {"SWORD011", "ITM", -1}, {"SWORD01X", "ITM", -1},
      {"SWORD", "ITM", -1},     {"odd", "0x3FF", -1},    {"FULLNAME", "IDS", 6},
      {"FULLNAME1", "IDS", -1},  // more than eight characters never match
      {"ODD", "ITM", -1},        // the stored name is lower case; lookups upper-case the name
  };
  for (const auto& c : cases) {
    std::string out;
    if (c.expected < 0) {
      out = console_of([&] { EXPECT_THROW(key::find_resource(rs, k, c.name, c.ext), not_found); });
    } else {
      // Comparing addresses proves that the result refers to the entry inside k.resources and is
      // not a copy. It also tells duplicates apart: SWORD01.ITM must be entry 0, although entry 2
      // has the same name and type.
      out = console_of([&] {
        EXPECT_EQ(&key::find_resource(rs, k, c.name, c.ext), &k.resources[c.expected])
            << c.name << "." << c.ext;
      });
    }
    // A miss for a known extension prints nothing; it just throws. "0x3FF" is what ext_of_type
    // writes for type 1023, but type_of_ext does not read it back, so this case alone leaves an
    // error line in out.
    bool known_ext = std::string(c.ext) != "0x3FF";
    EXPECT_EQ(out.empty(), known_ext) << out;
  }
}

TEST(Key, IndexAnswersAsTheLinearScan) {
  orvan::run rs;
  // Many entries with repeated names across types and duplicates: every lookup must give
  // the first entry in table order with that name and type.
  std::vector<key_resource> many;
  // 7919 and 1100 share no factor, so entries i and i + 1100 get the same name, and as 1100 is a
  // multiple of 4 they also get the same type. Entries 0, 1100 and 2200 are all R0 of type 1005,
  // and the lookup must choose entry 0. With 3000 entries i % 0x4000 is i itself, so the file
  // index identifies an entry.
  const int types[] = {1005, 1006, 1011, 1007};
  for (int i = 0; i < 3000; ++i)
    many.push_back(
        {util::format("R%d", (i * 7919) % 1100), types[i % 4], make_locator(0, i % 0x4000, 0)});
  key::key_index k = load(sample::encode_key({{"data\\A.bif", 1, 1}}, many));
  key::key_index hand_made;  // the same entries without the lookup table
  hand_made.resources = k.resources;
  for (int n = 0; n < 1200; ++n)
    for (const char* ext : {"ITM", "SPL", "DLG", "BCS"}) {
      // The lower-case r makes each lookup depend on upper-casing. Numbers from 1100 to 1199 occur
      // in no entry, which covers names that are missing altogether.
      std::string name = util::format("r%d", n);
      int type = key::type_of_ext(rs, ext);
      const key::resource_entry* first = nullptr;
      for (const auto& r : k.resources)
        if (r.type == type && r.name == util::upper(name)) {
          first = &r;
          break;
        }
      if (!first) {
        EXPECT_THROW(key::find_resource(rs, k, name, ext), not_found);
        EXPECT_THROW(key::find_resource(rs, hand_made, name, ext), not_found);
      } else {
        EXPECT_EQ(&key::find_resource(rs, k, name, ext), first);
        // hand_made owns its own copy of the entries, so addresses cannot be compared with first.
        // The file index can, because it is different for each entry of this table.
        EXPECT_EQ(key::find_resource(rs, hand_made, name, ext).file_index, first->file_index);
      }
    }
  // Indexing by hand must give the same table that load_key built, so an index assembled entry by
  // entry can be brought to the state of a loaded one.
  key::index_resources(hand_made);
  EXPECT_EQ(hand_made.lookup, k.lookup);
}

// Eight-byte names whose slot hashes share their low 24 bits, found by running the hash
// backwards: what a hand-made CHITIN.KEY can hold. Names that lookups could not reach
// (bytes that upper-casing changes) are skipped.
std::vector<std::string> colliding_names(std::size_t count, int type) {
  // Works for odd c, which both constants are. The start x = c is right in the low 3 bits, since c
  // * c is 1 modulo 8, and each round doubles the number of right bits: 3, 6, 12, 24, 48, 96. Five
  // rounds thus cover 64 bits, and the sixth changes nothing.
  auto inverse = [](std::uint64_t c) {
    std::uint64_t x = c;  // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i) x *= 2 - c * x;
    return x;
  };
  const std::uint64_t c1 = inverse(0xFF51AFD7ED558CCDULL), c2 = inverse(0xC4CEB9FE1A85EC53ULL);
  std::vector<std::string> names;
  for (std::uint64_t j = 1; names.size() < count; ++j) {
    // Starts from the wanted hash, with j above the fixed low 24 bits, and undoes the mixing steps
    // from last to first. A shift by 33 is more than half the width, so the same xor-shift undoes
    // itself; each multiplication is undone by the inverse constant. Every step is reversible, so
    // different j give different names.
    std::uint64_t h = (j << 24) | 0x5A5A5A;
    h ^= h >> 33;
    h *= c2;
    h ^= h >> 33;
    h *= c1;
    h ^= h >> 33;
    // The type is mixed in ahead of the other steps, so it is removed last. The names therefore
    // collide for this type only by construction; another type needs its own set.
    h ^= (static_cast<std::uint64_t>(type) + 1) * 0x9E3779B97F4A7C15ULL;
    std::string name(8, '\0');
    std::memcpy(name.data(), &h, 8);
    // A NUL would cut the stored name short, and find_resource upper-cases what it is asked for,
    // so either kind of name would miss its entry and spoil the lookups.
    if (name.find('\0') == std::string::npos && util::upper(name) == name) names.push_back(name);
  }
  return names;
}

TEST(Key, CollidingNamesLoadWithinABoundOfOrdinaryOnes) {
  orvan::run rs;
  const std::size_t n = 150000;
  std::vector<std::string> crafted = colliding_names(n, 1005);
  for (const auto& name : {crafted[0], crafted[1], crafted[n / 2]})
    ASSERT_EQ(key::slot_hash(name, 1005) & 0xFFFFFF, 0x5A5A5Au);  // they do collide
  std::vector<key_resource> hostile, ordinary;
  for (std::size_t i = 0; i < n; ++i) {
    // The file index has 14 bits, so i is wrapped at 0x4000 to stay in range. Entries are told
    // apart by address below, hence the repeated indexes do no harm.
    hostile.push_back({crafted[i], 1005, make_locator(0, static_cast<int>(i % 0x4000), 0)});
    ordinary.push_back({util::format("N%07zu", i), 1005, make_locator(0, 0, 0)});
  }
  hostile.push_back({crafted[7], 1005, make_locator(0, 1, 0)});  // a second entry: the first wins
  hostile.push_back({crafted[7], 1006, make_locator(0, 2, 0)});  // the same name, another type
  key::key_index slow = load(sample::encode_key({{"data\\A.bif", 1, 1}}, hostile));
  key::key_index fast = load(sample::encode_key({{"data\\A.bif", 1, 1}}, ordinary));
  EXPECT_LT(fast.build_steps, 3 * n);
  // With fewer than 450,000 steps for the ordinary names, the limit is below 14.4 million.
  // Comparing each of the 150,000 colliding names with those before it would take about 11
  // billion. Counting steps instead of time keeps the result independent of the machine.
  EXPECT_LT(slow.build_steps, 32 * fast.build_steps);  // n log n at most, never n^2
  EXPECT_FALSE(slow.sorted.empty());
  for (std::size_t i = 0; i < n; i += 997)
    EXPECT_EQ(&key::find_resource(rs, slow, crafted[i], "ITM"), &slow.resources[i]);
  EXPECT_EQ(&key::find_resource(rs, slow, crafted[7], "ITM"), &slow.resources[7]);
  // The two extra entries stand at n and n + 1. The ITM duplicate at n must stay hidden behind
  // entry 7, while the SPL one at n + 1 must be found by its type.
  EXPECT_EQ(&key::find_resource(rs, slow, crafted[7], "SPL"), &slow.resources[n + 1]);
  EXPECT_THROW(key::find_resource(rs, slow, crafted[8], "SPL"), not_found);
  EXPECT_THROW(key::find_resource(rs, slow, "N0000001", "ITM"), not_found);
  EXPECT_EQ(&key::find_resource(rs, fast, "n0000001", "ITM"), &fast.resources[1]);
}

TEST(Key, LocateResource) {
  orvan::run rs;
  key::key_index k = load(sample::encode_key(biffs, resources));
  key::location a = key::locate_resource(rs, k, "sword01", "itm");
  EXPECT_EQ(a.biff_path, "data/Default.bif");
  EXPECT_EQ(a.file_index, 3);
  EXPECT_EQ(a.tileset_index, 0);
  key::location t = key::locate_resource(rs, k, "AR0100", "TIS");
  EXPECT_EQ(t.biff_path, "data/AREA000A.bif");
  EXPECT_EQ(t.tileset_index, 2);
  EXPECT_EQ(key::locate_resource(rs, k, "SWORD01", "SPL").file_index, 4);
  console_of([&] { EXPECT_THROW(key::locate_resource(rs, k, "NONE", "ITM"), not_found); });

  // Archive 2 cannot be reached through the shared table: SWORD01 at position 2 is hidden by the
  // first one, and the type of "odd" has no extension to ask for. In the path, the colon and the
  // backslash each become a slash, so "cd2:\movies" turns into "cd2//movies".
  std::vector<key_resource> far = {{"FAR", 1005, make_locator(0, 0, 0)}};
  far.push_back({"DRIVE", 1005, make_locator(2, 0, 0)});
  k = load(sample::encode_key(biffs, far));
  EXPECT_EQ(key::locate_resource(rs, k, "DRIVE", "ITM").biff_path, "cd2//movies/Intro.bif");
  // An entry naming an archive the KEY does not list.
  k = load(sample::encode_key(biffs, {{"LOST", 1005, make_locator(3, 0, 0)}}));
  // Index 3 is the first one past the end, as the three archives have positions 0 to 2.
  auto f = failure_of([&] { key::locate_resource(rs, k, "LOST", "ITM"); });
  EXPECT_EQ(f.message, "resource LOST.ITM refers to BIFF entry 3, but the KEY lists 3");
}

TEST(Key, Listings) {
  key::key_index k = load(sample::encode_key(biffs, resources));
  // The count is padded to three places and 32768 simply runs wider, so large values are not cut.
  EXPECT_EQ(channel_text([&](platform::out_file& o) { key::list_biffs(o, k); }),
            "[data\\Default.bif]\t     1234 bytes,   1 locations\n"
            "[data\\AREA000A.bif]\t       99 bytes,   6 locations\n"
            "[cd2:\\movies\\Intro.bif]\t        7 bytes, 32768 locations\n");
  EXPECT_EQ(channel_text([&](platform::out_file& o) { key::list_resources(o, k); }),
            "SWORD01.ITM\nAR0100.TIS\nSWORD01.ITM\nSWORD01.SPL\nRNDTREAS.BS\nodd.0x3FF\n"
            "FULLNAME.IDS\n");
  EXPECT_EQ(key::resource_names(k),
            (std::vector<std::string>{"SWORD01.ITM", "AR0100.TIS", "SWORD01.ITM", "SWORD01.SPL",
                                      "RNDTREAS.BS", "odd.0x3FF", "FULLNAME.IDS"}));
  auto contents = [&](const std::vector<std::string>& wanted) {
    return channel_text([&](platform::out_file& o) { key::list_biff_contents(o, k, wanted); });
  };
  // Output follows the order of the resource table, not of the wanted names, which is why the two
  // archives alternate. Names are padded to eight places and extensions to three, giving
  // "RNDTREAS. BS". The tileset is shown with its tileset index 2, not its file index 0.
  EXPECT_EQ(contents({"DATA\\DEFAULT.BIF", "DATA\\AREA000A.BIF"}),
            "[data\\Default.bif] contains  SWORD01.ITM at index 3\n"
            "[data\\AREA000A.bif] contains   AR0100.TIS at index 2\n"
            "[data\\Default.bif] contains  SWORD01.SPL at index 4\n"
            "[data\\Default.bif] contains RNDTREAS. BS at index 5\n");
  EXPECT_EQ(contents({"CD2:\\MOVIES\\INTRO.BIF"}),
            "[cd2:\\movies\\Intro.bif] contains  SWORD01.ITM at index 9\n"
            "[cd2:\\movies\\Intro.bif] contains      odd.0x3FF at index 16383\n");
  // Names must be given upper-cased and in the stored form.
  EXPECT_EQ(contents({"data\\Default.bif", "DATA/DEFAULT.BIF", "DEFAULT.BIF"}), "");
}

TEST(Key, EmptyIndex) {
  orvan::run rs;
  key::key_index k = load(sample::encode_key({}, {}));
  EXPECT_TRUE(k.biffs.empty());
  EXPECT_TRUE(k.resources.empty());
  key::key_index none;
  // Covers an index loaded from an image with two empty tables and one that was never loaded. Both
  // must answer every query with not_found or an empty listing.
  for (const key::key_index* index : {&k, &none}) {
    EXPECT_THROW(key::find_resource(rs, *index, "A", "ITM"), not_found);
    EXPECT_THROW(key::locate_resource(rs, *index, "A", "ITM"), not_found);
    EXPECT_TRUE(key::resource_names(*index).empty());
    EXPECT_EQ(channel_text([&](platform::out_file& o) {
                key::list_biffs(o, *index);
                key::list_resources(o, *index);
                key::list_biff_contents(o, *index, {"DATA\\A.BIF"});
              }),
              "");
  }
}

TEST(Key, DamagedFilesFailCleanly) {
  orvan::run rs;
  std::string good = sample::encode_key(biffs, resources);
  std::size_t size = good.size();
  // Overwrites four bytes in a copy, leaving good intact for the next case. In the header, 8 and
  // 12 hold the two entry counts, 16 and 20 the offsets of the two tables.
  auto patched = [&](std::size_t at, std::int64_t v) {
    std::string b = good;
    b.replace(at, 4, util::write_int(v));
    return b;
  };
  // The header takes 24 bytes and a BIFF entry 12, so entry 1 starts at 36; its name offset is at
  // 4 within it and the two-byte name length at 8.
  std::string name_far = good;  // BIFF entry 1's name: 65535 bytes at its offset
  name_far.replace(24 + 12 + 8, 2, util::write_short(0xFFFF));
  // The values sit at the edges of the checks. 2147483648 entries of 12 bytes make 0 in 32-bit
  // arithmetic, so the product needs more bits; -1 must read as 4294967295. Seven resources take
  // 98 bytes, and an offset of size - 97 overruns the file by one byte.
  struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"", "not a valid KEY file (wrong sig)"},
      {"KEY V1 ", "not a valid KEY file (wrong sig)"},
      {"KEY V2  " + good.substr(8), "not a valid KEY file (wrong sig)"},
      {good.substr(0, 20), "KEY file [K]: the header is cut short (20 bytes)"},
      {patched(8, 0x80000000LL),
       util::format("KEY file [K]: the BIFF table (2147483648 entries at offset 24) lies outside "
                    "the file (%zu bytes)",
                    size)},
      {patched(12, -1),
       util::format("KEY file [K]: the resource table (4294967295 entries at offset %d) lies "
                    "outside the file (%zu bytes)",
                    util::read_int(good, 20), size)},
      {patched(20, static_cast<std::int64_t>(size) - 14 * 7 + 1),
       util::format("KEY file [K]: the resource table (7 entries at offset %zu) lies outside the "
                    "file (%zu bytes)",
                    size - 14 * 7 + 1, size)},
      {patched(16, 0xFFFFFFF0LL),
       util::format("KEY file [K]: the BIFF table (3 entries at offset 4294967280) lies outside "
                    "the file (%zu bytes)",
                    size)},
      {patched(24 + 12 + 4, static_cast<std::int64_t>(size) - 5),
       util::format("KEY file [K]: the name of BIFF entry 1 (18 bytes at offset %zu) lies "
                    "outside the file (%zu bytes)",
                    size - 5, size)},
      {name_far, util::format("KEY file [K]: the name of BIFF entry 1 (65535 bytes at offset %d) "
                              "lies outside the file (%zu bytes)",
                              util::read_int(good, 24 + 12 + 4), size)},
  };
  for (const auto& c : cases) {
    auto f = failure_of([&] { key::load_key(rs, "K", c.bytes); });
    EXPECT_EQ(f.message, c.message);
    // load_key reports damage through the exception alone, and the count line must not appear for
    // a file that failed.
    EXPECT_EQ(f.console, "");
  }
  // A table that ends exactly at the end of the file is whole.
  EXPECT_EQ(load(patched(20, static_cast<std::int64_t>(size) - 14 * 7)).resources.size(), 7u);
}

}  // namespace
}  // namespace orvan
