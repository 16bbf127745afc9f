/*
 * Splits path text at its last separator and last dot without consulting the file system;
 * split_path returns views, while the other two functions return copies that outlive their
 * argument.
 */
#include "common/paths.hpp"

namespace orvan::util {

path_parts split_path(std::string_view path, std::string_view separators) {
  path_parts p;
  auto sep = path.find_last_of(separators);
  if (sep != std::string_view::npos) {
    p.has_directory = true;
    // For "/x" the directory is empty although has_directory is true; for "dir/" the name is
    // empty.
    p.directory = path.substr(0, sep);
    p.name = path.substr(sep + 1);
  } else {
    p.name = path;
  }
  // Searching the name alone keeps dots in directories out. "a.tar.gz" gives "a.tar" and "gz";
  // ".cfg" gives an empty stem.
  auto dot = p.name.rfind('.');
  p.stem = dot == std::string_view::npos ? p.name : p.name.substr(0, dot);
  p.extension = dot == std::string_view::npos ? std::string_view() : p.name.substr(dot + 1);
  return p;
}

std::pair<std::string, std::string> split_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string file_name_part(std::string_view name) {
  return std::string(split_path(name).name);
}

}  // namespace orvan::util
