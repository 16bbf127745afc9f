// Queries of the loaded game from the command line: strings shown and searched, archives
// and resources listed, resources searched and extracted, string tables merged and written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "game/load.hpp"
#include "platform/platform.hpp"

namespace orvan::driver {

// --string: each number, in the order given, on the console.
void show_strings(load::game& g, const std::vector<std::int64_t>& numbers);
// --strfind: entries whose text matches any pattern (case-insensitive), on the console.
void find_strings(load::game& g, const std::vector<std::string>& patterns);
// --biff: the resources of the named archives (names upper-cased, in their stored form).
void list_biff_contents(load::game& g, platform::out_file& out,
                        const std::vector<std::string>& names);
// --biff-type with --biff-str: warns unless both lists are given.
void search_biff_resources(load::game& g, platform::out_file& out,
                           const std::vector<std::string>& types,
                           const std::vector<std::string>& texts);
// --biff-get: every KEY resource whose NAME.EXT matches a pattern at its start is written
// to the output directory; a pattern matching nothing is read as a file name.
void extract_resources(load::game& g, const std::vector<std::string>& patterns,
                       const std::string& out_dir);
// Copies the entries of each merge file over the loaded DIALOG.TLK.
void merge_tlk_files(load::game& g, const std::vector<std::string>& files);
// Writes the changed string tables to the named outputs.
void write_tlk_outputs(load::game& g, const std::optional<std::string>& tlk_out,
                       const std::optional<std::string>& ftlk_out);

}  // namespace orvan::driver
