// Installing and uninstalling when the disk fails, with the whole program run in-process on
// a generated game and faults laid over the disk through the file-system seam: a disk that
// fills up at each write in turn, a file that cannot be changed, a directory where the mod
// writes a file. Whatever fails, each component's files are as the install log says, or its
// backup set still lists them so that the next run puts them back; no temporary file is left
// behind; and once the disk is healthy, installing and uninstalling give back exactly the
// game the user started with.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "game/sample_support.hpp"
#include "platform/file_system.hpp"
#include "platform/seams.hpp"

namespace orvan::installer_test {
namespace {

const std::string original_item = std::string("ITM V1  \x01\x00\xff original", 21);

// Component A overwrites ORIG.ITM and creates NEW.ITM; component B overwrites ORIG2.ITM
// with an item naming a new string (the table's third entry) and creates C.TXT.
const char* const script =
    "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
    "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/ORIG.ITM~ ~mymod/a.itm~ ~override/NEW.ITM~\n"
    "BEGIN ~B~ COPY ~mymod/b.itm~ ~override/ORIG2.ITM~ SAY 0 ~B's new string~\n"
    "  COPY ~mymod/c.txt~ ~override/C.TXT~\n";
const std::string b_string = "B's new string";

// A component's files: each path with its bytes before and after the component (nullopt
// where it does not exist).
struct component_files {
  struct file {
    const char* path;
    std::optional<std::string> before, after;
  };
  std::vector<file> files;
};
const component_files components[] = {
    {{{"override/ORIG.ITM", original_item, "A's item"}, {"override/NEW.ITM", {}, "A's item"}}},
    {{{"override/ORIG2.ITM", "second " + original_item, std::string("\x02\0\0\0item", 8)},
      {"override/C.TXT", {}, "C's text"}}},
};

std::optional<std::string> contents(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  return sample::read_file(path);
}

// A fresh game in a temporary directory that is the current one while the object lives.
struct game_here {
  sample::temp_dir dir;
  std::filesystem::path old = std::filesystem::current_path();

  game_here() {
    sample::game_desc g;
    g.dialog = {sample::text("zero"), sample::text("one")};
    g.resources = {{"ORIG", "ITM", original_item, sample::in_override{}},
                   {"ORIG2", "ITM", "second " + original_item, sample::in_override{}}};
    sample::write_game(g, dir.path);
    sample::make_directories(dir / "mymod/backup");
    sample::write_file(dir / "mymod/a.itm", "A's item");
    sample::write_file(dir / "mymod/b.itm", "B's item");
    sample::write_file(dir / "mymod/c.txt", "C's text");
    sample::write_file(dir / "mymod.tp2", script);
    std::filesystem::current_path(dir.path);
    platform::forget_cached_directories();
  }
  ~game_here() {
    std::filesystem::current_path(old);
    platform::forget_cached_directories();
  }
  game_here(const game_here&) = delete;
  game_here& operator=(const game_here&) = delete;

  // The program run as "orvan mymod.tp2 --tlkout dialog.tlk ARGS" over the given file
  // system; what it printed.
  std::string run(const platform::file_system& fs, std::vector<std::string> args,
                  std::vector<std::string> input = {}) const {
    platform::scripted_console script_console{.input = std::move(input)};
    platform::console console = platform::scripted(script_console);
    std::vector<std::string> argv = {"orvan", "mymod.tp2", "--tlkout", "dialog.tlk"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::forget_cached_directories();
    driver::main_program(argv, {.files = &fs, .console = &console});
    platform::forget_cached_directories();
    return script_console.out;
  }

  bool logged(int k) const {
    auto log = contents("Orvan.log");
    return log && log->find(platform::text_mode("\n~mymod.tp2~ #0 #" + std::to_string(k) + "\n")) !=
                      std::string::npos;
  }
  bool table_has(const std::string& text) const {
    return sample::read_file("dialog.tlk").find(text) != std::string::npos;
  }
  bool set_lists_files(int k) const {
    auto list = contents("mymod/backup/" + std::to_string(k) + "/UNINSTALL." + std::to_string(k));
    return list && !list->empty();
  }
  // Whether every file of component k is as it is before (or after) the component.
  bool component_is(int k, bool installed) const {
    for (const auto& f : components[k].files)
      if (contents(f.path) != (installed ? f.after : f.before)) return false;
    return true;
  }
  // Hidden temporary files left anywhere in the game directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
      std::string name = e.path().filename().string();
      if (name.size() > 4 && name[0] == '.' && name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
  }

  // What must hold after any run, however it failed, once the next run (on a healthy disk,
  // asked nothing) has completed what its journal records.
  void expect_consistent(const std::string& printed) const {
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << printed;
    std::string next = run(platform::disk(), {});
    EXPECT_FALSE(std::filesystem::exists("Orvan.journal")) << printed << next;
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE("component " + std::to_string(k));
      EXPECT_TRUE(component_is(k, logged(k)) || set_lists_files(k)) << printed;
    }
    // The log records no component whose string is not in the table on disk.
    EXPECT_TRUE(!logged(1) || table_has(b_string)) << printed;
  }

  // With the disk healthy: installing every component and then uninstalling them gives
  // the installed game and then the original one.
  void expect_recovery() const {
    const platform::file_system& disk = platform::disk();
    std::string printed = run(disk, {"--yes"});
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(logged(k)) << printed;
      EXPECT_TRUE(component_is(k, true)) << printed;
    }
    EXPECT_TRUE(table_has(b_string));
    printed = run(disk, {"--uninstall"});
    for (int k = 0; k < 2; ++k) {
      EXPECT_FALSE(logged(k)) << printed;
      EXPECT_TRUE(component_is(k, false)) << printed;
      EXPECT_FALSE(set_lists_files(k)) << printed;
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
};

// The disk fills up at the n-th write of an installation, for every n until the
// installation no longer reaches it.
TEST(InstallFaults, DiskFillingUpAtEachWriteOfAnInstallation) {
  int failed_runs = 0, unrecorded_runs = 0;
  for (std::size_t n = 1; n < 200; ++n) {
    SCOPED_TRACE("disk full from write " + std::to_string(n));
    game_here g;
    platform::fault_plan plan;
    plan.full_from_write = n;
    platform::file_system fs = platform::with_faults(platform::disk(), plan);
    std::string printed = g.run(fs, {"--yes"});
    if (plan.writes < n) {
      EXPECT_TRUE(g.logged(0) && g.logged(1)) << printed;
      break;
    }
    ++failed_runs;
    EXPECT_NE(printed.find("No space left on device"), std::string::npos) << printed;
    // Said for what it is; when components were installed that the log cannot record, the
    // player learns that the next run records them.
    EXPECT_EQ(printed.find("problem parsing"), std::string::npos) << printed;
    bool unrecorded = std::filesystem::exists("Orvan.journal") && !g.logged(0) &&
                      sample::read_file("Orvan.journal").find("installed") != std::string::npos;
    if (unrecorded) {
      ++unrecorded_runs;
      EXPECT_NE(printed.find("cannot be recorded in [Orvan.log]"), std::string::npos) << printed;
      EXPECT_NE(printed.find("the next installer run records it"), std::string::npos) << printed;
    }
    g.expect_consistent(printed);
    g.expect_recovery();
  }
  EXPECT_GT(failed_runs, 5);
  EXPECT_GT(unrecorded_runs, 0);
}

// The same while the components are uninstalled: the first one (which takes the second
// away for the time being) and then the second.
TEST(InstallFaults, DiskFillingUpAtEachWriteOfAnUninstallation) {
  int failed_runs = 0;
  for (std::size_t n = 1; n < 200; ++n) {
    SCOPED_TRACE("disk full from write " + std::to_string(n) + " of the uninstallation");
    game_here g;
    g.run(platform::disk(), {"--yes"});
    ASSERT_TRUE(g.logged(0) && g.logged(1));
    platform::fault_plan plan;
    plan.full_from_write = n;
    platform::file_system fs = platform::with_faults(platform::disk(), plan);
    std::string printed = g.run(fs, {}, {"u", "u"});
    if (plan.writes < n) {
      EXPECT_FALSE(g.logged(0) || g.logged(1)) << printed;
      break;
    }
    ++failed_runs;
    g.expect_consistent(printed);
    g.expect_recovery();
  }
  EXPECT_GE(failed_runs, 3);
}

// A file the program cannot change (read-only to the writer), met while installing and
// while uninstalling, and a directory where the program writes a backup copy or the install
// log. The component concerned fails with a message naming the file and is not logged as
// installed (or, at an uninstallation, stays logged with its set kept); the other one is
// unaffected.
TEST(InstallFaults, UnchangeableTargets) {
  {
    SCOPED_TRACE("read-only file at installation");
    game_here g;
    platform::fault_plan plan;
    plan.read_only = {"override/orig2.itm"};
    platform::file_system fs = platform::with_faults(platform::disk(), plan);
    std::string printed = g.run(fs, {"--yes"});
    EXPECT_NE(printed.find("ERROR Installing [B], rolling back to previous state"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("override/ORIG2.ITM"), std::string::npos) << printed;
    EXPECT_TRUE(g.logged(0) && g.component_is(0, true)) << printed;
    EXPECT_TRUE(!g.logged(1) && g.component_is(1, false)) << printed;
    g.expect_consistent(printed);
    g.expect_recovery();
  }
  {
    SCOPED_TRACE("read-only file at uninstallation");
    game_here g;
    g.run(platform::disk(), {"--yes"});
    platform::fault_plan plan;
    plan.read_only = {"override/ORIG.ITM"};
    platform::file_system fs = platform::with_faults(platform::disk(), plan);
    std::string printed = g.run(fs, {"--uninstall"});
    EXPECT_NE(printed.find("Error Uninstalling [mymod.tp2] component 0:"), std::string::npos)
        << printed;
    EXPECT_TRUE(g.logged(0) && g.set_lists_files(0)) << printed;
    g.expect_consistent(printed);
    g.expect_recovery();
  }
  {
    SCOPED_TRACE("directory in place of a backup copy");
    game_here g;
    std::filesystem::create_directories("mymod/backup/0/ORIG.ITM");
    std::string printed = g.run(platform::disk(), {"--yes"});
    EXPECT_NE(printed.find("ERROR Installing [A], rolling back to previous state"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("mymod/backup/0/ORIG.ITM"), std::string::npos) << printed;
    EXPECT_TRUE(!g.logged(0) && g.component_is(0, false)) << printed;
    EXPECT_TRUE(g.logged(1) && g.component_is(1, true)) << printed;
    g.expect_consistent(printed);
    std::filesystem::remove("mymod/backup/0/ORIG.ITM");
    g.expect_recovery();
  }
  {
    // A log that cannot be read stops the run before anything is written.
    SCOPED_TRACE("directory in place of the install log");
    game_here g;
    std::filesystem::create_directory("Orvan.log");
    std::string printed = g.run(platform::disk(), {"--yes"});
    EXPECT_NE(printed.find("ERROR: [Orvan.log] exists but cannot be read, so nothing is "
                           "installed or removed"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(g.component_is(0, false) && g.component_is(1, false)) << printed;
    EXPECT_FALSE(g.set_lists_files(0) || g.set_lists_files(1)) << printed;
    EXPECT_FALSE(g.table_has(b_string));
    std::filesystem::remove("Orvan.log");
    g.expect_recovery();
  }
}

// The order of what reaches the disk: the copy of a file and the lines that record it, and the
// journal's record of the installation begun, are made durable before the file is replaced;
// a component's files before the journal records it as installed; the string table before
// the log; the records of removals before their sets are emptied.
TEST(InstallFaults, CopiesAndCommitsAreDurableBeforeWhatDependsOnThem) {
  game_here g;
  std::vector<std::string> trace;
  platform::fault_plan plan;
  plan.trace = &trace;
  platform::file_system fs = platform::with_faults(platform::disk(), plan);
  std::string printed = g.run(fs, {"--yes"});
  ASSERT_TRUE(g.logged(0) && g.logged(1)) << printed;
  auto first = [&](auto&& holds, std::size_t from = 0) {
    for (std::size_t i = from; i < trace.size(); ++i)
      if (holds(trace[i])) return i;
    return trace.size();
  };
  auto ends_with = [](const std::string& s, const std::string& tail) { return s.ends_with(tail); };
  auto has = [](const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
  };
  // The game's item is replaced only after its copy, the record and the list are synced.
  std::size_t replaced = first([&](const std::string& t) {
    return t.starts_with("rename ") && ends_with(t, " override/ORIG.ITM");
  });
  ASSERT_LT(replaced, trace.size());
  std::size_t copy_synced = first([&](const std::string& t) {
    return t.starts_with("sync ") && has(t, " mymod/backup/0/ORIG.ITM") &&
           has(t, " mymod/backup/0/UNINSTALL.0.RECORD") && has(t, " mymod/backup/0/UNINSTALL.0");
  });
  EXPECT_LT(copy_synced, replaced);
  // So is the journal's record that the installation began, which the next run needs to put
  // the item back.
  std::size_t begun = first([&](const std::string& t) {
    return t.starts_with("rename ") && ends_with(t, " Orvan.journal");
  });
  std::size_t begun_synced = first(
      [&](const std::string& t) { return t.starts_with("sync ") && has(t, " Orvan.journal"); },
      begun);
  EXPECT_LT(begun, begun_synced);
  EXPECT_LT(begun_synced, replaced);
  // Component A's last file, then a sync of its files, then the journal is synced after it.
  std::size_t written = first([&](const std::string& t) {
    return t.starts_with("rename ") && ends_with(t, " override/NEW.ITM");
  });
  std::size_t files_synced = first(
      [&](const std::string& t) { return t.starts_with("sync ") && has(t, " override/NEW.ITM"); },
      written);
  std::size_t recorded =
      first([&](const std::string& t) { return t.starts_with("append Orvan.journal"); }, written);
  std::size_t record_synced =
      first([&](const std::string& t) { return t.starts_with("sync Orvan.journal"); }, recorded);
  EXPECT_LT(written, files_synced);
  EXPECT_LT(files_synced, recorded);
  EXPECT_LT(recorded, record_synced);
  EXPECT_LT(record_synced, trace.size());
  // The table, then the log, then the log is synced and the journal goes.
  std::size_t table = first([&](const std::string& t) {
    return t.starts_with("rename ") && ends_with(t, " dialog.tlk");
  });
  std::size_t log = first(
      [&](const std::string& t) { return t.starts_with("rename ") && ends_with(t, " Orvan.log"); });
  std::size_t log_synced =
      first([&](const std::string& t) { return t.starts_with("sync Orvan.log"); }, log);
  std::size_t journal_gone =
      first([&](const std::string& t) { return t == "remove Orvan.journal"; });
  EXPECT_LT(table, log);
  EXPECT_LT(log, log_synced);
  EXPECT_LT(log_synced, journal_gone);
  EXPECT_LT(journal_gone, trace.size());

  // Uninstalling A removes B for the time being: the files put back are durable before the
  // journal records either removal as complete, and those records are durable before the
  // first of their sets is emptied, which makes them put nothing back.
  trace.clear();
  printed = g.run(fs, {}, {"u", "n"});
  ASSERT_FALSE(g.logged(0)) << printed;
  std::size_t emptied = first([&](const std::string& t) {
    return t.starts_with("rename ") && has(t, " mymod/backup/") && has(t, "/UNINSTALL.") &&
           !ends_with(t, ".RECORD");
  });
  ASSERT_LT(emptied, trace.size()) << printed;
  std::size_t removals_recorded = 0;
  for (std::size_t i = 0; i < emptied; ++i)
    if (trace[i].starts_with("append Orvan.journal")) removals_recorded = i;
  ASSERT_GT(removals_recorded, 0u);
  std::size_t removals_synced = first(
      [&](const std::string& t) { return t.starts_with("sync ") && has(t, " Orvan.journal"); },
      removals_recorded);
  EXPECT_LT(removals_synced, emptied);
  std::size_t put_back_synced = first(
      [&](const std::string& t) { return t.starts_with("sync ") && has(t, " override/ORIG.ITM"); });
  EXPECT_LT(put_back_synced, removals_recorded);
}

// A component that fails after changing an entry of the string table and registering a
// command for the end of the run: the entry is put back and the command never runs, while
// the next component's change is kept.
TEST(InstallFaults, FailedComponentLeavesNoStringChangeOrExitCommand) {
  game_here g;
  sample::write_file("mymod.tp2",
                     "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
                     "BEGIN ~A~ STRING_SET 0 ~set by A~ AT_EXIT ~echo > ran.txt~ FAIL ~stop~\n"
                     "BEGIN ~B~ STRING_SET 1 ~set by B~\n");
  std::string printed = g.run(platform::disk(), {"--yes"});
  EXPECT_NE(printed.find("ERROR Installing [A], rolling back to previous state"), std::string::npos)
      << printed;
  EXPECT_FALSE(g.logged(0));
  EXPECT_TRUE(g.logged(1)) << printed;
  EXPECT_FALSE(g.table_has("set by A"));
  EXPECT_TRUE(g.table_has("zero"));
  EXPECT_TRUE(g.table_has("set by B"));
  EXPECT_FALSE(std::filesystem::exists("ran.txt"));
}

// A rollback that cannot put a file back (here the file cannot be replaced at that moment):
// the component's set is kept for the next run, and nothing else is installed or removed in
// this run. A later component installed would take the failed one's file for an original; a
// component removed would put back files whose copies in the failed one's set were taken
// after it, which the next run's restore of that set would then undo for good.
TEST(InstallFaults, ARollbackThatFailsStopsTheOtherChangesOfTheRun) {
  const struct {
    const char* what;
    std::vector<std::string> installed_first;  // answers of a run before, on a healthy disk
    std::vector<std::string> args, answers;    // of the run whose rollback fails
    const char* refused;
  } cases[] = {
      {"an installation after it", {}, {"--yes"}, {}, "FAILED TO INSTALL [C]"},
      {"a removal after it",
       {"y", "n", "y"},
       {},
       {"n", "y", "n", "u", "n"},
       "FAILED TO REMOVE [C]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    game_here g;
    sample::write_file("mymod.tp2",
                       "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
                       "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/NEW.ITM~\n"
                       "BEGIN ~B~ COPY ~mymod/b.itm~ ~override/ORIG.ITM~ FAIL ~stop~\n"
                       "BEGIN ~C~ COPY ~mymod/c.txt~ ~override/ORIG.ITM~\n");
    if (!c.installed_first.empty()) g.run(platform::disk(), {}, c.installed_first);
    bool c_installed = g.logged(2);
    platform::file_system fs = platform::disk();
    int replaced = 0;  // the second replacement of the game's item, B's rollback, fails
    fs.rename = [&replaced](const std::string& from,
                            const std::string& to) -> std::optional<std::string> {
      if (to == "override/ORIG.ITM" && ++replaced == 2) return "Permission denied";
      return platform::disk().rename(from, to);
    };
    std::string printed = g.run(fs, c.args, c.answers);
    EXPECT_NE(printed.find("Error Uninstalling [mymod.tp2] component 1:"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("ERROR: [B] could not be rolled back"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[mymod.tp2] component 1 could not be put back, so nothing else is "
                           "installed or removed in this run"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(c.refused), std::string::npos) << printed;
    EXPECT_TRUE(g.logged(0)) << printed;
    EXPECT_EQ(g.logged(2), c_installed) << printed;
    EXPECT_EQ(sample::read_file("override/ORIG.ITM"), "B's item");
    EXPECT_TRUE(g.set_lists_files(1));
    // The next run puts B's file back; uninstalling what is installed then gives the game
    // back.
    printed = g.run(platform::disk(), {"--uninstall"});
    EXPECT_EQ(sample::read_file("override/ORIG.ITM"), original_item) << printed;
    EXPECT_FALSE(std::filesystem::exists("override/NEW.ITM")) << printed;
    EXPECT_FALSE(std::filesystem::exists("Orvan.journal")) << printed;
  }
}

}  // namespace
}  // namespace orvan::installer_test
