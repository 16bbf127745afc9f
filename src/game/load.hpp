// The game context of a run: the KEY index, the string tables, the CD directories and
// the archives opened so far, and the resolution of a resource name to its bytes (search
// path with override first, then the KEY and its archives).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/biff.hpp"
#include "game/key.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"

namespace orvan::load {

struct game {
  key::key_index key;
  std::string game_dir;
  std::vector<std::string> cd_paths;
  std::unordered_map<std::string, biff::biff_archive> loaded_biffs;  // by biff_path
  // Archives that failed to load, by biff_path: the path tried and the failure's text. A
  // damaged archive is read once; its other resources fail as the first one did.
  std::unordered_map<std::string, std::pair<std::string, std::string>> failed_biffs;
  tlk::tlk_table dialog;
  // Every strref of `dialog` under its text; built on first use (text_index_of), since most
  // runs never look a text up.
  tlk::text_index dialog_index;
  bool dialog_indexed = false;
  std::optional<tlk::tlk_table> dialogf;
  std::string dialog_path;
  std::string dialogf_path;
  bool dialog_modified = false;
  bool dialogf_modified = false;
  bool has_subrace_ids = false;
};

// ---- settings filled by options and by the installer ----

std::vector<std::string> default_game_paths();
void set_game_paths(std::vector<std::string> paths);
const std::vector<std::string>& game_paths();
void add_game_path(const std::string& dir);    // in front
void add_search_path(const std::string& dir);  // at the end
const std::vector<std::string>& search_path();
void set_dialog_override(const std::string& path);
void set_dialogf_override(const std::string& path);
void add_allowed_missing(const std::string& file_name);
bool is_allowed_missing(std::string_view file_name);
// The whole list, upper-cased, and its replacement (the installer's ALLOW_MISSING).
const std::vector<std::string>& allowed_missing();
void set_allowed_missing(std::vector<std::string> file_names);
void set_quiet_next_miss(bool quiet);
void set_biff_name_offset(std::optional<std::int64_t> offset);
std::optional<std::int64_t> biff_name_offset();
// The game the BAF compiler and others read; absent until the driver sets it.
void set_current_game(game* g);
game* current_game();
// Back to the start-up state (for tests).
void reset_settings();

// ---- the context ----

game load_game();
game no_game();

struct resource {
  std::string bytes;
  std::string path;  // where the bytes came from, for messages
};
resource load_resource(game& g, bool use_search_path, std::string_view name, std::string_view ext);
// Whether a name read from the KEY may be used below a directory: no separator, no drive
// colon, and a base that is neither empty, "." nor "..".
bool is_plain_file_name(std::string_view name);

// The female string table when one is loaded, else nullptr.
const tlk::tlk_table* female_table(const game& g);
tlk::tlk_table* female_table(game& g);

// Records every strref of `dialog` in `dialog_index`.
void index_strings(game& g);
// The text index, built from the table as loaded when it is first asked for.
const tlk::text_index& text_index_of(game& g);
void set_string(game& g, std::int64_t strref, const tlk::tlk_entry& male,
                const tlk::tlk_entry& female);
// Appends the texts in list order (the strrefs were handed out from the table's length).
void add_strings(game& g, const std::vector<std::pair<tlk::literal_text, int>>& strings);
void search_resources(game& g, platform::out_file& out, const std::vector<std::string>& exts,
                      const std::vector<std::string>& patterns);

}  // namespace orvan::load
