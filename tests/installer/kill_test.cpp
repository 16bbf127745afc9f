// Installer runs that do not end as they should: killed at a change on disk (a crash planned
// through the file-system seam, in a child process), killed by SIGKILL, SIGINT or SIGTERM at
// a random moment (the built program), and two runs at once on one game. The mod's three
// components overlap: each overwrites files of the game that another one overwrites too,
// appends to one table, and adds or changes strings. After each, one more installation of
// every component and a full uninstallation, as a user would run them, give back every file
// of the game byte for byte, and the string table the same as after a clean installation
// and uninstallation.
//
// The committed test takes a sample of the points; ORVAN_KILL_POINTS=N takes N points per
// phase ("all" for every one), ORVAN_KILL_SEED=S another seed for the random delays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/support.hpp"
#include "game/sample_support.hpp"
#include "installer/crash_support.hpp"
#include "platform/platform.hpp"
#include "support/system.hpp"

namespace orvan::installer_test {
namespace {

using driver_test::run_result;

std::string item(const std::string& name) {
  std::string b = "ITM V1  " + name;
  b.resize(0x40, '.');
  return b;
}

const char* const bulk_tp2 =
    "BACKUP ~bulk/backup~ AUTHOR ~me~\n"
    "BEGIN ~A~\n"
    "  COPY ~bulk/a.itm~ ~override/ORIG.ITM~ SAY 8 ~A's name~\n"
    "  COPY ~bulk/a.itm~ ~override/ORIG2.ITM~ ~bulk/a.itm~ ~override/NEWA.ITM~\n"
    "  APPEND ~XPLEVEL.2DA~ ~ROW_A 1 2 3~\n"
    "BEGIN ~B~\n"
    "  COPY ~bulk/b.itm~ ~override/ORIG.ITM~ SAY 8 ~B's name~\n"
    "  COPY ~bulk/b.itm~ ~override/NEWB.ITM~\n"
    "  APPEND ~XPLEVEL.2DA~ ~ROW_B 4 5 6~\n"
    "  STRING_SET 1 ~changed by B~\n"
    "BEGIN ~C~\n"
    "  COPY ~bulk/c.itm~ ~override/ORIG2.ITM~ SAY 8 ~C's name~\n"
    "  APPEND ~XPLEVEL.2DA~ ~ROW_C 7 8 9~\n";

// The game's files: everything but the mod's own directory, the installer's files beside
// the log (Orvan.*), the hidden captured streams, and the string table, which keeps the
// strings added (it is compared with the table of a clean run).
using files = std::map<std::string, std::string>;
files game_files(const std::string& dir) {
  files out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = std::filesystem::relative(e.path(), dir).generic_string();
    std::string name = e.path().filename().string();
    if (rel.rfind("bulk", 0) == 0 || rel.rfind("Orvan.", 0) == 0 || rel.rfind(".std", 0) == 0 ||
        rel == "DIALOG.TLK")
      continue;
    out[rel] = sample::read_file(e.path().string());
  }
  return out;
}

// Hidden temporary files of writes, anywhere in the directory.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (platform::is_temporary_name(e.path().filename().string()))
      found.push_back(e.path().string());
  return found;
}

struct bulk_game {
  sample::temp_dir dir;

  bulk_game() {
    sample::game_desc g;
    g.dialog = {sample::text("zero"), sample::text("one"), sample::text("two")};
    g.resources = {{"ORIG", "ITM", item("original"), sample::in_override{}},
                   {"ORIG2", "ITM", item("second original"), sample::in_override{}},
                   {"XPLEVEL", "2DA", "2DA V1.0\n0\n  A B C\nROW 0 0 0\n", sample::in_override{}}};
    sample::write_game(g, dir.path);
    sample::make_directories(dir / "bulk/backup");
    for (const char* c : {"a", "b", "c"})
      sample::write_file(dir / (std::string("bulk/") + c + ".itm"), item(std::string(c) + "'s"));
    sample::write_file(dir / "bulk.tp2", bulk_tp2);
  }

  run_result run(const std::vector<std::string>& args, const std::string& input = "") const {
    driver_test::run_options o;
    o.args = {"bulk.tp2", "--tlkout", "DIALOG.TLK"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.input = input;
    return driver_test::run_program(dir, o);
  }
  std::string table() const { return sample::read_file(dir / "DIALOG.TLK"); }
};

// The answers that uninstall the first component, keeping the two others (which are
// removed for the time being and installed again).
const char* const uninstall_first = "u\nn\nn\n";
// The answers that install the first component again (its old installation is removed first,
// with the two others for the time being).
const char* const reinstall_first = "r\nn\nn\n";

// What every run ends with: the pristine game, and the string table of a clean run.
struct expected_end {
  files pristine;
  std::string table;
};
const expected_end& clean_end() {
  static const expected_end end = [] {
    bulk_game g;
    expected_end e;
    e.pristine = game_files(g.dir.path);
    g.run({"--yes"});
    g.run({"--uninstall"});
    e.table = g.table();
    return e;
  }();
  return end;
}

// One more installation of everything and a full uninstallation, then the game as it
// started; `what` names the interruption.
void expect_recovery(const bulk_game& g, const std::string& what) {
  SCOPED_TRACE(what);
  run_result in = g.run({"--yes"});
  EXPECT_NE(in.out.find("SUCCESSFULLY INSTALLED [C]"), std::string::npos) << in.out;
  run_result out = g.run({"--uninstall"});
  EXPECT_EQ(game_files(g.dir.path), clean_end().pristine) << in.out << out.out;
  EXPECT_EQ(g.table(), clean_end().table) << in.out << out.out;
  EXPECT_EQ(temporaries(g.dir.path), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(g.dir / "Orvan.journal")) << out.out;
  EXPECT_FALSE(std::filesystem::exists(g.dir / "Orvan.lock"));
  std::string log = sample::read_file(g.dir / "Orvan.log");
  EXPECT_EQ(log.find("\n~bulk.tp2~"), std::string::npos) << log;
}

std::optional<std::size_t> crash_run(const bulk_game& g, const std::vector<std::string>& args,
                                     const std::string& input, std::size_t n) {
  std::vector<std::string> argv = {"orvan", "bulk.tp2", "--tlkout", "DIALOG.TLK"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_with_crash(g.dir.path, argv, input, n);
}

// The points of a phase of `total` changes to crash at: every one, or a spread of them.
std::vector<std::size_t> points(std::size_t total, std::size_t sample) {
  if (const char* env = std::getenv("ORVAN_KILL_POINTS"))
    sample = std::string(env) == "all" ? total : static_cast<std::size_t>(std::atol(env));
  sample = std::min(std::max<std::size_t>(sample, 1), total);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < sample; ++i) out.push_back(1 + ((2 * i + 1) * total) / (2 * sample));
  return out;
}

struct phase {
  const char* what;
  bool installed_first;  // the components are installed before the run that is killed
  std::vector<std::string> args;
  const char* input;
};
const phase phases[] = {
    {"install", false, {"--yes"}, ""},
    {"uninstall of the first component", true, {}, uninstall_first},
    {"re-installation of the first component", true, {}, reinstall_first},
    {"uninstall of every component", true, {"--uninstall"}, ""},
};

TEST(Kill, CrashAtChangesOnDiskThroughTheSeam) {
  for (const phase& p : phases) {
    SCOPED_TRACE(p.what);
    std::size_t total = 0;
    {
      bulk_game g;
      if (p.installed_first) g.run({"--yes"});
      std::optional<std::size_t> n = crash_run(g, p.args, p.input, 0);
      ASSERT_TRUE(n.has_value());
      total = *n;
    }
    ASSERT_GT(total, 20u);
    std::size_t tried = 0;
    for (std::size_t n : points(total, 24)) {
      bulk_game g;
      if (p.installed_first) g.run({"--yes"});
      std::optional<std::size_t> crashed = crash_run(g, p.args, p.input, n);
      ASSERT_EQ(crashed, n) << "crash at change " << n;
      std::string what = std::string(p.what) + ", crash at change " + std::to_string(n) + " of " +
                         std::to_string(total);
      // Every other point, an uninstallation right after the crash already gives back the
      // game: what the crashed run had finished is on record, and the rest was put back.
      if (tried % 2 == 0) {
        run_result out = g.run({"--uninstall"});
        EXPECT_EQ(game_files(g.dir.path), clean_end().pristine) << what << "\n" << out.out;
      }
      expect_recovery(g, what);
      ++tried;
    }
    std::printf("[ kill     ] %s: %zu crash points of %zu changes\n", p.what, tried, total);
  }
}

// A journal changed after the run that wrote it was killed: completing only the records
// before the change would put back the files of a component that a later one changed again
// (whose own installation, begun in a record after the change, would then never be put
// back). The next run stops before anything is changed, keeping the journal; once the
// journal is as it was, the game comes back whole.
TEST(Kill, ADamagedJournalStopsTheNextRun) {
  bulk_game measured;
  std::optional<std::size_t> total = crash_run(measured, {"--yes"}, "", 0);
  ASSERT_TRUE(total.has_value());
  // The last crash point at which the third component's installation has begun and
  // written over the second original.
  for (std::size_t n = *total; n-- > 1;) {
    bulk_game g;
    ASSERT_EQ(crash_run(g, {"--yes"}, "", n), n);
    if (!std::filesystem::exists(g.dir / "Orvan.journal")) continue;
    const std::string journal = sample::read_file(g.dir / "Orvan.journal");
    if (journal.find("installed 8:bulk.tp2 0 2") != std::string::npos ||
        sample::read_file(g.dir / "override/ORIG2.ITM").find("a's") != std::string::npos)
      continue;
    std::string changed = journal;
    std::size_t at = changed.find("installed 8:bulk.tp2 0 0");
    ASSERT_NE(at, std::string::npos) << journal;
    changed[at + 3] ^= 0x20;
    sample::write_file(g.dir / "Orvan.journal", changed);
    const files crashed = game_files(g.dir.path);
    for (const char* args : {"--uninstall", "--yes"}) {
      run_result r = g.run({args});
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_NE(r.out.find("ERROR: [Orvan.journal] has been damaged since it was written"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(game_files(g.dir.path), crashed) << r.out;
      EXPECT_EQ(sample::read_file(g.dir / "Orvan.journal"), changed);
    }
    sample::write_file(g.dir / "Orvan.journal", journal);
    expect_recovery(g, "crash at change " + std::to_string(n) + ", journal mended");
    return;
  }
  FAIL() << "no crash point in the third component's installation";
}

// The built program started with stdin and stdout as files in `dir`.
pid_t start_program(const std::string& dir, const std::vector<std::string>& args,
                    const std::string& name, const std::string& input) {
  sample::write_file(dir + "/.stdin-" + name, input);
  int in = ::open((dir + "/.stdin-" + name).c_str(), O_RDONLY);
  std::vector<std::string> argv = {"bulk.tp2", "--tlkout", "DIALOG.TLK"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid =
      static_cast<pid_t>(test_system::start_program_child(dir, argv, in, dir + "/.stdout-" + name));
  if (in >= 0) ::close(in);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// The shortest of a few runs of the phase, start to end.
double seconds_of_run(const phase& p) {
  double shortest = 1e9;
  for (int i = 0; i < 3; ++i) {
    bulk_game g;
    if (p.installed_first) g.run({"--yes"});
    auto t = std::chrono::steady_clock::now();
    wait_for(start_program(g.dir.path, p.args, "timed", p.input));
    shortest = std::min(
        shortest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
  }
  return shortest;
}

TEST(Kill, SignalsAtRandomMomentsOnTheProgram) {
  unsigned seed = 27;
  if (const char* env = std::getenv("ORVAN_KILL_SEED"))
    seed = static_cast<unsigned>(std::atol(env));
  std::mt19937 random(seed);
  std::size_t per_signal = 4;
  if (const char* env = std::getenv("ORVAN_KILL_POINTS"))
    per_signal = std::string(env) == "all" ? 100 : static_cast<std::size_t>(std::atol(env)) / 3 + 1;
  const int signals[] = {SIGKILL, SIGINT, SIGTERM};
  for (const phase& p : phases) {
    SCOPED_TRACE(p.what);
    double run_time = seconds_of_run(p);
    std::uniform_real_distribution<double> delay(0, run_time);
    int stopped = 0, interrupted = 0;
    for (int sig : signals) {
      for (std::size_t i = 0; i < per_signal; ++i) {
        bulk_game g;
        if (p.installed_first) g.run({"--yes"});
        double after = delay(random);
        std::string what = std::string(p.what) + ", " + platform::signal_name(sig) + " after " +
                           std::to_string(after * 1000) + " ms (seed " + std::to_string(seed) + ")";
        pid_t pid = start_program(g.dir.path, p.args, "killed", p.input);
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        ::kill(pid, sig);
        int status = wait_for(pid);
        std::string out = driver_test::read_text(g.dir / ".stdout-killed");
        // SIGINT and SIGTERM once the installer runs: it stops by itself, saying so.
        if (sig != SIGKILL && WIFEXITED(status) &&
            out.find("ERROR: stopped by " + platform::signal_name(sig)) != std::string::npos) {
          ++stopped;
          // The player stopped it: no component is said to have failed, nor its author asked
          // to look into it.
          EXPECT_EQ(out.find("PLEASE email"), std::string::npos) << what << out;
          EXPECT_EQ(out.find("because of error"), std::string::npos) << what << out;
          // A component is said to be put back only when one was.
          if (out.find("the component in progress was put back") != std::string::npos) {
            EXPECT_NE(out.find("rolling back to previous state"), std::string::npos) << what << out;
          }
        }
        if (WIFSIGNALED(status) || out.find("stopped by") != std::string::npos) ++interrupted;
        if (sig != SIGKILL && WIFSIGNALED(status)) {
          // Only before the installer started: nothing may have been changed.
          EXPECT_FALSE(std::filesystem::exists(g.dir / "Orvan.journal")) << what << out;
        }
        expect_recovery(g, what);
      }
    }
    std::printf("[ kill     ] %s: %d runs interrupted, %d stopped by themselves\n", p.what,
                interrupted, stopped);
    EXPECT_GT(interrupted, 0);
  }
}

// Two runs at once on one game: the second waits for the first, then runs; the game is
// installed once, and comes back whole.
TEST(Kill, TwoRunsAtOnce) {
  const struct {
    const char* what;
    bool installed_first;
    std::vector<std::string> first, second;
    const char* first_input;
    const char* second_input;
  } cases[] = {
      {"two installations", false, {"--yes"}, {"--yes"}, "", ""},
      {"an installation and an uninstallation", true, {"--yes"}, {"--uninstall"}, "", ""},
      {"two uninstallations", true, {"--uninstall"}, {"--uninstall"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bulk_game g;
    if (c.installed_first) g.run({"--yes"});
    pid_t a = start_program(g.dir.path, c.first, "first", c.first_input);
    pid_t b = start_program(g.dir.path, c.second, "second", c.second_input);
    int sa = wait_for(a), sb = wait_for(b);
    std::string out_a = sample::read_file(g.dir / ".stdout-first");
    std::string out_b = sample::read_file(g.dir / ".stdout-second");
    // Each ran whole and did all it was asked: the one that came second waited for the
    // lock, if it had to.
    EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << out_a;
    EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << out_b;
    EXPECT_EQ((out_a + out_b).find("ERROR"), std::string::npos) << out_a << out_b;
    expect_recovery(g, c.what);
  }
}

}  // namespace
}  // namespace orvan::installer_test
