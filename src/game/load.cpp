/*
 * Loads a game from its directory, finds and reads its resources, and looks up, changes and
 * appends the strings of its one or two string tables. A `game` value carries the shared state:
 * settings, key index, archives opened or failed so far, both tables, the text index and the
 * journal. `load_game` or `no_game` fills it first, and the other functions that take a `game`
 * work on it. A resource is sought at its own explicit path, or else in the search path and then
 * through the key index, whose archives are opened on first use and kept. Changes to existing
 * strings are noted before the table is written, so that searches by text and an undo still come
 * out right.
 */
#include "game/load.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/arch.hpp"
#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/regexp.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"
#include "common/xor.hpp"

namespace orvan::load {

using util::log_and_print;
using util::log_only;
using util::log_or_print;

// ---- settings ----

namespace {

// The directory part of an executable's path: the text before the last slash, backslash
// or colon, keeping the separator when it is a colon or follows one ("C:\x.exe" -> "C:\",
// "C:x.exe" -> "C:"), a lone backslash when it is the first character, "." without any.
std::string directory_part(const std::string& entry) {
  // The size of the directory part is also the index of the separator that ended it. For
  // "C:\x.exe" that is 2, and the character before it is a colon, so three characters are kept;
  // dropping the backslash would leave "C:", which means the drive's current directory and not its
  // root.
  util::path_parts parts = util::split_path(entry, "/\\:");
  if (!parts.has_directory) return ".";
  std::size_t p = parts.directory.size();
  if (entry[p] == ':' || (p > 0 && entry[p - 1] == ':')) return entry.substr(0, p + 1);
  if (p == 0) return "\\";
  return entry.substr(0, p);
}

}  // namespace

// The current directory comes first because `load_game` stops at the first path holding a
// chitin.key.
std::vector<std::string> default_game_paths() {
  std::vector<std::string> paths{"."};
  for (const auto& c : arch::game_dir_candidates())
    paths.push_back(c == "." ? c : directory_part(c));
  return paths;
}

// Inserting at the front makes the directory added last the first one tried.
void add_game_path(game_settings& s, const std::string& dir) {
  s.game_paths.insert(s.game_paths.begin(), dir);
}
// Appending keeps the order of the calls: where two directories hold the same file, the one added
// earlier wins.
void add_search_path(game_settings& s, const std::string& dir) {
  s.search_path.push_back(dir);
}

// Names are kept in upper case and `is_allowed_missing` raises its argument the same way, so
// letter case does not matter. The name must include the extension, since `load_resource` asks
// with "name.ext".
void add_allowed_missing(game_settings& s, const std::string& file_name) {
  s.allowed_missing.push_back(util::upper(file_name));
}

bool is_allowed_missing(const game_settings& s, std::string_view file_name) {
  std::string u = util::upper(file_name);
  const auto& a = s.allowed_missing;
  return std::find(a.begin(), a.end(), u) != a.end();
}

// ---- loading the game ----

// A CD line is "CD", one or more digits, anything up to an "=" on the same line, and then
// the rest of the line: every "CD" and digit that has an "=" after it on its line starts one,
// and all of them take the text after the line's last "=" (up to a carriage return or line
// feed). A line is thus looked at once, however many starts it holds.
std::vector<std::string> find_cd_paths(orvan::run& r, const std::string& dir) {
  // Pieces are returned as they stand in the ini files, with no check that the directories exist;
  // `archive_for` tests each one for the archive it wants.
  std::vector<std::string> cds;
  auto listed = r.files->list(dir, nullptr);
  // Without a listing no ini file can be looked for, so the names CD1 to CD6 below the directory
  // are offered instead.
  if (!listed) {
    for (int i = 1; i <= 6; ++i) cds.push_back(dir + "/CD" + std::to_string(i));
    return cds;
  }
  // The pieces in the order of their latest discovery: a piece found again moves to the
  // end, and the list is read backwards, so it is tried where its latest discovery puts it.
  std::vector<std::string> found;
  // Runs parallel to `found`: true marks a position that a later discovery has replaced. `at`
  // gives the latest position of each piece. Discovering A, B, A leaves `found` as A, B, A with
  // the first one marked, and the backward read then yields A, B.
  std::vector<bool> moved;
  std::unordered_map<std::string, std::size_t> at;
  auto discover = [&](std::string_view piece) {
    auto [it, inserted] = at.try_emplace(std::string(piece), found.size());
    if (inserted) {
      log_only(r, "Possible CD Path: [%.*s]\n", static_cast<int>(piece.size()), piece.data());
    } else {
      // A piece that is already last would only move onto itself, so the lists need not grow.
      if (it->second == found.size() - 1) return;
      moved[it->second] = true;
      it->second = found.size();
    }
    found.emplace_back(piece);
    moved.push_back(false);
  };
  // The entries in the order util::directory_entries gives them, from the one listing.
  for (auto it = listed->rbegin(); it != listed->rend(); ++it) {
    const std::string& entry = *it;
    if (util::upper(util::split_extension(entry).second) != "INI") continue;
    std::string text;
    try {
      text = util::load_file(r, dir + "/" + entry);
    } catch (const std::exception&) {
      break;  // the pieces found so far remain
    }
    std::string_view t = text;
    for (std::size_t line = 0; line < t.size();) {
      // A last line without a line feed ends at the end of the text, as `find` then gives npos and
      // the minimum picks the size.
      std::size_t end = std::min(t.find('\n', line), t.size());
      std::string_view l = t.substr(line, end - line);
      line = end + 1;
      std::size_t equals = l.rfind('=');
      if (equals == std::string_view::npos) continue;
      bool starts = false;
      // Requiring p + 2 to lie before the equals sign keeps the digit test inside the line and
      // ignores a "CD1" that occurs only in the value. In "CD1:=C:\A;D:\B" the sign is at 4 and
      // the digit at 2, so the line counts and gives C:\A and D:\B.
      for (std::size_t p = l.find("CD"); p != std::string_view::npos && p + 2 < equals;
           p = l.find("CD", p + 1))
        if (l[p + 2] >= '0' && l[p + 2] <= '9') {
          starts = true;
          break;
        }
      if (!starts) continue;
      std::string_view rest = l.substr(equals + 1);
      rest = rest.substr(0, std::min(rest.find('\r'), rest.size()));
      // Several starts on one line find the same pieces again, which changes nothing.
      for (std::size_t from = 0; from <= rest.size();) {
        std::size_t semicolon = std::min(rest.find(';', from), rest.size());
        // Doubled, leading or trailing semicolons give empty pieces, which are left out.
        if (semicolon > from) discover(rest.substr(from, semicolon - from));
        from = semicolon + 1;
      }
    }
  }
  // Reading backwards puts the latest discovery first, which makes it the first directory
  // `archive_for` tries.
  for (std::size_t i = found.size(); i-- > 0;)
    if (!moved[i]) cds.push_back(std::move(found[i]));
  return cds;
}

namespace {

// String tables have a size limit of their own, passed here in place of the one for ordinary
// files.
tlk::tlk_table load_table(orvan::run& r, const std::string& path) {
  std::string bytes = util::load_file(r, path, util::max_table_size);
  return tlk::load_tlk(r, path, std::move(bytes));
}

}  // namespace

// Raises a failure when the key file or the main string table is absent or empty; the female table
// and SUBRACE.IDS are optional.
game load_game(orvan::run& r, game_settings settings) {
  game g;
  g.run = &r;
  g.settings = std::move(settings);
  // A reference to the settings inside `g`, not a copy. `found` below points into its
  // `game_paths`, so that list must not change while the pointer is in use.
  const game_settings& s = g.settings;
  const std::string* found = nullptr;
  for (const auto& dir : s.game_paths)
    if (util::file_size(*g.run->files, dir + "/chitin.key") > 0) {
      found = &dir;
      break;
    }
  if (!found) {
    log_and_print(r, "\nERROR: Unable to find CHITIN.KEY in:\n");
    for (const auto& dir : s.game_paths) log_and_print(r, "\t%s\n", dir.c_str());
    throw failure("Unable to find CHITIN.KEY: run me in your main BGII directory");
  }
  g.game_dir = *found;
  std::string key_path = g.game_dir + "/chitin.key";
  g.key = key::load_key(r, key_path, util::load_file(r, key_path, util::max_table_size));

  // An override replaces the default path and is not a first try: if it names a missing or empty
  // file, the load fails even when the game directory has a dialog.tlk.
  std::string dialog = s.dialog_override.value_or(g.game_dir + "/dialog.tlk");
  if (util::file_size(*g.run->files, dialog) <= 0) {
    log_and_print(r, "\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n", dialog.c_str());
    log_and_print(r, "\nPlease run this program in your main BGII directory.\n");
    throw failure("Unable to find DIALOG.TLK");
  }
  g.dialog = load_table(r, dialog);
  g.dialog_path = dialog;

  g.cd_paths = find_cd_paths(r, g.game_dir);

  std::string dialogf = s.dialogf_override.value_or(g.game_dir + "/dialogf.tlk");
  if (util::file_size(*g.run->files, dialogf) > 0) {
    g.dialogf = load_table(r, dialogf);
    g.dialogf_path = dialogf;
  } else {
    g.dialogf_path = "(none)";
  }

  // The override directory goes last, so directories given earlier through `add_search_path` take
  // precedence over it.
  g.settings.search_path.push_back(g.game_dir + "/override");
  // Only the key index is asked, so a SUBRACE.IDS lying solely in the override directory does not
  // set the flag. A missing entry is an ordinary outcome here and is swallowed.
  try {
    key::find_resource(r, g.key, "SUBRACE", "IDS");
    g.has_subrace_ids = true;
  } catch (const not_found&) {
  }
  g.loaded_biffs.reserve(5);
  return g;
}

// Sets up a `game` without a key file or CD paths, and without adding an override directory to the
// search path. A string table is loaded only when the settings name one.
game no_game(orvan::run& r, game_settings settings) {
  game g;
  g.run = &r;
  g.settings = std::move(settings);
  const game_settings& s = g.settings;
  g.game_dir = " -- NO GAME -- ";
  g.loaded_biffs.reserve(1);
  if (s.dialog_override) {
    g.dialog = load_table(r, *s.dialog_override);
    g.dialog_path = *s.dialog_override;
  } else {
    g.dialog_path = " -- NO DIALOG.TLK -- ";
  }
  g.dialogf_path = " -- NO DIALOGF.TLK -- ";
  return g;
}

// ---- resources ----

namespace {

// A name that is a path of its own: absolute, with a drive letter, or starting with
// "./", "../" (either separator).
bool is_explicit_path(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  // The bounds test lets short names through: "." and ".." alone have no separator after the dots
  // and are not explicit paths.
  auto sep = [&](std::size_t i) { return i < name.size() && (name[i] == '/' || name[i] == '\\'); };
  if (name[0] == '.' && sep(1)) return true;
  if (name.size() >= 2 && name[0] == '.' && name[1] == '.' && sep(2)) return true;
  return false;
}

// Both maps are keyed by the stored archive path from the key index, not by the place on disk
// where the archive was found. The reference returned is to the entry in `loaded_biffs`.
biff::biff_archive& archive_for(game& g, const std::string& biff_path) {
  orvan::run& r = *g.run;
  auto it = g.loaded_biffs.find(biff_path);
  if (it != g.loaded_biffs.end()) return it->second;
  // Not read again (a compressed one would be inflated again for every resource in it):
  // the failure is reported and raised as when it happened.
  if (auto failed = g.failed_biffs.find(biff_path); failed != g.failed_biffs.end()) {
    const auto& [tried, text] = failed->second;
    biff::report_load_failure(r, tried, text);
    throw failure(text);
  }
  std::string path;
  for (const auto& cd : g.cd_paths) {
    std::string candidate = cd + "/" + biff_path;
    log_only(r, "BIFF may be in hard-drive CD-path [%s]\n", candidate.c_str());
    if (util::file_size(*g.run->files, candidate) > 0) {
      path = candidate;
      break;
    }
  }
  // The game directory is taken without looking, so that a missing archive fails inside
  // `load_biff` and is reported with this path.
  if (path.empty()) path = g.game_dir + "/" + biff_path;
  try {
    // The archive is loaded before anything is inserted, so a failed load leaves no entry that a
    // later call could mistake for an open archive.
    return g.loaded_biffs.emplace(biff_path, biff::load_biff(r, path, g.inflated)).first->second;
  } catch (const failure& e) {
    g.failed_biffs.emplace(biff_path, std::make_pair(path, std::string(e.what())));
    throw;
  }
}

}  // namespace

// Refuses separators and colons, so the name cannot point to another directory or drive, and also
// refuses names whose part before the extension is empty, "." or "..".
bool is_plain_file_name(std::string_view name) {
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  auto base = util::split_extension(name).first;
  return base != "." && base != ".." && !base.empty();
}

// Follows the lookup order of `load_resource` but opens no archive: true for an indexed resource
// means that the index lists it, and loading it can still fail.
bool resource_exists(game& g, std::string_view name, std::string_view ext) {
  const platform::file_system& fs = *g.run->files;
  std::string file = std::string(name) + "." + std::string(ext);
  if (is_explicit_path(name)) return fs.status(file, nullptr).has_value();
  for (const auto& dir : g.settings.search_path)
    if (util::file_size(fs, dir + "/" + file) > 0) return true;
  try {
    key::locate_resource(*g.run, g.key, name, ext);
    return true;
  } catch (const not_found&) {
    return false;
  }
}

// Names come out in upper case and once each, in the order first met: search path directories in
// turn, then the key index in table order.
std::vector<std::string> resource_names_of_type(game& g, std::string_view ext) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string name) {
    if (seen.insert(name).second) names.push_back(std::move(name));
  };
  const std::string wanted = util::upper(ext);
  for (const auto& dir : g.settings.search_path)
    for (const std::string& entry : util::directory_entries(*g.run->files, dir)) {
      auto [base, extension] = util::split_extension(entry);
      if (!base.empty() && util::upper(extension) == wanted) add(util::upper(base));
    }
  // An extension without a type number cannot occur in the key index, so for it only the files in
  // the search path count.
  if (std::optional<int> type = key::find_type(wanted))
    for (const key::resource_entry& r : g.key.resources)
      if (r.type == *type) add(util::upper(r.name));
  return names;
}

resource load_resource(game& g, bool use_search_path, std::string_view name, std::string_view ext,
                       on_miss miss) {
  orvan::run& r = *g.run;
  const game_settings& s = g.settings;
  std::string file = std::string(name) + "." + std::string(ext);
  // String tables are read up to their format's limit, wherever they lie.
  std::int64_t largest = util::upper(ext) == "TLK" ? util::max_table_size : util::max_file_size;
  resource res;
  bool found = false;
  if (is_explicit_path(name)) {
    // A lookup that may miss asks quietly first.
    if (miss == on_miss::quiet && !r.files->status(file, nullptr))
      throw failure("resource " + file + " not found");
    // For an explicit path this is the only place tried: once the file is read, `found` keeps the
    // search path and the key index from being consulted.
    res.bytes = util::load_file(r, file, largest);
    res.path = file;
    found = true;
  }
  if (!found && use_search_path) {
    for (const auto& dir : s.search_path) {
      std::string candidate = dir + "/" + file;
      // An empty file does not hide the resource of the same name further down the search path or
      // in an archive.
      if (util::file_size(*g.run->files, candidate) > 0) {
        res.bytes = util::load_file(r, candidate, largest);
        res.path = candidate;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    key::location loc;
    // Only the index lookup is inside the try. A listed resource whose archive cannot be loaded
    // therefore still raises, even when its name is allowed to be missing.
    try {
      loc = key::locate_resource(r, g.key, name, ext);
    } catch (const not_found&) {
      // This comes before the report and the failure, so the caller gets empty bytes and a marker
      // as the path, with no exception.
      if (is_allowed_missing(s, file)) {
        res.path = "(resource not found)";
        return res;
      }
      if (miss == on_miss::report) {
        log_and_print(r, "\nERROR locating resource:\n");
        if (use_search_path)
          for (const auto& dir : s.search_path)
            log_and_print(r, "Cannot read [%s]\n", (dir + "/" + file).c_str());
        log_and_print(r, "Resource [%.*s] [%.*s] not found in KEY file:\n\t[%s]\n",
                      static_cast<int>(name.size()), name.data(), static_cast<int>(ext.size()),
                      ext.data(), (g.game_dir + "/chitin.key").c_str());
      }
      throw failure("resource " + file + " not found");
    }
    biff::biff_archive& archive = archive_for(g, loc.biff_path);
    // Tilesets are counted from 1 in the locator but from 0 by `extract_tileset`, so index 1
    // becomes 0. File indexes already start at 0.
    res.bytes = ext == "TIS" ? biff::extract_tileset(r, archive, loc.tileset_index - 1)
                             : biff::extract_file(r, archive, loc.file_index);
    res.path = g.game_dir + "/" + loc.biff_path;
  }
  // Applies wherever the bytes came from, loose file or archive, so callers get these tables as
  // plain text.
  if ((ext == "IDS" || ext == "2DA") && xor_cipher::is_enciphered(res.bytes))
    res.bytes = xor_cipher::decipher(res.bytes);
  return res;
}

// ---- strings ----

const tlk::tlk_table* female_table(const game& g) {
  // The pointer leads into `g` itself and is null without a female table, so callers must test it
  // and not keep it longer than the table.
  return g.dialogf ? &*g.dialogf : nullptr;
}
tlk::tlk_table* female_table(game& g) {
  return g.dialogf ? &*g.dialogf : nullptr;
}

void index_strings(game& g) {
  // Clearing first keeps a second indexing from recording each entry twice.
  tlk::clear(g.dialog_index);
  for (std::size_t i = 0; i < g.dialog.size(); ++i)
    tlk::record(g.dialog_index, g.dialog[i].text, static_cast<int>(i));
  g.dialog_indexed = true;
}

// The index is built on first use, so runs that never search by text do not pay for it.
const tlk::text_index& text_index_of(game& g) {
  if (!g.dialog_indexed) index_strings(g);
  return g.dialog_index;
}

void set_string(game& g, std::int64_t strref, const tlk::tlk_entry& male,
                const tlk::tlk_entry& female) {
  orvan::run& r = *g.run;
  // Only existing entries can be set: with 10 entries, 9 is the last one accepted. Appending is
  // left to `add_strings`.
  if (strref < 0 || strref >= static_cast<std::int64_t>(g.dialog.size())) {
    log_and_print(r, "SET_STRING %lld out of range 0 -- %zu\n", static_cast<long long>(strref),
                  g.dialog.size());
    throw failure("SET_STRING out of range");
  }
  text_index_of(g);  // the index keeps the text the entry had when it was loaded
  // Has to precede the assignments, because it copies the old entries into the journal.
  note_string_change(g, static_cast<std::size_t>(strref));
  g.dialog[static_cast<std::size_t>(strref)] = male;
  g.dialog_modified = true;
  // The female table may be absent or shorter than the main one; the female form is then dropped
  // and only the main entry changes.
  if (g.dialogf && strref < static_cast<std::int64_t>(g.dialogf->size())) {
    (*g.dialogf)[static_cast<std::size_t>(strref)] = female;
    g.dialogf_modified = true;
  }
}

// To be called before an entry is overwritten. The number is listed even without a journal,
// because the text index is not updated and `strrefs_with_text` relies on this list to find the
// new text.
void note_string_change(game& g, std::size_t strref) {
  if (strref >= g.dialog.size()) return;
  g.changed_strings.push_back(static_cast<std::int64_t>(strref));
  if (!g.journal) return;
  string_change c{strref, g.dialog[strref], std::nullopt};
  if (g.dialogf && strref < g.dialogf->size()) c.female = (*g.dialogf)[strref];
  g.journal->changes.push_back(std::move(c));
}

std::vector<std::int64_t> strrefs_with_text(game& g, std::string_view text) {
  std::vector<std::int64_t> found;
  std::unordered_set<std::int64_t> seen;
  // Compares with the present text of the entry, since both sources below can name entries that no
  // longer hold it.
  auto holds = [&](std::int64_t s) {
    return s >= 0 && static_cast<std::size_t>(s) < g.dialog.size() &&
           g.dialog[static_cast<std::size_t>(s)].text == text;
  };
  // Changed entries come first, latest change first. If entry 5 was loaded as "A" and set to "B",
  // the index still has it under "A": this loop finds it for "B", and for "A" it is marked as seen
  // and fails the comparison.
  for (auto it = g.changed_strings.rbegin(); it != g.changed_strings.rend(); ++it)
    if (seen.insert(*it).second && holds(*it)) found.push_back(*it);
  tlk::for_each_candidate(text_index_of(g), text, [&](int s) {
    if (!seen.count(s) && holds(s)) found.push_back(s);
    return false;
  });
  return found;
}

// Journals do not nest: opening one discards the changes held by an earlier one, which can then no
// longer be undone.
void open_string_journal(game& g) {
  g.journal = string_journal{{}, g.dialog_modified, g.dialogf_modified};
}

void undo_string_changes(game& g) {
  if (!g.journal) return;
  // Taking the journal out of `g` also ends journaling, so later changes are not recorded until
  // another one is opened.
  string_journal j = std::move(*g.journal);
  g.journal.reset();
  // Going backwards makes the oldest saved text win. A string changed from "a" to "b" to "c" has
  // "a" and "b" saved; it gets "b" and then "a". The numbers stay in `changed_strings`, which does
  // no harm as searches compare the present text.
  for (auto it = j.changes.rbegin(); it != j.changes.rend(); ++it) {
    if (it->strref < g.dialog.size()) g.dialog[it->strref] = std::move(it->male);
    if (it->female && g.dialogf && it->strref < g.dialogf->size())
      (*g.dialogf)[it->strref] = std::move(*it->female);
  }
  // The flags return to their state when the journal was opened, so a table already modified by
  // then still counts as modified.
  g.dialog_modified = j.dialog_modified;
  g.dialogf_modified = j.dialogf_modified;
}

// Each string lands at the next free position and the number paired with it is not consulted, so
// the list must be in the order of its numbers, starting at the current size of the table.
void add_strings(game& g, const std::vector<std::pair<tlk::literal_text, int>>& strings) {
  orvan::run& r = *g.run;
  stats::time(r, "add strings to TLK", [&] {
    std::size_t characters = 0;
    std::vector<tlk::tlk_entry> females;
    g.dialog.reserve(g.dialog.size() + strings.size());
    for (const auto& [text, strref] : strings) {
      auto [male, female] = tlk::tlk_entries_of(text);
      characters += male.text.size();
      g.dialog.push_back(std::move(male));
      // Recording the appended entries gives the index a full re-indexing would; an index
      // not built yet will see them when it is.
      if (g.dialog_indexed)
        tlk::record(g.dialog_index, g.dialog.back().text, static_cast<int>(g.dialog.size() - 1));
      // Held back until the main table is complete, because the female table may first need
      // filling up.
      if (g.dialogf) females.push_back(std::move(female));
    }
    log_or_print(r, "%zu characters added to DIALOG.TLK\n", characters);
    if (g.dialogf) {
      // A female table shorter than the main one gets the main entries it lacks first, so
      // the new female forms land at the numbers their strings were given.
      std::size_t base = g.dialog.size() - strings.size();
      // With 100 main entries, 90 female ones and 2 new strings, `base` is 100: entries 90 to 99
      // are copied from the main table and the new forms land at 100 and 101.
      for (std::size_t i = g.dialogf->size(); i < base; ++i) g.dialogf->push_back(g.dialog[i]);
      for (auto& f : females) g.dialogf->push_back(std::move(f));
      g.dialogf_modified = true;
    }
    g.dialog_modified = true;
  });
}

// Goes through the entries of the key index only, but loads each with the search path on, so a
// replacement file there is what gets searched. The archive printed is still the one the index
// names.
void search_resources(game& g, platform::out_file& out, const std::vector<std::string>& exts,
                      const std::vector<std::string>& patterns) {
  orvan::run& r = *g.run;
  std::unordered_set<int> types;
  for (const auto& e : exts) {
    try {
      types.insert(key::type_of_ext(r, e));
    } catch (const not_found&) {
      throw failure("unknown resource extension [" + util::upper(e) + "]");
    }
  }
  std::vector<regexp::regex> regexes;
  // Extensions and patterns are all dealt with before the first resource is loaded, so a bad one
  // raises before any match is written.
  for (const auto& p : patterns) regexes.push_back(regexp::compile(p, true));
  auto offset = g.settings.biff_name_offset;
  regexp::budget b;  // one for the search of every resource
  for (const auto& entry : g.key.resources) {
    if (!types.count(entry.type)) continue;
    try {
      std::string ext = key::ext_of_type(entry.type);
      resource res = load_resource(g, true, entry.name, ext);
      bool hit = std::any_of(regexes.begin(), regexes.end(), [&](const regexp::regex& re) {
        return regexp::contains(re, res.bytes, b);
      });
      if (!hit) continue;
      // The index comes from the file's locator and may exceed the archive list; "?" then stands
      // in for the name.
      std::string biff =
          entry.biff_index >= 0 && static_cast<std::size_t>(entry.biff_index) < g.key.biffs.size()
              ? g.key.biffs[static_cast<std::size_t>(entry.biff_index)].file_name
              : std::string("?");
      if (offset) {
        std::int64_t strref = util::read_int(res.bytes, static_cast<std::size_t>(*offset));
        // An entry's text as stored; out of range, the display form names the strref.
        std::string text = strref >= 0 && strref < static_cast<std::int64_t>(g.dialog.size())
                               ? g.dialog[static_cast<std::size_t>(strref)].text.str()
                               : tlk::display_string(g.dialog, strref);
        platform::write(out, util::format("%8s.%3s in [%s] matches [%s]\n", entry.name.c_str(),
                                          ext.c_str(), biff.c_str(), text.c_str()));
      } else {
        platform::write(out, util::format("%8s.%3s in [%s] matches\n", entry.name.c_str(),
                                          ext.c_str(), biff.c_str()));
      }
      // Flushing after each match lets results appear while a long search is still running.
      platform::flush(out);
    } catch (const std::exception&) {
      // A resource that cannot be loaded or searched is skipped.
    }
  }
}

}  // namespace orvan::load
