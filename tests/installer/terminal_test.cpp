// The installer in a real terminal, as a player meets it: the sample mod's Setup-mode copy
// of the program runs in a tmux session on the sample game, and the test reads the screen
// and types the answers (language, the high-level menu, the per-component questions, the
// closing Enter), then checks the game's files. Needs no terminal of its own: the session is
// detached, on a server of its own. Skipped only when tmux is missing or cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/arg.hpp"
#include "driver/driver.hpp"
#include "driver/support.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan::tp_test {
namespace {

using driver_test::count;
using driver_test::read_text;
using sample::temp_dir;

// One tmux server on a socket in the test's directory, with one session of 200 columns.
struct terminal {
  const temp_dir& dir;
  std::string socket;
  bool started = false;

  // Each session has a server of its own, so that one shutting down never meets the next.
  terminal(const temp_dir& d, const std::string& name) : dir(d), socket(d / (".tmux-" + name)) {}
  ~terminal() {
    if (started) tmux("kill-server");
  }

  std::string tmux_command(const std::string& args) const {
    return "env TERM=xterm tmux -f /dev/null -S " + platform::quote_for_shell(socket) + " " + args;
  }
  // Runs a tmux command; its output (both streams) goes to `output`.
  int tmux(const std::string& args, std::string* output = nullptr) const {
    std::string out = dir / ".tmux-out";
    int rc = platform::run_shell(tmux_command(args) + " >" + platform::quote_for_shell(out) +
                                 " 2>&1 </dev/null");
    if (output) *output = read_text(out);
    return rc;
  }

  // Starts `command` in the game directory, in a terminal of `rows` rows; the session stays
  // open after it ends and shows its exit status.
  bool start(const std::string& game, const std::string& command, std::string* why, int rows = 50) {
    std::string shell = "cd " + platform::quote_for_shell(game) + " && " + command +
                        "; echo \"[exit status $?]\"; sleep 600";
    started = tmux("new-session -d -x 200 -y " + std::to_string(rows) + " -s installer " +
                       platform::quote_for_shell(shell),
                   why) == 0;
    return started;
  }

  // The whole text of the session: scroll-back and screen, wrapped lines joined.
  std::string screen() const {
    std::string text;
    tmux("capture-pane -p -J -S -10000 -t installer", &text);
    return text;
  }

  // Waits until the screen shows `text` for the `nth` time (counting from 1) and returns the
  // screen; fails the test when it does not appear within a minute.
  std::string wait_for(const std::string& text, std::size_t nth = 1) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string s;
    while (std::chrono::steady_clock::now() < deadline) {
      s = screen();
      if (count(s, text) >= nth) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never showed [" << text << "] (" << nth << ")\n" << s;
    return s;
  }

  // Types a line of text and Enter, as the player does.
  void type(const std::string& line) const {
    if (!line.empty()) tmux("send-keys -t installer -l " + platform::quote_for_shell(line));
    tmux("send-keys -t installer Enter");
  }
};

// Whether tmux can start a session at all here; the reason when it cannot.
bool tmux_works(std::string* why) {
  if (platform::windows) {
    *why = "on Windows: tmux is a terminal of POSIX systems";
    return false;
  }
  temp_dir probe;
  terminal t(probe, "probe");
  if (platform::run_shell("command -v tmux >/dev/null 2>&1") != 0) {
    *why = "tmux is not installed (scripts/install-deps installs it)";
    return false;
  }
  if (!t.start(probe.path, "true", why)) {
    *why = "tmux cannot start a session: " + *why;
    return false;
  }
  return true;
}

struct mod_game {
  temp_dir dir;
  std::string game = dir / "game";
  mod_game() {
    sample::write_game(sample::bundled_game(), game);
    sample::copy_sample_mod(game);
    std::string setup = game + "/setup-roadwarden";
    sample::write_file(setup, sample::read_file(ORVAN_BINARY));
    std::filesystem::permissions(setup, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
  std::string read(const std::string& path) const { return read_text(game + "/" + path); }
  // A file the program writes in text mode (the logs, D, TRA and BAF files).
  std::string text(const std::string& path) const {
    return driver_test::read_text_output(game + "/" + path);
  }
};

TEST(Terminal, PlayerInstallsAndUninstallsTheSampleModInTmux) {
  std::string why;
  if (!tmux_works(&why)) GTEST_SKIP() << why;
  mod_game g;

  // First run: French, ask about each component, install the first and the third, say no
  // to the second and quit at the fourth. The answers come with blanks around them, as a
  // player may type them: they do not count.
  {
    terminal t(g.dir, "install");
    ASSERT_TRUE(t.start(g.game, "./setup-roadwarden", &why)) << why;
    std::string s = t.wait_for("Choose your language:");
    t.wait_for(" 1 [Francais]");
    t.type(" 1 ");
    s = t.wait_for("[I]nstall them, [S]kip them, [A]sk about each one? ");
    EXPECT_NE(s.find("This mod has 6 distinct optional components."), std::string::npos) << s;
    EXPECT_NE(s.find("Using Language [Francais]"), std::string::npos) << s;
    EXPECT_EQ(s.find("ALREADY installed"), std::string::npos) << s;
    EXPECT_EQ(count(s, "Choose your language:"), 1u) << s;
    t.type("a ");
    t.wait_for("Install Component [La lame du gardien]\n[Y]es or [N]o or [Q]uit? ");
    t.type("  y");
    t.wait_for("Install Component [Le gardien de la route]\n[Y]es or [N]o or [Q]uit? ");
    t.type("n\t");
    t.wait_for("Skipping [Le gardien de la route]");
    t.wait_for("Install Component [Le kit de gardien de la route]\n[Y]es or [N]o or [Q]uit? ");
    t.type(" Y ");
    t.wait_for("Install Component [Une chanson pour la route]\n[Y]es or [N]o or [Q]uit? ");
    t.type("q ");
    s = t.wait_for("Press ENTER to exit.");
    EXPECT_NE(s.find("SUCCESSFULLY INSTALLED [Le kit de gardien de la route]\n\n"
                     "SUCCESSFULLY INSTALLED [La lame du gardien]"),
              std::string::npos)
        << s;
    // The components after the quit are not asked about; the summary names them as skipped.
    EXPECT_EQ(s.find("Install Component [Les nouvelles du marchand]"), std::string::npos) << s;
    EXPECT_NE(s.find("SKIPPED [Les nouvelles du marchand]"), std::string::npos) << s;
    EXPECT_EQ(s.find("[exit status"), std::string::npos) << s;
    t.type("");
    s = t.wait_for("[exit status 0]");
  }
  EXPECT_EQ(g.text("Orvan.log"),
            "// Log of Currently Installed Orvan Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "~ROADWARDEN.TP2~ #1 #0\n"
            "~ROADWARDEN.TP2~ #1 #2\n");
  std::string blade = g.read("override/rwblade.itm");
  ASSERT_GE(blade.size(), 0x58u);
  std::string tlk = g.read("dialog.tlk");
  EXPECT_NE(tlk.find("Lame du gardien"), std::string::npos);
  EXPECT_EQ(tlk.find("Warden's Blade"), std::string::npos);
  EXPECT_NE(g.read("override/KITLIST.2DA").find("RWWARDEN"), std::string::npos);
  EXPECT_EQ(g.read("override/RWWARDEN.DLG"), "");
  EXPECT_EQ(g.read("music/rwroad.mus"), "");
  EXPECT_NE(g.text("SETUP-ROADWARDEN.DEBUG"), "");

  // Second run: the menu asks about both kinds; skip the new ones, ask about the installed
  // ones, uninstall the blade (the kit, installed after it, is removed and put back).
  {
    terminal t(g.dir, "uninstall");
    ASSERT_TRUE(t.start(g.game, "./setup-roadwarden", &why)) << why;
    t.wait_for(" 1 [Francais]");
    t.type("1");
    t.wait_for("What should be done with all components that are NOT YET installed?");
    t.wait_for("[I]nstall them, [S]kip them, [A]sk about each one? ");
    t.type("all");  // not an answer: asked again
    t.wait_for("[I]nstall them, [S]kip them, [A]sk about each one? ", 2);
    t.type("s");
    t.wait_for("[R]e-install them, [U]ninstall them, [S]kip them, [A]sk about each one? ");
    t.type("A");
    t.wait_for(
        "Install Component [La lame du gardien]\n"
        "[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ");
    t.type("u");
    t.wait_for("SUCCESSFULLY REMOVED [La lame du gardien]");
    t.wait_for(
        "Install Component [Le kit de gardien de la route]\n"
        "[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ");
    t.type("n");
    std::string s = t.wait_for("Press ENTER to exit.");
    EXPECT_NE(s.find("Will uninstall 12 files for [ROADWARDEN.TP2] component 2."),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("Re-Installing [ROADWARDEN.TP2] component 2"), std::string::npos) << s;
    EXPECT_EQ(s.find("Install Component [Le gardien de la route]"), std::string::npos) << s;
    t.type("");
    t.wait_for("[exit status 0]");
  }
  EXPECT_EQ(g.text("Orvan.log"),
            "// Log of Currently Installed Orvan Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "// Recently Uninstalled: ~ROADWARDEN.TP2~ #1 #0\n"
            "~ROADWARDEN.TP2~ #1 #2\n");
  EXPECT_FALSE(platform::exists(g.game + "/override/rwblade.itm"));
  EXPECT_NE(g.read("override/KITLIST.2DA").find("RWWARDEN"), std::string::npos);
}

// The usage listing in a terminal stops at each screenful of its height and goes on with
// Enter; in a pipe, with the terminal for input, nothing stops and nothing waits: the
// listing, an option error, a failing D file, the version.
TEST(Terminal, ListingPagesByTheTerminalsHeightAndPipesNeverWait) {
  std::string why;
  if (!tmux_works(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  const int rows = 20;
  // The pauses a listing of pages of rows - 3 lines makes.
  driver::settings unused;
  std::string paged;
  arg::write_usage(
      driver::option_table(unused), driver::usage_text(), [&](std::string_view t) { paged += t; },
      rows - arg::prompt_rows, [] {});
  const std::size_t pauses = count(paged, arg::more_prompt);
  ASSERT_GE(pauses, 3u);
  const std::string orvan = platform::quote_for_shell(ORVAN_BINARY);
  {
    terminal t(dir, "help");
    ASSERT_TRUE(t.start(dir.path, orvan + " --help", &why, rows)) << why;
    std::string s = t.wait_for("Press Enter For More Options");
    // The first page ends where the screen would: --uninstall and its heading come next.
    EXPECT_NE(s.find("--yes"), std::string::npos) << s;
    EXPECT_EQ(s.find("--uninstall"), std::string::npos) << s;
    EXPECT_EQ(s.find("[exit status"), std::string::npos) << s;
    for (std::size_t i = 1; i <= pauses; ++i) {
      t.wait_for("Press Enter For More Options", i);
      t.type("");
    }
    s = t.wait_for("[exit status 0]");
    EXPECT_EQ(count(s, "Press Enter For More Options"), pauses) << s;
    EXPECT_NE(s.find("--version"), std::string::npos) << s;
  }
  sample::write_game(sample::bundled_game(), dir / "game");
  sample::write_file(dir / "bad.d", "BEGIN ~X~\nIF ~~ THEN BEGIN a SAY ~Hi~\n");
  {
    terminal t(dir, "pipes");
    // Each command's own exit status is kept in a file; the pipe ends in cat or head.
    std::string script = "(" + orvan + " --help; echo $? >help.rc) | head -n 3; " + "(" + orvan +
                         " --gmae x; echo $? >gmae.rc) | cat; " + "(" + orvan +
                         " --game game bad.d; echo $? >d.rc) | cat; " + "(" + orvan +
                         " --version; echo $? >version.rc) | cat; echo all-done";
    ASSERT_TRUE(t.start(dir.path, script, &why, rows)) << why;
    std::string s = t.wait_for("[exit status 0]");
    EXPECT_NE(s.find("all-done"), std::string::npos) << s;
    EXPECT_EQ(s.find("Press Enter"), std::string::npos) << s;
    EXPECT_NE(s.find("unknown option `--gmae'"), std::string::npos) << s;
    EXPECT_NE(s.find("ERROR: parsing [bad.d]: syntax error"), std::string::npos) << s;
    EXPECT_NE(s.find("Orvan version 104"), std::string::npos) << s;
    EXPECT_EQ(read_text(dir / "help.rc"), "0\n");
    EXPECT_EQ(read_text(dir / "gmae.rc"), "2\n");
    EXPECT_EQ(read_text(dir / "d.rc"), "1\n");
    EXPECT_EQ(read_text(dir / "version.rc"), "0\n");
  }
}

}  // namespace
}  // namespace orvan::tp_test
