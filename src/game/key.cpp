#include "game/key.hpp"

#include <array>
#include <unordered_set>

#include "common/failure.hpp"
#include "common/stats.hpp"
#include "common/util.hpp"

namespace orvan::key {

namespace {

struct type_row {
  const char* ext;
  int type;
};

constexpr std::array<type_row, 31> type_table = {{
    {"BMP", 0x0001}, {"MVE", 0x0002}, {"WAV", 0x0004}, {"WFX", 0x0005}, {"PLT", 0x0006},
    {"BAM", 0x03E8}, {"WED", 0x03E9}, {"CHU", 0x03EA}, {"TIS", 0x03EB}, {"MOS", 0x03EC},
    {"ITM", 0x03ED}, {"SPL", 0x03EE}, {"BCS", 0x03EF}, {"IDS", 0x03F0}, {"CRE", 0x03F1},
    {"ARE", 0x03F2}, {"DLG", 0x03F3}, {"2DA", 0x03F4}, {"GAM", 0x03F5}, {"STO", 0x03F6},
    {"WMP", 0x03F7}, {"EFF", 0x03F8}, {"BS", 0x03F9},  {"CHR", 0x03FA}, {"VVC", 0x03FB},
    {"VEF", 0x03FC}, {"PRO", 0x03FD}, {"BIO", 0x03FE}, {"BAH", 0x044C}, {"INI", 0x0802},
    {"SRC", 0x0803},
}};

struct type_maps {
  std::unordered_map<std::string, int> by_ext;
  std::unordered_map<int, std::string> by_type;
  type_maps() {
    for (const auto& row : type_table) {
      by_ext.emplace(row.ext, row.type);
      by_type.emplace(row.type, row.ext);
    }
  }
};

const type_maps& types() {
  static const type_maps maps;
  return maps;
}

constexpr std::string_view signature = "KEY V1  ";
constexpr std::size_t header_size = 24;
constexpr std::size_t biff_entry_size = 12;
constexpr std::size_t resource_entry_size = 14;

std::uint32_t read_u32(std::string_view buf, std::size_t offset) {
  return static_cast<std::uint32_t>(util::read_int(buf, offset));
}

// The lookup key of a (stored name, type) pair. Stored names are cut at their first NUL,
// so the separator cannot occur inside one.
std::string lookup_key(std::string_view name, int type) {
  std::string k(name);
  k += '\0';
  k += static_cast<char>(type & 0xFF);
  k += static_cast<char>((type >> 8) & 0xFF);
  return k;
}

// Fails unless count entries of `size` bytes at `offset` lie inside the file.
void check_table(const std::string& file_name, std::string_view contents, const char* what,
                 std::uint32_t count, std::uint32_t offset, std::size_t size) {
  std::uint64_t end = std::uint64_t{offset} + std::uint64_t{count} * size;
  if (end > contents.size())
    throw failure(util::format(
        "KEY file [%s]: the %s table (%u entries at offset %u) lies outside the file (%zu bytes)",
        file_name.c_str(), what, count, offset, contents.size()));
}

key_index unmarshal(const std::string& file_name, std::string_view contents) {
  if (contents.size() < header_size)
    throw failure(util::format("KEY file [%s]: the header is cut short (%zu bytes)",
                               file_name.c_str(), contents.size()));
  std::uint32_t biff_count = read_u32(contents, 8);
  std::uint32_t resource_count = read_u32(contents, 12);
  std::uint32_t biff_offset = read_u32(contents, 16);
  std::uint32_t resource_offset = read_u32(contents, 20);
  check_table(file_name, contents, "BIFF", biff_count, biff_offset, biff_entry_size);
  check_table(file_name, contents, "resource", resource_count, resource_offset,
              resource_entry_size);

  key_index index;
  index.resources.resize(resource_count);
  for (std::uint32_t i = 0; i < resource_count; ++i) {
    std::size_t at = resource_offset + std::size_t{resource_entry_size} * i;
    resource_entry& r = index.resources[i];
    r.name = util::read_fixed_string(contents, at, 8);
    r.type = util::read_short(contents, at + 8);
    std::uint32_t locator = read_u32(contents, at + 10);
    r.file_index = static_cast<int>(locator & 0x3FFF);
    r.tileset_index = static_cast<int>((locator >> 14) & 0x3F);
    r.biff_index = static_cast<int>(locator >> 20);
  }
  index_resources(index);

  index.biffs.resize(biff_count);
  for (std::uint32_t i = 0; i < biff_count; ++i) {
    std::size_t at = biff_offset + std::size_t{biff_entry_size} * i;
    biff_entry& b = index.biffs[i];
    b.length = read_u32(contents, at);
    std::uint32_t name_offset = read_u32(contents, at + 4);
    std::uint32_t name_length = static_cast<std::uint32_t>(util::read_short(contents, at + 8));
    b.locations = util::read_short(contents, at + 10);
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

void index_resources(key_index& index) {
  index.lookup.clear();
  index.lookup.reserve(index.resources.size());
  for (std::size_t i = 0; i < index.resources.size(); ++i)
    index.lookup.try_emplace(lookup_key(index.resources[i].name, index.resources[i].type), i);
}

key_index load_key(const std::string& file_name, std::string_view contents) {
  return stats::time("unmarshal KEY", [&]() -> key_index {
    if (contents.size() < 8 || contents.substr(0, 8) != signature)
      throw failure("not a valid KEY file (wrong sig)");
    key_index index = unmarshal(file_name, contents);
    util::log_or_print("[%s] %zu BIFFs, %zu resources\n", file_name.c_str(), index.biffs.size(),
                       index.resources.size());
    return index;
  });
}

int type_of_ext(std::string_view ext) {
  std::string up = util::upper(ext);
  const auto& by_ext = types().by_ext;
  auto it = by_ext.find(up);
  if (it == by_ext.end()) {
    util::log_and_print("ERROR: unknown resource extension [%s]\n", up.c_str());
    throw not_found();
  }
  return it->second;
}

std::string ext_of_type(int type) {
  const auto& by_type = types().by_type;
  auto it = by_type.find(type);
  if (it == by_type.end()) return util::format("0x%X", static_cast<unsigned>(type));
  return it->second;
}

const resource_entry& find_resource(const key_index& index, std::string_view name,
                                    std::string_view ext) {
  int type = type_of_ext(ext);
  std::string up = util::upper(name);
  if (index.lookup.empty()) {
    // An index assembled by hand, without the lookup table: the same answer by scanning.
    for (const auto& r : index.resources)
      if (r.type == type && r.name == up) return r;
    throw not_found();
  }
  if (up.size() > 8) throw not_found();
  auto it = index.lookup.find(lookup_key(up, type));
  if (it == index.lookup.end()) throw not_found();
  return index.resources[it->second];
}

location locate_resource(const key_index& index, std::string_view name, std::string_view ext) {
  const resource_entry& r = find_resource(index, name, ext);
  if (r.biff_index < 0 || static_cast<std::size_t>(r.biff_index) >= index.biffs.size())
    throw failure(util::format("resource %s.%s refers to BIFF entry %d, but the KEY lists %zu",
                               r.name.c_str(), ext_of_type(r.type).c_str(), r.biff_index,
                               index.biffs.size()));
  std::string path = index.biffs[static_cast<std::size_t>(r.biff_index)].file_name;
  for (char& c : path)
    if (c == ':' || c == '\\') c = '/';
  return location{std::move(path), r.file_index, r.tileset_index};
}

std::vector<std::string> resource_names(const key_index& index) {
  std::vector<std::string> names;
  names.reserve(index.resources.size());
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
  std::vector<bool> is_wanted(index.biffs.size());
  for (std::size_t i = 0; i < index.biffs.size(); ++i)
    is_wanted[i] = names.count(util::upper(index.biffs[i].file_name)) > 0;
  std::string text;
  for (const auto& r : index.resources) {
    if (r.biff_index < 0 || static_cast<std::size_t>(r.biff_index) >= index.biffs.size() ||
        !is_wanted[static_cast<std::size_t>(r.biff_index)])
      continue;
    std::string ext = ext_of_type(r.type);
    int at = ext == "TIS" ? r.tileset_index : r.file_index;
    text += util::format("[%s] contains %8s.%3s at index %d\n",
                         index.biffs[static_cast<std::size_t>(r.biff_index)].file_name.c_str(),
                         r.name.c_str(), ext.c_str(), at);
  }
  platform::write(out, text);
}

}  // namespace orvan::key
