// The game context of a run: the KEY index, the string tables, the CD directories and
// the archives opened so far, the settings that say where files are looked for, the IDS
// tables read so far, and the resolution of a resource name to its bytes (search path with
// override first, then the KEY and its archives).
//
//   load::game_settings gs;                 // filled by the options
//   gs.game_paths = load::default_game_paths();
//   load::add_search_path(gs, "mymod/ids");
//   load::game g = load::load_game(r, std::move(gs));   // or load::no_game(...); g.run == &r
//   load::resource r = load::load_resource(g, true, "AR0100", "BCS");
//   load::add_allowed_missing(g.settings, "X.ITM");  // the installer changes them later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/run.hpp"
#include "game/biff.hpp"
#include "game/key.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"

namespace orvan::ids {
struct ids_cache;  // the tables read so far (script/ids.hpp)
}

namespace orvan::load {

// Where files are looked for, set by options before the game is loaded and by the
// installer while it runs.
struct game_settings {
  std::vector<std::string> game_paths = {};       // candidate game directories, the first one wins
  std::vector<std::string> search_path = {};      // looked in before the KEY, in order
  std::vector<std::string> allowed_missing = {};  // upper-cased file names
  std::optional<std::string> dialog_override = {};
  std::optional<std::string> dialogf_override = {};
  std::optional<std::int64_t> biff_name_offset = {};  // --biff-name
};

// The entries of the string tables as they were before being changed in place (by
// SET_STRING or a forced string), recorded while a journal is open, so that the changes can
// be undone (those of an installer component that fails).
struct string_change {
  std::size_t strref = 0;
  tlk::tlk_entry male;
  std::optional<tlk::tlk_entry> female;  // when the female table had the entry
};
struct string_journal {
  std::vector<string_change> changes;  // oldest first
  bool dialog_modified = false;        // the tables' flags when the journal was opened
  bool dialogf_modified = false;
};

struct game {
  orvan::run* run = nullptr;  // the run the context belongs to: its output, timings, files
  game_settings settings;     // the search path ends with game_dir/override once loaded
  key::key_index key;
  std::string game_dir;
  std::vector<std::string> cd_paths;
  // The inflated copies of its compressed archives, removed at the end of the run (after
  // the archives, declared below, have closed their handles).
  biff::temp_copies inflated;
  std::unordered_map<std::string, biff::biff_archive> loaded_biffs;  // by biff_path
  // Archives that failed to load, by biff_path: the path tried and the failure's text. A
  // damaged archive is read once; its other resources fail as the first one did.
  std::unordered_map<std::string, std::pair<std::string, std::string>> failed_biffs;
  tlk::tlk_table dialog;
  // Every strref of `dialog` under its text; built on first use (text_index_of), since most
  // runs never look a text up.
  tlk::text_index dialog_index;
  bool dialog_indexed = false;
  // The entries of `dialog` changed during the run, in the order of their changes (the
  // index keeps the texts as loaded).
  std::vector<std::int64_t> changed_strings;
  std::optional<tlk::tlk_table> dialogf;
  std::string dialog_path;
  std::string dialogf_path;
  bool dialog_modified = false;
  bool dialogf_modified = false;
  std::optional<string_journal> journal;  // open while changes may have to be undone
  bool has_subrace_ids = false;
  // The IDS tables read so far, by name (kept by the IDS module).
  std::shared_ptr<ids::ids_cache> ids_tables;
};

// ---- settings ----

std::vector<std::string> default_game_paths();
void add_game_path(game_settings& s, const std::string& dir);    // in front
void add_search_path(game_settings& s, const std::string& dir);  // at the end
void add_allowed_missing(game_settings& s, const std::string& file_name);
bool is_allowed_missing(const game_settings& s, std::string_view file_name);

// ---- the context ----

game load_game(orvan::run& r, game_settings settings);
game no_game(orvan::run& r, game_settings settings);

// The CD directories that the INI files of the game directory name, most recently found
// first and each once; dir/CD1 .. dir/CD6 when the directory cannot be listed.
std::vector<std::string> find_cd_paths(orvan::run& r, const std::string& dir);

struct resource {
  std::string bytes;
  std::string path;  // where the bytes came from, for messages
};
// A resource that is nowhere to be found is reported before the failure, unless quiet (a
// lookup that is allowed to miss: nothing is printed, not even for an explicit path).
enum class on_miss { report, quiet };
resource load_resource(game& g, bool use_search_path, std::string_view name, std::string_view ext,
                       on_miss miss = on_miss::report);
// Whether load_resource would find the resource (an explicit path, the search path, the
// KEY), without reading it or printing anything.
bool resource_exists(game& g, std::string_view name, std::string_view ext);

// The names (upper-cased, without extension, each once) of the resources of one extension
// that the game holds: the files of the search path's directories, then the KEY's
// resources of that type in index order.
std::vector<std::string> resource_names_of_type(game& g, std::string_view ext);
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
// Records entry strref of both tables in the open journal, if any, before it is changed,
// and notes it among the changed entries.
void note_string_change(game& g, std::size_t strref);
// The entries of the male table whose text is `text` as the table stands now: those
// changed during the run, the most recently changed first, then the others that held it
// when loaded, the newest first; each once.
std::vector<std::int64_t> strrefs_with_text(game& g, std::string_view text);
// Opens a journal, or puts back every change the open one recorded (newest first) with the
// tables' modified flags, and closes it.
void open_string_journal(game& g);
void undo_string_changes(game& g);
// Appends the texts in list order (the strrefs were handed out from the table's length).
void add_strings(game& g, const std::vector<std::pair<tlk::literal_text, int>>& strings);
void search_resources(game& g, platform::out_file& out, const std::vector<std::string>& exts,
                      const std::vector<std::string>& patterns);

}  // namespace orvan::load
