/*
 * Reads a string table out of a file's bytes, writes one back, and looks entries up by text.
 * Loading copies no text: each non-empty entry views one reference-counted buffer, which is freed
 * with its last holder. The index keeps 32-bit tags of hashes, so it yields candidates that
 * find_existing_string compares with the tables themselves. A strref is a position in the table,
 * which is why loading keeps even an entry whose text cannot be used.
 */
#include "game/tlk.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>
#include <utility>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"

namespace orvan::tlk {

namespace {

constexpr std::string_view signature = "TLK V1  ";
// The header is 8 bytes of signature, a 2-byte number, the 4-byte entry count and the 4-byte start
// of the texts. An entry is 2 bytes of flags, 8 of sound and four 4-byte numbers, so two entries
// end at 18 + 52 = 70.
constexpr std::size_t header_size = 18;
constexpr std::size_t entry_size = 26;

tlk_table unmarshal(orvan::run& r, const std::string& file_name, entry_text::shared_bytes* shared) {
  std::string_view contents = shared->bytes;
  std::uint32_t n = util::read_uint(contents, 10);
  std::uint32_t d = util::read_uint(contents, 14);
  // The entry table must lie inside the file before anything is allocated for it.
  std::uint64_t table_end = header_size + std::uint64_t{entry_size} * n;
  // Computed in 64 bits: 26 times a count of 200,000,000 would wrap in 32 bits, and a false count
  // could pass.
  if (table_end > contents.size())
    throw failure(util::format(
        "[%s] claims %u string entries, but their table (%llu bytes) "
        "does not fit in the file (%zu bytes)",
        file_name.c_str(), n, static_cast<unsigned long long>(table_end), contents.size()));
  tlk_table entries;
  entries.reserve(n);
  const char* table = contents.data() + header_size;  // inside the file: checked above
  for (std::uint32_t i = 0; i < n; ++i) {
    const char* at = table + std::size_t{entry_size} * i;
    // Copied rather than read through a pointer, because entries lie 26 bytes apart and their
    // numbers are not aligned.
    auto field = [&](std::size_t offset) {
      std::uint32_t v;
      std::memcpy(&v, at + offset, 4);  // the file format is little-endian, as the host
      return v;
    };
    std::uint16_t flags;
    std::memcpy(&flags, at, 2);
    const char* sound = at + 2;
    // A sound name that fills all 8 bytes has no terminator; the search stops there and the length
    // is 8.
    const void* nul = std::memchr(sound, '\0', 8);
    std::size_t sound_length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - sound) : 8;
    tlk_entry& e = entries.emplace_back();
    e.flags = flags;
    e.sound.assign(sound, sound_length);
    e.volume = static_cast<std::int32_t>(field(10));
    e.pitch = static_cast<std::int32_t>(field(14));
    std::uint32_t offset = field(18);
    std::uint32_t length = field(22);
    // The offset of an empty text is not looked at, so a stray one is no error.
    if (length == 0) continue;
    std::uint64_t start = std::uint64_t{d} + offset;
    // Subtracting only after the first test keeps the difference from wrapping. In a file of 100
    // bytes, a text of 20 at 90 fails, as 20 > 10; its entry stays with an empty text, and later
    // strrefs keep their positions.
    if (start > contents.size() || length > contents.size() - start) {
      util::log_or_print(r, "[%s] error with string entry %u: %d + %d %d %zu\n", file_name.c_str(),
                         i, static_cast<std::int32_t>(d), static_cast<std::int32_t>(offset),
                         static_cast<std::int32_t>(length), contents.size());
      continue;
    }
    e.text = entry_text(shared, static_cast<std::size_t>(start), length);
  }
  util::log_or_print(r, "[%s] %u string entries\n", file_name.c_str(), n);
  return entries;
}

}  // namespace

// ---- texts ----

entry_text::entry_text(std::string text) {
  if (text.empty()) return;
  if (text.size() > 0xFFFFFFFFu) throw failure("a string-table text of more than 4 GB");
  size_ = static_cast<std::uint32_t>(text.size());
  shared_ = new shared_bytes{std::move(text), 1};
}

// A view of no bytes holds nothing, so it does not keep the file's buffer alive.
entry_text::entry_text(shared_bytes* shared, std::size_t offset, std::size_t size) noexcept
    : shared_(size ? shared : nullptr),
      offset_(size ? static_cast<std::uint32_t>(offset) : 0),
      size_(static_cast<std::uint32_t>(size)) {
  if (shared_) ++shared_->holders;
}

entry_text::entry_text(const entry_text& other) noexcept
    : shared_(other.shared_), offset_(other.offset_), size_(other.size_) {
  if (shared_) ++shared_->holders;
}

// The hold passes from one text to the other: the count stays as it is and `other` is left empty.
entry_text::entry_text(entry_text&& other) noexcept
    : shared_(std::exchange(other.shared_, nullptr)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)) {}

entry_text& entry_text::operator=(const entry_text& other) noexcept {
  if (this == &other) return *this;
  if (other.shared_) ++other.shared_->holders;
  release();
  shared_ = other.shared_;
  offset_ = other.offset_;
  size_ = other.size_;
  return *this;
}

entry_text& entry_text::operator=(entry_text&& other) noexcept {
  // Without this test a text moved onto itself would release its buffer and end up empty.
  if (this != &other) {
    release();
    shared_ = std::exchange(other.shared_, nullptr);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void entry_text::destroy(shared_bytes* shared) noexcept {
  delete shared;
}

std::size_t held_bytes(const tlk_table& entries) {
  // Two entries that view one file of 1000 bytes and a third with 20 bytes of its own give 1020.
  std::unordered_set<const entry_text::shared_bytes*> seen;
  std::size_t total = 0;
  for (const auto& e : entries)
    if (const auto* h = e.text.holder(); h && seen.insert(h).second) total += h->bytes.size();
  return total;
}

// ---- text index ----

std::uint64_t text_hash(std::string_view text) {
  std::hash<std::string_view> h;
  // Up to 512 bytes the whole text is hashed. Two texts of 600 bytes that differ only in bytes 256
  // to 343 get the same hash, so a match proves nothing until the texts are compared.
  if (text.size() <= 2 * text_hash_ends) return h(text);
  std::uint64_t v = h(text.substr(0, text_hash_ends));
  v = v * 0x9E3779B97F4A7C15ULL ^ h(text.substr(text.size() - text_hash_ends));
  return v * 0x9E3779B97F4A7C15ULL ^ text.size();
}

namespace {

// The 32 bits of a text hash that the index keeps.
std::uint32_t tag_of(std::uint64_t hash) {
  // Folds the high half into the low one: 0x0000000100000002 gives 1 ^ 2 = 3.
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The slot holding the tag, or the empty one where it would go.
std::size_t slot_of(const text_index& index, std::uint32_t tag) {
  // With 64 slots the mask is 63, and tag 130 starts at slot 2. The slots must not be empty, and
  // the search ends because at least half of them are free.
  std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
    const auto& [held, newest] = index.slots[at];
    if (newest == 0 || held == tag) return at;
  }
}

// The word and bit of `seen` for a tag.
std::pair<std::size_t, std::uint64_t> seen_bit(const text_index& index, std::uint32_t tag) {
  // 64 slots come with 8 words, or 512 bits: tag 130 is bit 2 of word 2.
  std::size_t bit = tag & (64 * index.seen.size() - 1);
  return {bit / 64, std::uint64_t{1} << (bit % 64)};
}

}  // namespace

int newest_under(const text_index& index, std::uint64_t hash) {
  if (index.slots.empty()) return -1;
  std::uint32_t tag = tag_of(hash);
  auto [word, bit] = seen_bit(index, tag);
  // A clear bit settles it. A set one may belong to another tag, and then slot_of ends at an empty
  // slot, whose 0 becomes -1 below.
  if (!(index.seen[word] & bit)) return -1;
  return index.slots[slot_of(index, tag)].second - 1;
}

void record(text_index& index, std::string_view text, int strref) {
  // Strrefs are recorded in increasing order, so every chain runs from newer to older and
  // ends; a strref at or below one already recorded would break that.
  if (strref < 0) throw failure(util::format("text index: negative strref %d", strref));
  if (static_cast<std::size_t>(strref) < index.older.size())
    throw failure(util::format("text index: strref %d recorded after strref %zu", strref,
                               index.older.size() - 1));
  if (strref == std::numeric_limits<int>::max())
    throw failure(util::format("text index: strref %d is too large", strref));
  // Strrefs passed over get -1 too: recording 5 after 2 fills places 3, 4 and 5.
  index.older.resize(static_cast<std::size_t>(strref) + 1, -1);
  // Checked before it is known whether the tag is new: with 64 slots and 32 used, 2 * 33 > 64 and
  // the slots double to 128. This keeps a free slot for every search to stop at.
  if (2 * (index.used + 1) > index.slots.size()) {
    auto old = std::move(index.slots);
    index.slots.assign(std::max<std::size_t>(64, 2 * old.size()), {0, 0});
    index.seen.assign(index.slots.size() / 8, 0);
    // The kept tags are enough to place the slots again, so no text is read; the chains in `older`
    // do not depend on slot positions.
    for (const auto& held : old)
      if (held.second != 0) {
        index.slots[slot_of(index, held.first)] = held;
        auto [word, bit] = seen_bit(index, held.first);
        index.seen[word] |= bit;
      }
  }
  std::uint32_t tag = tag_of(text_hash(text));
  index.hashed_bytes += std::min(text.size(), 2 * text_hash_ends);
  auto& [held, newest] = index.slots[slot_of(index, tag)];
  if (newest == 0) {
    ++index.used;
    held = tag;
    auto [word, bit] = seen_bit(index, tag);
    index.seen[word] |= bit;
  } else {
    // If 3 and then 9 are recorded under one tag, older[9] becomes 3 and the slot goes from 4 to
    // 10.
    index.older[static_cast<std::size_t>(strref)] = newest - 1;
  }
  newest = strref + 1;
}

void clear(text_index& index) {
  index.slots.clear();
  index.seen.clear();
  index.used = 0;
  index.older.clear();
  index.hashed_bytes = 0;
}

// ---- files ----

tlk_table load_tlk(orvan::run& r, const std::string& file_name, std::string contents) {
  return stats::time(r, "unmarshal TLK", [&]() -> tlk_table {
    // Tested before the buffer exists and outside the try below, so a wrong signature is not
    // logged here as an unmarshaling error.
    if (contents.size() < 8 || std::string_view(contents).substr(0, 8) != signature)
      throw failure("not a valid TLK file (wrong sig)");
    // Held by a first text for as long as unmarshaling runs, so that nothing is lost when
    // it fails and the table's own texts take it over when it succeeds.
    auto* shared = new entry_text::shared_bytes{std::move(contents), 0};
    entry_text keeper(shared, 0, shared->bytes.size());
    try {
      return unmarshal(r, file_name, shared);
    } catch (...) {
      util::log_and_print(r, "ERROR unmarshaling TLK file [%s]", file_name.c_str());
      throw;
    }
  });
}

// Builds the whole file in memory before writing. Texts are laid end to end, with offsets counted
// from the end of the entry table: "Sword", "" and "Axe" get offsets 0, 5 and 5, and the texts
// start at 18 + 78 = 96. Entries that shared bytes when loaded are written separately.
void save_tlk(orvan::run& r, const std::string& file_name, const tlk_table& entries,
              platform::out_file& out) {
  std::string bytes = stats::time(r, "marshal TLK", [&]() -> std::string {
    std::uint64_t text_bytes = 0;
    for (const auto& e : entries) text_bytes += e.text.size();
    std::uint64_t table_end = header_size + std::uint64_t{entry_size} * entries.size();
    // Never larger than a table the program reads back.
    if (table_end + text_bytes > static_cast<std::uint64_t>(util::max_table_size))
      throw failure(util::format(
          "[%s]: %zu string entries with %llu bytes of text do not fit "
          "in a TLK file",
          file_name.c_str(), entries.size(), static_cast<unsigned long long>(text_bytes)));
    std::string b;
    b.reserve(static_cast<std::size_t>(table_end + text_bytes));
    b.append(signature);
    util::put_short(b, 0);
    util::put_int(b, static_cast<std::int64_t>(entries.size()));
    util::put_int(b, static_cast<std::int64_t>(table_end));
    std::uint64_t offset = 0;
    for (const auto& e : entries) {
      util::put_short(b, e.flags);
      util::put_fixed_string(b, e.sound, 8);
      util::put_int(b, e.volume);
      util::put_int(b, e.pitch);
      util::put_int(b, static_cast<std::int64_t>(offset));
      util::put_int(b, static_cast<std::int64_t>(e.text.size()));
      offset += e.text.size();
    }
    for (const auto& e : entries) b.append(e.text);
    return b;
  });
  stats::time(r, "saving files", [&] {
    platform::write(out, bytes);
    platform::close(out);
  });
  util::log_and_print(r, "[%s] created, %zu string entries\n", file_name.c_str(), entries.size());
}

// ---- display ----

std::string display_string(const tlk_table& entries, std::int64_t strref) {
  if (strref < 0 || static_cast<std::uint64_t>(strref) >= entries.size())
    return util::format("<Invalid Strref %lld>", static_cast<long long>(strref));
  const tlk_entry& e = entries[static_cast<std::size_t>(strref)];
  std::string s;
  // The 5 is for two tildes, the blank and the two brackets.
  s.reserve(e.text.size() + e.sound.size() + 5);
  s += '~';
  s += e.text;
  s += '~';
  if (!e.sound.empty()) {
    s += " [";
    s += e.sound;
    s += ']';
  }
  return s;
}

std::string display_string_one_line(const tlk_table& entries, std::int64_t strref) {
  std::string s = display_string(entries, strref);
  // Line breaks are dropped, not replaced, so words on either side of one run together.
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

std::string display_string_if_loaded(const tlk_table* entries, std::int64_t strref) {
  return entries ? display_string(*entries, strref) : std::string();
}

// ---- reuse of existing strings ----

int find_existing_string(const literal_text& string, const tlk_table& male, const tlk_table* female,
                         const text_index& index) {
  int found = -1;
  // Candidates come newest first, so the newest equal entry wins. Flags, volume and pitch are not
  // compared, and a strref beyond the end of a given female table is no match.
  for_each_candidate(index, string.male_text, [&](int k) {
    std::size_t i = static_cast<std::size_t>(k);
    if (i >= male.size() || male[i].text != string.male_text || male[i].sound != string.male_sound)
      return false;
    if (female && (i >= female->size() || (*female)[i].text != string.female_text ||
                   (*female)[i].sound != string.female_sound))
      return false;
    found = k;
    return true;
  });
  if (found < 0) throw not_found();
  return found;
}

// An empty female text stays empty here; the male one is not put in its place.
std::pair<tlk_entry, tlk_entry> tlk_entries_of(const literal_text& string) {
  return {tlk_entry{7, string.male_sound, 0, 0, string.male_text},
          tlk_entry{7, string.female_sound, 0, 0, string.female_text}};
}

}  // namespace orvan::tlk
