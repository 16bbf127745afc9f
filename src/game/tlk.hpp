// TLK string tables (DIALOG.TLK, DIALOGF.TLK): reading, writing, display forms, and the
// lookup of an existing entry equal to a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/run.hpp"
#include "platform/platform.hpp"

namespace orvan::tlk {

// The text of an entry: a view into the bytes of the file its table was read from, which
// every entry of that table (and every copy of one) shares, or bytes of its own once it is
// set to another text. Entries may view overlapping bytes of a file without holding them
// twice. The count of holders is not atomic: tables belong to the one thread of a run.
class entry_text {
 public:
  entry_text() = default;
  entry_text(std::string text);  // NOLINT: a text is assigned as a string
  entry_text(const char* text) : entry_text(std::string(text)) {}  // NOLINT
  explicit entry_text(std::string_view text) : entry_text(std::string(text)) {}
  entry_text(const entry_text& other) noexcept;
  entry_text(entry_text&& other) noexcept;
  entry_text& operator=(const entry_text& other) noexcept;
  entry_text& operator=(entry_text&& other) noexcept;
  ~entry_text() { release(); }

  // The bytes a table shares; `holder` keeps them while views of them exist.
  struct shared_bytes {
    std::string bytes;
    std::size_t holders = 0;
  };
  // A view of `size` bytes at `offset` of shared bytes (which must hold them).
  entry_text(shared_bytes* shared, std::size_t offset, std::size_t size) noexcept;

  std::string_view view() const noexcept {
    return shared_ ? std::string_view(shared_->bytes.data() + offset_, size_) : std::string_view();
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
  // The bytes this text keeps alive (a whole file's for a view into one).
  const shared_bytes* holder() const noexcept { return shared_; }

  friend bool operator==(const entry_text& a, const entry_text& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const entry_text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const entry_text& a, const std::string& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend bool operator==(const entry_text& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }

 private:
  void release() noexcept {
    if (shared_ && --shared_->holders == 0) destroy(shared_);
    shared_ = nullptr;
  }
  static void destroy(shared_bytes* shared) noexcept;
  shared_bytes* shared_ = nullptr;
  std::uint32_t offset_ = 0;
  std::uint32_t size_ = 0;
};

struct tlk_entry {
  int flags = 7;
  std::string sound{};  // at most 8 characters; empty when the entry has none
  std::int32_t volume = 0;
  std::int32_t pitch = 0;
  entry_text text{};
  bool operator==(const tlk_entry&) const = default;
};

using tlk_table = std::vector<tlk_entry>;

// The bytes a table's texts keep in memory: each file they view and each text of their own
// counted once.
std::size_t held_bytes(const tlk_table& entries);

// A string as written in source files, before it has a strref.
struct literal_text {
  std::string male_text{};
  std::string male_sound{};
  std::string female_text{};
  std::string female_sound{};
  bool operator==(const literal_text&) const = default;
};

// Strrefs recorded under their texts: a lookup yields the most recently recorded first.
// Texts are kept as hashes; callers compare the entries themselves.
struct text_index {
  // Open addressing, at most half full (a power of two of slots): each slot holds 32 bits
  // of a text hash and 1 + the newest strref recorded under them (0: empty). Texts whose
  // hashes share those bits share a chain, which callers' comparisons sort out.
  std::vector<std::pair<std::uint32_t, std::int32_t>> slots;
  // One bit for each of the low bits of the kept hashes, eight bits a slot: a text whose bit
  // is clear was never recorded, which a lookup learns without touching the slots.
  std::vector<std::uint64_t> seen;
  std::size_t used = 0;
  std::vector<int> older;          // older[strref]: the next older strref with the same hash, or -1
  std::uint64_t hashed_bytes = 0;  // bytes of text read to record the strrefs
};
// The hash of a text's length and of at most its first and last 256 bytes: entries that
// view overlapping parts of one long text cost no more than short ones.
std::uint64_t text_hash(std::string_view text);
inline constexpr std::size_t text_hash_ends = 256;
void record(text_index& index, std::string_view text, int strref);
void clear(text_index& index);
// The newest strref recorded under the hash, or -1.
int newest_under(const text_index& index, std::uint64_t hash);
// Calls f(strref) for the strrefs recorded under text's hash, newest first, until f
// returns true; returns whether it did.
template <typename F>
bool for_each_candidate(const text_index& index, std::string_view text, F&& f) {
  for (int s = newest_under(index, text_hash(text)); s >= 0;
       s = index.older[static_cast<std::size_t>(s)])
    if (f(s)) return true;
  return false;
}

// The texts view `contents`, which the table keeps (pass a file's bytes by moving them).
tlk_table load_tlk(orvan::run& r, const std::string& file_name, std::string contents);
// Writes the table to an opened channel and closes it.
void save_tlk(orvan::run& r, const std::string& file_name, const tlk_table& entries,
              platform::out_file& out);

std::string display_string(const tlk_table& entries, std::int64_t strref);
std::string display_string_one_line(const tlk_table& entries, std::int64_t strref);
std::string display_string_if_loaded(const tlk_table* entries, std::int64_t strref);

// The strref of an entry equal to the string (male text and sound, and the female ones
// when a female table is given); not_found otherwise.
int find_existing_string(const literal_text& string, const tlk_table& male, const tlk_table* female,
                         const text_index& index);

std::pair<tlk_entry, tlk_entry> tlk_entries_of(const literal_text& string);

}  // namespace orvan::tlk
