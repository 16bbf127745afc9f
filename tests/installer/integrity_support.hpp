// The game directory of the installer's integrity tests: a game in `game` inside a
// temporary directory (so that there is an outside beside it), with two items and a table in
// override and the mod's files, run with the built program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/support.hpp"
#include "game/sample_support.hpp"
#include "platform/platform.hpp"

namespace orvan::installer_test {

using driver_test::count;
using driver_test::read_text;
using driver_test::run_options;
using driver_test::run_result;

inline const std::string log_header =
    "// Log of Currently Installed Orvan Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number\n";

// A game in `game` inside a temporary directory (so that there is an outside beside it),
// with two items and a table in override and the mod's files.
struct game_dir {
  sample::temp_dir top;
  std::string dir = top / "game";

  explicit game_dir(std::vector<sample::resource> more = {}) {
    sample::game_desc g;
    g.dialog = {sample::text("zero"), sample::text("one")};
    g.resources = {{"ORIG", "ITM", "the game's item", sample::in_override{}},
                   {"ORIG2", "ITM", "the game's other item", sample::in_override{}}};
    for (auto& r : more) g.resources.push_back(std::move(r));
    sample::write_game(g, dir);
    sample::make_directories(dir + "/mymod/backup");
    file("mymod/a.itm", "A's item, long enough for a name");
    file("mymod/b.itm", "B's item");
  }
  void file(const std::string& path, const std::string& bytes) const {
    sample::write_file(dir + "/" + path, bytes);
  }
  std::string read(const std::string& path) const { return read_text(dir + "/" + path); }
  // A file the program writes in text mode (the logs).
  std::string text(const std::string& path) const {
    return driver_test::read_text_output(dir + "/" + path);
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(dir + "/" + path); }
  run_result run(const std::vector<std::string>& args, const std::string& input = "") const {
    platform::process_request p;
    p.program = ORVAN_BINARY;
    p.args = args;
    p.directory = dir;
    p.environment.emplace_back("TERM", "xterm");
    sample::write_file(dir + "/.stdin", input);
    p.input = dir + "/.stdin";
    p.output = dir + "/.stdout";
    p.errors = dir + "/.stderr";
    run_result r;
    r.exit_code = platform::run_process(p);
    r.out = platform::text_mode_read(read_text(dir + "/.stdout"));
    r.err = platform::text_mode_read(read_text(dir + "/.stderr"));
    return r;
  }
  // The game's files: not the mod's, the installer's own (Orvan.*) or the captured streams.
  std::map<std::string, std::string> game_files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::string rel = std::filesystem::relative(e.path(), dir).generic_string();
      if (rel.rfind("mymod", 0) == 0 || rel.rfind("Orvan.", 0) == 0 || rel.rfind(".std", 0) == 0)
        continue;
      files[rel] = sample::read_file(e.path().string());
    }
    return files;
  }
};

inline const char* const two_components =
    "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
    "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/ORIG.ITM~ ~mymod/a.itm~ ~override/NEW.ITM~\n"
    "BEGIN ~B~ COPY ~mymod/b.itm~ ~override/ORIG2.ITM~\n";

}  // namespace orvan::installer_test
