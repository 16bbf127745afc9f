/*
 * Splits paths purely as text, without asking the file system whether anything exists. split_path
 * does the main work and file_name_part builds on it, while leaves_directory walks the parts on
 * its own.
 */
#include "common/paths.hpp"

#include <algorithm>

namespace orvan::util {

path_parts split_path(std::string_view path, std::string_view separators) {
  path_parts p;
  auto sep = path.find_last_of(separators);
  if (sep != std::string_view::npos) {
    p.has_directory = true;
    p.directory = path.substr(0, sep);
    p.name = path.substr(sep + 1);
  } else {
    p.name = path;
  }
  // Only the name is searched, so a dot in a directory is ignored; ".x" gives an empty stem and
  // extension "x".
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

bool leaves_directory(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  if (path.size() >= 2 && path[1] == ':') return true;
  int depth = 0;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // Falling below the start once is enough: "../mymod/x" leaves at its first part, whatever
      // follows.
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace orvan::util
