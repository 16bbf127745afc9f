#include "game/tlk.hpp"

#include <functional>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"

namespace orvan::tlk {

namespace {

constexpr std::string_view signature = "TLK V1  ";
constexpr std::size_t header_size = 18;
constexpr std::size_t entry_size = 26;

tlk_table unmarshal(orvan::run& r, const std::string& file_name, std::string_view contents) {
  std::uint32_t n = util::read_uint(contents, 10);
  std::uint32_t d = util::read_uint(contents, 14);
  // The entry table must lie inside the file before anything is allocated for it.
  std::uint64_t table_end = header_size + std::uint64_t{entry_size} * n;
  if (table_end > contents.size())
    throw failure(util::format(
        "[%s] claims %u string entries, but their table (%llu bytes) "
        "does not fit in the file (%zu bytes)",
        file_name.c_str(), n, static_cast<unsigned long long>(table_end), contents.size()));
  tlk_table entries(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::size_t at = header_size + std::size_t{entry_size} * i;
    tlk_entry& e = entries[i];
    e.flags = util::read_short(contents, at);
    e.sound = util::read_fixed_string(contents, at + 2, 8);
    e.volume = util::read_int(contents, at + 10);
    e.pitch = util::read_int(contents, at + 14);
    std::uint32_t offset = util::read_uint(contents, at + 18);
    std::uint32_t length = util::read_uint(contents, at + 22);
    if (length == 0) continue;
    std::uint64_t start = std::uint64_t{d} + offset;
    if (start > contents.size() || length > contents.size() - start) {
      util::log_or_print(r, "[%s] error with string entry %u: %d + %d %d %zu\n", file_name.c_str(),
                         i, static_cast<std::int32_t>(d), static_cast<std::int32_t>(offset),
                         static_cast<std::int32_t>(length), contents.size());
      continue;
    }
    e.text.assign(contents.data() + start, length);
  }
  util::log_or_print(r, "[%s] %u string entries\n", file_name.c_str(), n);
  return entries;
}

}  // namespace

// ---- text index ----

std::uint64_t text_hash(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

void record(text_index& index, std::string_view text, int strref) {
  // Strrefs are recorded in increasing order, so every chain runs from newer to older and
  // ends; a strref at or below one already recorded would break that.
  if (strref < 0) throw failure(util::format("text index: negative strref %d", strref));
  if (static_cast<std::size_t>(strref) < index.older.size())
    throw failure(util::format("text index: strref %d recorded after strref %zu", strref,
                               index.older.size() - 1));
  index.older.resize(static_cast<std::size_t>(strref) + 1, -1);
  auto [it, inserted] = index.newest.try_emplace(text_hash(text), strref);
  if (!inserted) {
    index.older[static_cast<std::size_t>(strref)] = it->second;
    it->second = strref;
  }
}

void clear(text_index& index) {
  index.newest.clear();
  index.older.clear();
}

// ---- files ----

tlk_table load_tlk(orvan::run& r, const std::string& file_name, std::string_view contents) {
  return stats::time(r, "unmarshal TLK", [&]() -> tlk_table {
    if (contents.size() < 8 || contents.substr(0, 8) != signature)
      throw failure("not a valid TLK file (wrong sig)");
    try {
      return unmarshal(r, file_name, contents);
    } catch (...) {
      util::log_and_print(r, "ERROR unmarshaling TLK file [%s]", file_name.c_str());
      throw;
    }
  });
}

void save_tlk(orvan::run& r, const std::string& file_name, const tlk_table& entries,
              platform::out_file& out) {
  std::string bytes = stats::time(r, "marshal TLK", [&]() -> std::string {
    std::uint64_t text_bytes = 0;
    for (const auto& e : entries) text_bytes += e.text.size();
    std::uint64_t table_end = header_size + std::uint64_t{entry_size} * entries.size();
    if (table_end + text_bytes > 0xFFFFFFFFu)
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

std::pair<tlk_entry, tlk_entry> tlk_entries_of(const literal_text& string) {
  return {tlk_entry{7, string.male_sound, 0, 0, string.male_text},
          tlk_entry{7, string.female_sound, 0, 0, string.female_text}};
}

}  // namespace orvan::tlk
