// Paths as the program meets them (either slash, a drive's colon where the caller says so),
// split into their parts by one rule.
//
//   util::path_parts p = util::split_path("mymod/dlg/Guard.d");
//   // p.directory "mymod/dlg", p.name "Guard.d", p.stem "Guard", p.extension "d"
//   std::string base = std::string(util::split_path(program, "/\\:").stem);
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvan::util {

struct path_parts {
  bool has_directory = false;  // a separator occurs
  std::string_view directory;  // before the last separator ("" when none)
  std::string_view name;       // after it
  std::string_view stem;       // the name up to its last "." (the whole name without one)
  std::string_view extension;  // after that "." ("" without one)
};

// The parts of a path; the last of `separators` ends the directory. The views point into
// `path`.
path_parts split_path(std::string_view path, std::string_view separators = "/\\");

// (base, extension) split at the last "." of the whole name, also when it lies in a
// directory part ("dir.x/file" gives "dir" and "x/file").
std::pair<std::string, std::string> split_extension(std::string_view name);
// The name after the last "/" or "\".
std::string file_name_part(std::string_view name);
// Whether a path, taken relative to a directory, names something outside it: an absolute
// path (from the root, a drive or a share) or one whose ".." parts climb above its start
// ("override/../x" stays inside, "override/../../x" does not). Either slash separates.
bool leaves_directory(std::string_view path);

}  // namespace orvan::util
