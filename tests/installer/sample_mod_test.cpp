// The bundled sample mod on the bundled sample game, as the demo runs it: every component
// installed with --yes, the first one uninstalled (the later ones removed and installed
// again), then the whole mod, after which every game file is the untouched game's again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/text.hpp"
#include "driver/support.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan::tp_test {
namespace {

using driver_test::count;
using driver_test::run_result;

struct sample_mod_game {
  sample::temp_dir dir;
  std::map<std::string, std::string> untouched;
  sample_mod_game() {
    sample::write_game(sample::bundled_game(), dir.path);
    untouched = game_files();
    sample::copy_sample_mod(dir.path);
  }
  run_result run(const std::vector<std::string>& args, const std::string& input) const {
    driver_test::run_options o;
    o.args = args;
    o.input = input;
    return driver_test::run_program(dir, o);
  }
  std::string read(const std::string& path) const { return driver_test::read_text(dir / path); }
  // A file the program writes in text mode (the logs, D, TRA and BAF files).
  std::string text(const std::string& path) const {
    return driver_test::read_text_output(dir / path);
  }
  // The game's files: not the mod's, its backups, the install log or the captured streams.
  std::map<std::string, std::string> game_files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
      std::string rel = std::filesystem::relative(e.path(), dir.path).generic_string();
      if (!e.is_regular_file() || rel.rfind("roadwarden", 0) == 0 || rel == "Orvan.log" ||
          e.path().filename().string()[0] == '.')
        continue;
      files[rel] = sample::read_file(e.path().string());
    }
    return files;
  }
};

TEST(SampleMod, InstallsUninstallsTheFirstComponentAndRestoresTheGame) {
  sample_mod_game g;
  const std::vector<std::string> args = {"roadwarden.tp2", "--tlkout", "DIALOG.TLK"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = args;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };

  // Unattended, as a mod manager runs it: no input at all.
  run_result r = g.run(with({"--language", "0", "--yes"}), "");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(count(r.out, "Choose your language"), 0u) << r.out;
  EXPECT_EQ(count(r.out, "SUCCESSFULLY INSTALLED ["), 6u) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  // What each component did, in the game's files.
  std::string tlk = g.read("DIALOG.TLK");
  for (const char* text : {"Warden's Blade", "Halt, traveller.", "The road is closed!",
                           "Road Warden", "The wardens never pay us."})
    EXPECT_NE(tlk.find(text), std::string::npos) << text;
  EXPECT_NE(g.read("override/KITLIST.2DA").find("RWWARDEN"), std::string::npos);
  EXPECT_NE(g.read("override/SONGLIST.2DA").find("RoadSong rwroad.mus"), std::string::npos);
  EXPECT_NE(g.read("music/rwroad.mus"), "");
  EXPECT_NE(g.read("override/RWWARDEN.DLG"), "");
  EXPECT_NE(g.read("override/rwwarden.bcs"), "");
  EXPECT_NE(g.read("override/rwblade2.itm"), "");  // the blade was there for the merchant
  std::string installed_guard = g.read("override/SAMGUARD.DLG");
  EXPECT_NE(installed_guard, "");

  // The first component out: the other five are removed and installed again, and the
  // merchant's copy of the blade is gone with the blade.
  std::string answers = "0\nA\nU\nN\nN\nN\nN\nN\n";
  r = g.run(args, answers);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("SUCCESSFULLY REMOVED [The warden's blade]"), std::string::npos) << r.out;
  for (int c = 1; c <= 5; ++c)
    EXPECT_NE(r.out.find(util::format("Re-Installing [roadwarden.tp2] component %d\n", c)),
              std::string::npos)
        << c;
  EXPECT_NE(r.out.find("The warden's blade is not installed"), std::string::npos);
  // The blade's absence is tested for: it is no error.
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  // The TP2 file is read once, however many of its components are removed and put back.
  EXPECT_EQ(count(r.out, "[roadwarden.tp2] parsed"), 1u) << r.out;
  EXPECT_EQ(g.text("Orvan.log"),
            "// Log of Currently Installed Orvan Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "// Recently Uninstalled: ~roadwarden.tp2~ #0 #0\n"
            "~roadwarden.tp2~ #0 #1\n~roadwarden.tp2~ #0 #2\n~roadwarden.tp2~ #0 #3\n"
            "~roadwarden.tp2~ #0 #4\n~roadwarden.tp2~ #0 #5\n");
  EXPECT_FALSE(platform::exists(g.dir / "override/rwblade.itm"));
  EXPECT_FALSE(platform::exists(g.dir / "override/rwblade2.itm"));
  EXPECT_EQ(g.read("override/SAMGUARD.DLG"), installed_guard);

  r = g.run(with({"--language", "0", "--uninstall"}), "");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(count(r.out, "SUCCESSFULLY REMOVED ["), 5u) << r.out;
  auto now = g.game_files();
  // Only the string table differs: it keeps the added strings and the changed greeting.
  ASSERT_EQ(now.size(), g.untouched.size());
  for (const auto& [path, bytes] : g.untouched)
    if (path != "DIALOG.TLK") {
      EXPECT_TRUE(now[path] == bytes) << path;
    }
}

// The mod shipped as a player gets it: setup-roadwarden (setup-roadwarden.exe on Windows)
// beside roadwarden.tp2, started with no arguments and answered on its standard input, and
// the same program with --uninstall; the game's files are the untouched game's again.
TEST(SampleMod, TheSetupProgramInstallsItAndUninstallsIt) {
  sample_mod_game g;
  std::string setup = g.dir / driver_test::program_name("setup-roadwarden");
  driver_test::copy_program_file(ORVAN_BINARY, setup);
  driver_test::run_options o;
  o.program = setup;
  // The language, [I]nstall all six components, and Enter at the end.
  o.input = "0\nI\n\n";
  run_result r = driver_test::run_program(g.dir, o);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(count(r.out, "SUCCESSFULLY INSTALLED ["), 6u) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 22), "\nPress ENTER to exit.\n");
  EXPECT_NE(g.text("SETUP-ROADWARDEN.DEBUG").find("SUCCESSFULLY INSTALLED ["), std::string::npos);
  EXPECT_NE(g.read("dialog.tlk").find("Warden's Blade"), std::string::npos);

  o.args = {"--uninstall"};
  o.input = "0\n\n";  // the language, and Enter at the end
  r = driver_test::run_program(g.dir, o);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(count(r.out, "SUCCESSFULLY REMOVED ["), 6u) << r.out;
  auto now = g.game_files();
  // The Setup program is not a game file; the string table keeps the added strings.
  now.erase(driver_test::program_name("setup-roadwarden"));
  now.erase("SETUP-ROADWARDEN.DEBUG");
  ASSERT_EQ(now.size(), g.untouched.size());
  for (const auto& [path, bytes] : g.untouched)
    if (path != "DIALOG.TLK") {
      EXPECT_TRUE(now[path] == bytes) << path;
    }
}

}  // namespace
}  // namespace orvan::tp_test
