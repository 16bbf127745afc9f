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

struct tlk_entry {
  int flags = 7;
  std::string sound{};  // at most 8 characters; empty when the entry has none
  std::int32_t volume = 0;
  std::int32_t pitch = 0;
  std::string text{};
  bool operator==(const tlk_entry&) const = default;
};

using tlk_table = std::vector<tlk_entry>;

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
  std::unordered_map<std::uint64_t, int> newest;  // text hash -> newest strref
  std::vector<int> older;  // older[strref]: the next older strref with the same hash, or -1
};
std::uint64_t text_hash(std::string_view text);
void record(text_index& index, std::string_view text, int strref);
void clear(text_index& index);
// Calls f(strref) for the strrefs recorded under text's hash, newest first, until f
// returns true; returns whether it did.
template <typename F>
bool for_each_candidate(const text_index& index, std::string_view text, F&& f) {
  auto it = index.newest.find(text_hash(text));
  if (it == index.newest.end()) return false;
  for (int s = it->second; s >= 0; s = index.older[static_cast<std::size_t>(s)])
    if (f(s)) return true;
  return false;
}

tlk_table load_tlk(orvan::run& r, const std::string& file_name, std::string_view contents);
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
