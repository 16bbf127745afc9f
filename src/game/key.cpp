/*
 * Turns the bytes of a KEY file into lists of archives and resources, then answers lookups by name
 * and extension. load_key checks the signature and passes the bytes to unmarshal, which
 * bounds-checks both tables, reads the entries and has build_index fill the hash table `lookup`
 * or, when that costs too many probes, the ordered list `sorted`. find_resource uses whichever of
 * the two was built and scans the entries when neither was. Both hold positions into `resources`,
 * so index_resources must run again after entries are added, removed or reordered. The listing
 * functions walk the entries directly and need neither.
 */
#include "game/key.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"

namespace orvan::key {

namespace {

// Extensions of up to three letters packed into one word, for comparing at a glance.
constexpr std::uint32_t packed_ext(std::string_view ext) {
  // The first letter goes into the lowest byte: "BMP" (0x42, 0x4D, 0x50) gives 0x504D42. More than
  // four letters would shift past the word's 32 bits.
  std::uint32_t p = 0;
  for (std::size_t i = 0; i < ext.size(); ++i)
    p |= static_cast<std::uint32_t>(static_cast<unsigned char>(ext[i])) << (8 * i);
  return p;
}

struct type_row {
  std::string_view ext;
  int type;
  std::uint32_t packed;
  constexpr type_row(std::string_view e, int t) : ext(e), type(t), packed(packed_ext(e)) {}
};

// Each extension and each number occurs once, so find_type and ext_of_type undo each other for
// these rows.
constexpr std::array<type_row, 31> type_table = {{
    {"BMP", 0x0001}, {"MVE", 0x0002}, {"WAV", 0x0004}, {"WFX", 0x0005}, {"PLT", 0x0006},
    {"BAM", 0x03E8}, {"WED", 0x03E9}, {"CHU", 0x03EA}, {"TIS", 0x03EB}, {"MOS", 0x03EC},
    {"ITM", 0x03ED}, {"SPL", 0x03EE}, {"BCS", 0x03EF}, {"IDS", 0x03F0}, {"CRE", 0x03F1},
    {"ARE", 0x03F2}, {"DLG", 0x03F3}, {"2DA", 0x03F4}, {"GAM", 0x03F5}, {"STO", 0x03F6},
    {"WMP", 0x03F7}, {"EFF", 0x03F8}, {"BS", 0x03F9},  {"CHR", 0x03FA}, {"VVC", 0x03FB},
    {"VEF", 0x03FC}, {"PRO", 0x03FD}, {"BIO", 0x03FE}, {"BAH", 0x044C}, {"INI", 0x0802},
    {"SRC", 0x0803},
}};

// Eight bytes, counting the two trailing spaces.
constexpr std::string_view signature = "KEY V1  ";
// The signature (8), two counts and two offsets (4 each).
constexpr std::size_t header_size = 24;
// Length (4), name offset (4), name length (2) and location flags (2).
constexpr std::size_t biff_entry_size = 12;
// Name (8), type (2) and locator (4), without padding.
constexpr std::size_t resource_entry_size = 14;

// The hash of a packed name and a type.
std::uint64_t mix(std::uint64_t h, int type) {
  // Adding 1 lets type 0 change the hash too. Every step after this can be reversed, so two
  // different packed names of one type never get the same 64-bit hash.
  h ^= (static_cast<std::uint64_t>(type) + 1) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

// The slot of (name, type): the one holding its first entry, or the empty one where it
// would go. Counts the slots it looks at into *probes.
std::size_t find_slot(const key_index& index, std::string_view name, int type, std::uint64_t h,
                      std::uint64_t* probes = nullptr) {
  // The low bits choose the slot and the high half is the tag, so different keys that meet in one
  // slot are usually told apart without reading the entry.
  std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
  // Needs a table whose size is a power of two and not zero: 16 slots give the mask 15, while an
  // empty table would wrap to a huge one.
  std::size_t mask = index.lookup.size() - 1;
  // The walk ends at a match or an empty slot. build_index keeps at least half the slots empty, so
  // there is one to stop at.
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    if (probes) ++*probes;
    std::uint64_t held = index.lookup[at];
    if (held == 0) return at;
    std::size_t position = (held & 0xFFFFFFFF) - 1;
    // A stale table (entries removed since it was built) must not reach past the entries.
    if ((held & 0xFFFFFFFF00000000ULL) != tag || position >= index.resources.size()) continue;
    // Equal tags do not prove equal keys, so the entry itself decides.
    const resource_entry& r = index.resources[position];
    if (r.type == type && r.name == name) return at;
  }
}

// Fails unless count entries of `size` bytes at `offset` lie inside the file.
void check_table(const std::string& file_name, std::string_view contents, const char* what,
                 std::uint32_t count, std::uint32_t offset, std::size_t size) {
  // Summed in 64 bits: 400,000,000 entries of 14 bytes are 5,600,000,000 bytes, which 32 bits
  // would wrap to 1,305,032,704 and could let through.
  std::uint64_t end = std::uint64_t{offset} + std::uint64_t{count} * size;
  if (end > contents.size())
    throw failure(util::format(
        "KEY file [%s]: the %s table (%u entries at offset %u) lies outside the file (%zu bytes)",
        file_name.c_str(), what, count, offset, contents.size()));
}

// Whether entry a orders before entry b: by type, then name, then position, so that the
// first of equal entries comes first.
bool before(const resource_entry& a, std::uint32_t i, const resource_entry& b, std::uint32_t j) {
  if (a.type != b.type) return a.type < b.type;
  if (int c = a.name.compare(b.name); c != 0) return c < 0;
  // std::sort may reorder equal elements; with the position as the last criterion no two entries
  // are equal, so the result is fixed.
  return i < j;
}

// The positions of the first entry of each (type, name), in that order.
void index_by_sorting(key_index& index) {
  std::size_t n = index.resources.size();
  index.sorted.resize(n);
  for (std::size_t i = 0; i < n; ++i) index.sorted[i] = static_cast<std::uint32_t>(i);
  const auto& r = index.resources;
  std::uint64_t& steps = index.build_steps;
  std::sort(index.sorted.begin(), index.sorted.end(), [&](std::uint32_t i, std::uint32_t j) {
    // Adds to the probes already counted by the abandoned attempt at `lookup`.
    ++steps;
    return before(r[i], i, r[j], j);
  });
  auto same = [&](std::uint32_t i, std::uint32_t j) {
    return r[i].type == r[j].type && r[i].name == r[j].name;
  };
  // std::unique keeps the first of each run, which is the lowest position. Entries A, B, A of one
  // type sort to 0, 2, 1 and leave 0, 1.
  index.sorted.erase(std::unique(index.sorted.begin(), index.sorted.end(), same),
                     index.sorted.end());
}

// The position of the first entry of (name, type) in `sorted`, or nullptr.
const resource_entry* find_sorted(const key_index& index, std::string_view name, int type) {
  const auto& r = index.resources;
  // The 0 is a dummy value; the key sought is captured by the comparison, which must follow the
  // same order as before().
  auto it =
      std::lower_bound(index.sorted.begin(), index.sorted.end(), 0, [&](std::uint32_t i, int) {
        if (r[i].type != type) return r[i].type < type;
        return std::string_view(r[i].name) < name;
      });
  // lower_bound gives the first entry not below the key, which may be a different one or the end.
  if (it == index.sorted.end() || r[*it].type != type || r[*it].name != name) return nullptr;
  return &r[*it];
}

// Builds `lookup` (or `sorted`) from the entries and the slot hash of each.
void build_index(key_index& index, const std::vector<std::uint64_t>& hashes) {
  // hashes[i] must equal slot_hash of entry i, because find_resource computes that value again to
  // find the slot.
  std::size_t n = index.resources.size();
  // Position + 1 has to fit in a slot's low 32 bits without spilling into the tag.
  if (n >= 0xFFFFFFFF) throw failure("KEY index: too many resources");
  // find_resource looks at `sorted` first, so an old one left here would hide the new table.
  index.sorted.clear();
  index.build_steps = 0;
  // Doubles until at least twice the entry count: 100 entries get 256 slots, 8 entries get 16.
  std::size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  index.lookup.assign(slots, 0);
  // With the table at most half full, ordinary names take fewer than two probes each.
  const std::uint64_t budget = 8 * std::uint64_t{n} + 64;
  // The slots are visited in no order: fetch them a little ahead.
  constexpr std::size_t ahead = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n) __builtin_prefetch(&index.lookup[hashes[i + ahead] & (slots - 1)]);
    const resource_entry& r = index.resources[i];
    std::uint64_t& slot =
        index.lookup[find_slot(index, r.name, r.type, hashes[i], &index.build_steps)];
    // The first entry of a name and type wins.
    if (slot == 0) slot = (hashes[i] & 0xFFFFFFFF00000000ULL) | (i + 1);
    // For 1000 entries the limit is 8064 probes. Past it the half-built table is dropped, since a
    // filled `lookup` must hold every entry, and sorting bounds the remaining work.
    if (index.build_steps > budget) {
      index.lookup.clear();
      index.lookup.shrink_to_fit();
      index_by_sorting(index);
      return;
    }
  }
}

key_index unmarshal(const std::string& file_name, std::string_view contents) {
  // Must come before the reads below, which reach up to byte 24.
  if (contents.size() < header_size)
    throw failure(util::format("KEY file [%s]: the header is cut short (%zu bytes)",
                               file_name.c_str(), contents.size()));
  std::uint32_t biff_count = util::read_uint(contents, 8);
  std::uint32_t resource_count = util::read_uint(contents, 12);
  std::uint32_t biff_offset = util::read_uint(contents, 16);
  std::uint32_t resource_offset = util::read_uint(contents, 20);
  check_table(file_name, contents, "BIFF", biff_count, biff_offset, biff_entry_size);
  check_table(file_name, contents, "resource", resource_count, resource_offset,
              resource_entry_size);

  key_index index;
  // The count is bounded by now: each entry has 14 bytes in the file, so a false count cannot ask
  // for a huge allocation.
  index.resources.reserve(resource_count);
  std::vector<std::uint64_t> hashes(resource_count);
  const char* table = contents.data() + resource_offset;  // inside the file: checked above
  for (std::uint32_t i = 0; i < resource_count; ++i) {
    const char* stored = table + std::size_t{resource_entry_size} * i;
    // A name of eight characters has no NUL, and the search then stops at the end of the field.
    std::size_t length = static_cast<std::size_t>(std::find(stored, stored + 8, '\0') - stored);
    std::uint16_t type;
    std::uint32_t locator;
    // Copied rather than read through a pointer, because entries 14 bytes apart are not aligned.
    std::memcpy(&type, stored + 8, 2);  // little-endian, as the host
    std::memcpy(&locator, stored + 10, 4);
    // A locator of 0x00504003 splits into file 3, tileset 1 and archive 5.
    index.resources.push_back(
        resource_entry{std::string(stored, length), type, static_cast<int>(locator & 0x3FFF),
                       static_cast<int>((locator >> 14) & 0x3F), static_cast<int>(locator >> 20)});
    // The stored field cut at its first NUL, packed as slot_hash packs the name.
    std::uint64_t packed;
    std::memcpy(&packed, stored, 8);
    // Clears whatever follows the NUL, or the hash would differ from slot_hash's: length 3 keeps
    // the mask 0xFFFFFF. Length 8 is left out because shifting by 64 bits is undefined.
    if (length < 8) packed &= (std::uint64_t{1} << (8 * length)) - 1;
    hashes[i] = mix(packed, type);
  }
  build_index(index, hashes);

  index.biffs.resize(biff_count);
  for (std::uint32_t i = 0; i < biff_count; ++i) {
    std::size_t at = biff_offset + std::size_t{biff_entry_size} * i;
    biff_entry& b = index.biffs[i];
    b.length = util::read_uint(contents, at);
    std::uint32_t name_offset = util::read_uint(contents, at + 4);
    std::uint32_t name_length = static_cast<std::uint32_t>(util::read_short(contents, at + 8));
    b.locations = util::read_short(contents, at + 10);
    // Names lie outside the BIFF table at offsets of their own, so the table check does not cover
    // them.
    if (std::uint64_t{name_offset} + name_length > contents.size())
      throw failure(
          util::format("KEY file [%s]: the name of BIFF entry %u (%u bytes at offset "
                       "%u) lies outside the file (%zu bytes)",
                       file_name.c_str(), i, name_length, name_offset, contents.size()));
    b.file_name = util::read_fixed_string(contents, name_offset, name_length);
  }
  return index;
}

}  // namespace

// Names of up to eight bytes (all a KEY can store) are packed into one word, longer ones
// hashed.
std::uint64_t slot_hash(std::string_view name, int type) {
  // Starts at zero so that the bytes a short name leaves unset match the masked field in
  // unmarshal.
  std::uint64_t h = 0;
  if (name.size() <= 8)
    std::memcpy(&h, name.data(), name.size());
  else
    h = std::hash<std::string_view>{}(name);
  return mix(h, type);
}

void index_resources(key_index& index) {
  std::vector<std::uint64_t> hashes(index.resources.size());
  for (std::size_t i = 0; i < hashes.size(); ++i)
    hashes[i] = slot_hash(index.resources[i].name, index.resources[i].type);
  build_index(index, hashes);
}

key_index load_key(orvan::run& r, const std::string& file_name, std::string_view contents) {
  return stats::time(r, "unmarshal KEY", [&]() -> key_index {
    // Tested before the header size, so a short file of another kind is reported as a wrong
    // signature, not as a cut header.
    if (contents.size() < 8 || contents.substr(0, 8) != signature)
      throw failure("not a valid KEY file (wrong sig)");
    key_index index = unmarshal(file_name, contents);
    util::log_or_print(r, "[%s] %zu BIFFs, %zu resources\n", file_name.c_str(), index.biffs.size(),
                       index.resources.size());
    return index;
  });
}

std::optional<int> find_type(std::string_view ext) {
  // Also keeps the shifts below within 32 bits.
  if (ext.size() <= 3) {
    std::uint32_t p = 0;
    for (std::size_t i = 0; i < ext.size(); ++i)
      p |= static_cast<std::uint32_t>(static_cast<unsigned char>(util::upper_char(ext[i])))
           << (8 * i);
    // The sizes are compared as well because a trailing NUL character would pack to the same word
    // as the shorter extension.
    for (const auto& row : type_table)
      if (row.packed == p && row.ext.size() == ext.size()) return row.type;
  }
  return std::nullopt;
}

int type_of_ext(orvan::run& r, std::string_view ext) {
  if (auto type = find_type(ext)) return *type;
  util::log_and_print(r, "ERROR: unknown resource extension [%s]\n", util::upper(ext).c_str());
  throw not_found();
}

std::string ext_of_type(int type) {
  for (const auto& row : type_table)
    if (row.type == type) return std::string(row.ext);
  // find_type does not accept this text, so a resource with a type outside the table cannot be
  // looked up by extension.
  return util::format("0x%X", static_cast<unsigned>(type));
}

const resource_entry& find_resource(orvan::run& r, const key_index& index, std::string_view name,
                                    std::string_view ext) {
  // An unknown extension raises not_found as a missing name does, but is logged first.
  int type = type_of_ext(r, ext);
  std::string up = util::upper(name);
  // A miss here is final, since `sorted` covers every (type, name) pair.
  if (!index.sorted.empty()) {
    if (const resource_entry* r = find_sorted(index, up, type)) return *r;
    throw not_found();
  }
  if (index.lookup.empty()) {
    // An index assembled by hand, without the lookup table: the same answer by scanning.
    for (const auto& e : index.resources)
      if (e.type == type && e.name == up) return e;
    throw not_found();
  }
  std::uint64_t held = index.lookup[find_slot(index, up, type, slot_hash(up, type))];
  if (held == 0) throw not_found();
  // The reference points into `resources` and holds until that vector changes.
  return index.resources[(held & 0xFFFFFFFF) - 1];
}

location locate_resource(orvan::run& r, const key_index& index, std::string_view name,
                         std::string_view ext) {
  const resource_entry& e = find_resource(r, index, name, ext);
  // unmarshal does not compare archive numbers with the archive count, so a KEY with such an entry
  // loads and the failure comes when the entry is used.
  if (e.biff_index < 0 || static_cast<std::size_t>(e.biff_index) >= index.biffs.size())
    throw failure(util::format("resource %s.%s refers to BIFF entry %d, but the KEY lists %zu",
                               e.name.c_str(), ext_of_type(e.type).c_str(), e.biff_index,
                               index.biffs.size()));
  // A copy, so the index keeps the name as stored while "data\X.BIF" becomes "data/X.BIF" here.
  std::string path = index.biffs[static_cast<std::size_t>(e.biff_index)].file_name;
  for (char& c : path)
    if (c == ':' || c == '\\') c = '/';
  return location{std::move(path), e.file_index, e.tileset_index};
}

std::vector<std::string> resource_names(const key_index& index) {
  std::vector<std::string> names;
  names.reserve(index.resources.size());
  // Repeated entries are kept, including later ones that find_resource never returns.
  for (const auto& r : index.resources) names.push_back(r.name + "." + ext_of_type(r.type));
  return names;
}

void list_biffs(platform::out_file& out, const key_index& index) {
  std::string text;
  for (const auto& b : index.biffs)
    text += util::format("[%s]\t%9lld bytes, %3d locations\n", b.file_name.c_str(),
                         static_cast<long long>(b.length), b.locations);
  platform::write(out, text);
}

void list_resources(platform::out_file& out, const key_index& index) {
  std::string text;
  for (const auto& r : index.resources) {
    text += r.name;
    text += '.';
    text += ext_of_type(r.type);
    text += '\n';
  }
  platform::write(out, text);
}

void list_biff_contents(platform::out_file& out, const key_index& index,
                        const std::vector<std::string>& wanted) {
  std::unordered_set<std::string> names(wanted.begin(), wanted.end());
  // One flag per archive, worked out once, saves upper-casing an archive name for every resource.
  std::vector<bool> is_wanted(index.biffs.size());
  for (std::size_t i = 0; i < index.biffs.size(); ++i)
    is_wanted[i] = names.count(util::upper(index.biffs[i].file_name)) > 0;
  std::string text;
  for (const auto& r : index.resources) {
    // An entry with an archive number out of range is skipped here, where locate_resource would
    // fail.
    if (r.biff_index < 0 || static_cast<std::size_t>(r.biff_index) >= index.biffs.size() ||
        !is_wanted[static_cast<std::size_t>(r.biff_index)])
      continue;
    std::string ext = ext_of_type(r.type);
    // Tilesets are numbered by their own locator field, shown as stored and so counted from 1.
    int at = ext == "TIS" ? r.tileset_index : r.file_index;
    text += util::format("[%s] contains %8s.%3s at index %d\n",
                         index.biffs[static_cast<std::size_t>(r.biff_index)].file_name.c_str(),
                         r.name.c_str(), ext.c_str(), at);
  }
  platform::write(out, text);
}

}  // namespace orvan::key
