// The program as players on Windows run it: paths with a drive letter and backslashes, the
// game directory from the registry, a target that another program holds open, and names
// outside ASCII (on every system).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "driver/support.hpp"
#include "game/sample_support.hpp"
#include "platform/file_system.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan::driver_test {
namespace {

using strings = std::vector<std::string>;

// The path with backslashes alone, as Windows programs write it.
std::string backslashed(std::string p) {
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// A path of the program's (UTF-8 here) for the standard library, and back.
std::filesystem::path fs_path(const std::string& p) {
  return std::filesystem::path(std::u8string(p.begin(), p.end()));
}
std::string text_of(const std::filesystem::path& p) {
  std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

// The files under a directory with their bytes, by their paths below it.
std::map<std::string, std::string> files_under(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(fs_path(dir))) {
    if (!e.is_regular_file()) continue;
    std::string rel = text_of(std::filesystem::relative(e.path(), fs_path(dir)));
    files[rel] = sample::read_file(dir + "/" + rel);
  }
  return files;
}

TEST(WindowsProgram, DriveLettersBackslashesAndLetterCase) {
  if (!platform::windows) GTEST_SKIP() << "drive letters and backslashes make Windows paths";
  temp_dir dir;
  sample::game_desc g = sample::bundled_game();
  sample::write_game(g, dir / "Game Dir");
  auto item = std::find_if(g.resources.begin(), g.resources.end(), [](const sample::resource& r) {
    return util::upper(r.ext) == "ITM" && std::holds_alternative<sample::in_archive>(r.where);
  });
  ASSERT_NE(item, g.resources.end());
  sample::write_file(dir / "Game Dir/override/Mixed.Itm", item->bytes);
  platform::make_directory(dir / "out");
  std::string game = backslashed(dir / "Game Dir");
  ASSERT_EQ(game.substr(1, 2), ":\\");  // a drive letter
  run_result r =
      run_program(dir, {{"--game", game, "--out", backslashed(dir / "out"), "--biff-get",
                         item->name + ".ITM", "--list-eff", game + "\\OVERRIDE\\MIXED.ITM",
                         "--textout", backslashed(dir / "listing.txt")},
                        ""});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  // The extracted resource, byte for byte.
  auto out = files_under(dir / "out");
  ASSERT_EQ(out.size(), 1u) << r.out;
  EXPECT_EQ(util::upper(out.begin()->first), util::upper(item->name) + ".ITM");
  EXPECT_TRUE(out.begin()->second == item->bytes);
  // The item in override, found under another letter case, listed on the text channel.
  EXPECT_EQ(read_text_output(dir / "listing.txt").rfind("[" + game + "\\OVERRIDE\\MIXED.ITM]", 0),
            0u);
}

// The four App Paths keys of the games' programs, in order, and the fixed path last.
TEST(WindowsProgram, TheGameDirectoryFromTheRegistry) {
  if (!platform::windows) GTEST_SKIP() << "the registry is Windows's";
  temp_dir dir;
  const std::string key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  auto set_key = [&](const std::string& exe, const std::string& value) {
    return platform::run_shell("reg add \"" + key + exe + "\" /ve /d \"" + value + "\" /f >NUL");
  };
  auto delete_key = [&](const std::string& exe) {
    platform::run_shell("reg delete \"" + key + exe + "\" /f >NUL 2>NUL");
  };
  for (const char* exe : {"BG2Main.Exe", "BGMain.Exe", "IDMain.Exe", "Torment.Exe"})
    delete_key(exe);
  for (const char* name : {"first", "second"}) {
    sample::game_desc g;
    g.dialog = {sample::text(std::string("the ") + name + " game")};
    sample::write_game(g, dir / name);
  }
  temp_dir elsewhere;
  struct row {
    std::vector<std::pair<const char*, const char*>> keys;  // program, its game directory
    std::string shown;
  };
  const std::vector<row> rows = {
      {{{"Torment.Exe", "second"}}, "the second game"},
      {{{"IDMain.Exe", "first"}, {"Torment.Exe", "second"}}, "the first game"},
      {{{"BGMain.Exe", "second"}, {"IDMain.Exe", "first"}}, "the second game"},
      {{{"BG2Main.Exe", "first"}, {"BGMain.Exe", "second"}}, "the first game"},
  };
  for (const row& c : rows) {
    for (const auto& [exe, name] : c.keys)
      ASSERT_EQ(set_key(exe, backslashed(dir / name) + "\\" + exe), 0) << exe;
    run_result r = run_program(elsewhere, {{"--string", "0"}, ""});
    EXPECT_NE(r.out.find("String #0 is ~" + c.shown + "~"), std::string::npos)
        << c.keys.front().first << "\n"
        << r.out;
    for (const auto& [exe, name] : c.keys) delete_key(exe);
  }
  // Without a key the fixed path is the last candidate.
  run_result r = run_program(elsewhere, {{"--string", "0"}, ""});
  EXPECT_NE(r.out.find("\tC:\\Program Files\\Black Isle\\BGII - SoA\n"), std::string::npos)
      << r.out;
}

// Windows refuses to replace a file that another program holds open: the write fails with a
// message naming the file, and the old file stays as it was, with nothing left beside it.
TEST(WindowsProgram, ATargetHeldOpenIsLeftIntact) {
  if (!platform::windows) GTEST_SKIP() << "POSIX systems replace a file that is held open";
  temp_dir dir;
  std::string target = dir / "DIALOG.TLK";
  sample::write_file(target, "the old table");
  std::FILE* held = std::fopen(target.c_str(), "rb");
  ASSERT_NE(held, nullptr);
  std::string message;
  try {
    util::write_file_atomically(platform::disk(), target, "a new table");
  } catch (const failure& e) {
    message = e.what();
  }
  std::fclose(held);
  EXPECT_NE(message.find("[" + target + "]"), std::string::npos) << message;
  EXPECT_NE(message.find("in use by another program"), std::string::npos) << message;
  EXPECT_EQ(sample::read_file(target), "the old table");
  EXPECT_EQ(files_under(dir.path).size(), 1u);
}

// A game directory and a mod's file named with letters outside ASCII: found, written, backed
// up and restored.
TEST(WindowsProgram, NamesOutsideAscii) {
  temp_dir dir;
  std::string game = dir / "Jeu \xC3\xA9t\xC3\xA9";  // "Jeu été" in UTF-8
  sample::game_desc g;
  g.dialog = {sample::text("zero")};
  g.dialog_name = "dialog.tlk";
  sample::write_game(g, game);
  std::string item = "ITM V1  " + std::string(0x72, '\0');
  sample::write_file(game + "/override/caf\xC3\xA9.itm", "the game's own");
  sample::write_file(game +
                         "/mymod/\xC3\xA9p\xC3\xA9"
                         "e.itm",
                     item);
  sample::make_directories(game + "/mymod/backup");
  sample::write_file(game + "/mymod.tp2",
                     "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
                     "BEGIN ~Blades~\n"
                     "  COPY ~mymod/\xC3\xA9p\xC3\xA9"
                     "e.itm~ ~override/\xC3\xA9p\xC3\xA9"
                     "e.itm~\n"
                     "  COPY ~mymod/\xC3\xA9p\xC3\xA9"
                     "e.itm~ ~override/caf\xC3\xA9.itm~\n");
  auto before = files_under(game);
  temp_dir cwd;
  run_result r = run_program(cwd, {{"--game", game, "--string", "0"}, ""});
  EXPECT_NE(r.out.find("String #0 is ~zero~"), std::string::npos) << r.out;
  // Installed and uninstalled in the game directory.
  platform::process_request p{ORVAN_BINARY, {"mymod.tp2", "--yes"}, game,          {},
                              "",           game + "/.out",         game + "/.err"};
  ASSERT_EQ(platform::run_process(p), 0);
  std::string out = platform::text_mode_read(sample::read_file(game + "/.out"));
  EXPECT_NE(out.find("SUCCESSFULLY INSTALLED [Blades]"), std::string::npos) << out;
  EXPECT_EQ(sample::read_file(game + "/override/\xC3\xA9p\xC3\xA9"
                                     "e.itm"),
            item);
  EXPECT_EQ(sample::read_file(game + "/override/caf\xC3\xA9.itm"), item);
  EXPECT_EQ(sample::read_file(game + "/mymod/backup/0/caf\xC3\xA9.itm"), "the game's own");
  p.args = {"mymod.tp2", "--uninstall"};
  ASSERT_EQ(platform::run_process(p), 0);
  out = platform::text_mode_read(sample::read_file(game + "/.out"));
  EXPECT_NE(out.find("SUCCESSFULLY REMOVED [Blades]"), std::string::npos) << out;
  auto after = files_under(game);
  for (const auto& [path, bytes] : before) EXPECT_TRUE(after[path] == bytes) << path;
  for (const auto& [path, bytes] : after)
    EXPECT_TRUE(before.count(path) || path.rfind("mymod/backup", 0) == 0 || path == "Orvan.log" ||
                path[0] == '.')
        << path;
}

}  // namespace
}  // namespace orvan::driver_test
