// Automatic installer text for areas, creatures, items and spells: for every such file of
// a directory, a COPY of the file into override/ and a SAY patch re-creating each string it
// refers to above a minimum strref, written to the text-output channel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/load.hpp"
#include "platform/platform.hpp"

namespace orvan::aids {

// The number of entries of the string table Shadows of Amn ships with: strrefs above it
// are treated as the author's own.
inline constexpr std::int64_t default_automate_min = 62169;

// Writes the installer text for the files of each directory in list order (the driver
// passes the --automate arguments newest first). A regular file instead of a directory is
// ignored; a directory that cannot be examined or read fails.
void automate(const load::game& g, const std::vector<std::string>& directories, std::int64_t min,
              platform::out_file& out);

// The text for the files of one directory, in the order the system lists them; files of
// size 0 and sub-directories are skipped.
void automate_directory(const load::game& g, const std::string& dir, std::int64_t min,
                        platform::out_file& out);

// The text for one file: the COPY line and its SAY lines for ARE, CRE, ITM and SPL files
// (by the upper-cased extension of `entry`), with `path` naming the file. Failures of the
// file's handler are reported as "Error automating [path] : reason" and leave the text
// written so far; other extensions only report "Not automating [path]".
void automate_file(const load::game& g, const std::string& path, std::string_view entry,
                   std::int64_t min, platform::out_file& out);

// The SAY lines of one file's contents, by its upper-cased extension (ARE, CRE, ITM or
// SPL): for an area of another version the "files not supported" comment. A failure
// propagates, leaving the lines written before it.
void automate_contents(const load::game& g, std::string_view ext, std::string_view contents,
                       std::int64_t min, platform::out_file& out);

}  // namespace orvan::aids
