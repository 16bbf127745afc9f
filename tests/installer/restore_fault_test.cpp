// Restoring a component's files through the file-system seam when the disk fails: a write
// that stops half-way (no space left), a read-only target or a file that cannot be deleted
// leaves the game's file as the component left it, and keeps the backup set's list and copy,
// so that nothing is lost and the next uninstall can finish the restore. A backup copy that
// has gone missing or been cut short leaves its file as it is, with a message naming both.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/backups.hpp"
#include "common/run.hpp"
#include "game/sample_support.hpp"
#include "installer/tp_env.hpp"
#include "installer/tp_log.hpp"
#include "platform/file_system.hpp"

namespace orvan::tp {
namespace {

using testing_support::console_of;

// Each fault is injected, the restore reports it naming the file, and then runs again with
// the disk healthy.
TEST(RestoreFaults, AFailedWriteKeepsTheFileAndTheBackupSet) {
  struct fault {
    const char* what;
    void (*inject)(platform::memory_fs&);
    void (*heal)(platform::memory_fs&);
  };
  const fault faults[] = {
      {"no space left half-way", [](platform::memory_fs& m) { m.fail_write_after = 4; },
       [](platform::memory_fs& m) { m.fail_write_after.reset(); }},
      {"read-only target", [](platform::memory_fs& m) { m.read_only.insert("override/X.ITM"); },
       [](platform::memory_fs& m) { m.read_only.clear(); }},
      {"created file that cannot be deleted",
       [](platform::memory_fs& m) { m.read_only.insert("override/NEW.ITM"); },
       [](platform::memory_fs& m) { m.read_only.clear(); }},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.what);
    platform::memory_fs m;
    m.directories = {"override", "mymod", "mymod/backup", "mymod/backup/0"};
    m.files["override/X.ITM"] = "the mod's item";
    m.files["override/NEW.ITM"] = "the mod's new item";
    m.files["mymod/backup/0/UNINSTALL.0"] = "override/NEW.ITM\noverride/X.ITM\n";
    m.files["mymod/backup/0/X.ITM"] = "the game's item";
    f.inject(m);
    platform::file_system fs = platform::in_memory(m);
    orvan::run r;
    r.files = &fs;
    tp_file script;
    script.backup = "mymod/backup";

    bool restored = true;
    std::string printed =
        console_of([&] { restored = restore_component_files(r, script, "mymod.tp2", 0, false); });
    EXPECT_FALSE(restored);
    EXPECT_NE(printed.find("Error Uninstalling [mymod.tp2] component 0:\n"), std::string::npos)
        << printed;
    EXPECT_TRUE(printed.find("[override/X.ITM]") != std::string::npos ||
                printed.find("[override/NEW.ITM]") != std::string::npos)
        << printed;
    EXPECT_EQ(m.files.at("mymod/backup/0/UNINSTALL.0"), "override/NEW.ITM\noverride/X.ITM\n");
    EXPECT_EQ(m.files.at("mymod/backup/0/X.ITM"), "the game's item");
    for (const auto& [path, bytes] : m.files)  // no partial temporary file is left behind
      EXPECT_FALSE(path.ends_with(".tmp")) << path;

    // With the disk healthy again, the same restore completes.
    f.heal(m);
    console_of([&] { restored = restore_component_files(r, script, "mymod.tp2", 0, false); });
    EXPECT_TRUE(restored);
    EXPECT_EQ(m.files["override/X.ITM"], "the game's item");
    EXPECT_EQ(m.files.count("override/NEW.ITM"), 0u);
    EXPECT_EQ(m.files.count("mymod/backup/0/UNINSTALL.0"), 0u);
  }
}

// The record of the copies' sizes beside the list tells a created file (deleted at the
// restore) from one whose copy is missing or has the wrong size (left as it is, its copy
// kept). A set without a record, from an earlier version, is restored as before.
TEST(RestoreFaults, DamagedBackupCopies) {
  struct damage {
    const char* what;
    std::optional<std::string> copy;  // the copy of X.ITM as the restore finds it
    const char* message;              // what is said about it; nullptr when restored
  };
  const damage cases[] = {
      {"copy intact", "the game's item", nullptr},
      {"copy missing", std::nullopt,
       "ERROR: the backup copy [mymod/backup/0/X.ITM] of [override/X.ITM] is missing: "
       "[override/X.ITM] is left as it is\n"},
      {"copy cut short", "the game",
       "ERROR: the backup copy [mymod/backup/0/X.ITM] of [override/X.ITM] has 8 bytes where 15 "
       "were backed up: [override/X.ITM] is left as it is\n"},
      {"copy too long", "the game's item, and more",
       "ERROR: the backup copy [mymod/backup/0/X.ITM] of [override/X.ITM] has 25 bytes where 15 "
       "were backed up: [override/X.ITM] is left as it is\n"},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    platform::memory_fs m;
    m.directories = {"override", "mymod", "mymod/backup"};
    m.files["override/X.ITM"] = "the game's item";
    platform::file_system fs = platform::in_memory(m);
    orvan::run r;
    r.files = &fs;
    console_of([&] {
      util::set_backup_dir(r, "mymod/backup", 0);
      util::backup_if_needed(r, "override/NEW.ITM");
      util::backup_if_needed(r, "override/X.ITM");
    });
    ASSERT_EQ(m.files.at("mymod/backup/0/UNINSTALL.0.SIZES"),
              "0 override/NEW.ITM\n15 override/X.ITM\n");
    m.files["override/X.ITM"] = "the mod's item";
    m.files["override/NEW.ITM"] = "the mod's new item";
    if (d.copy)
      m.files["mymod/backup/0/X.ITM"] = *d.copy;
    else
      m.files.erase("mymod/backup/0/X.ITM");
    tp_file script;
    script.backup = "mymod/backup";

    bool restored = false;
    std::string printed =
        console_of([&] { restored = restore_component_files(r, script, "mymod.tp2", 0, false); });
    EXPECT_TRUE(restored);
    EXPECT_EQ(m.files.count("override/NEW.ITM"), 0u);
    EXPECT_EQ(m.files.count("mymod/backup/0/UNINSTALL.0"), 0u);
    EXPECT_EQ(m.files.count("mymod/backup/0/UNINSTALL.0.SIZES"), 0u);
    if (!d.message) {
      EXPECT_EQ(m.files.at("override/X.ITM"), "the game's item");
      EXPECT_EQ(m.files.count("mymod/backup/0/X.ITM"), 0u);
      EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
    } else {
      EXPECT_NE(printed.find(d.message), std::string::npos) << printed;
      EXPECT_EQ(m.files.at("override/X.ITM"), "the mod's item");
      if (d.copy) {
        EXPECT_EQ(m.files.at("mymod/backup/0/X.ITM"), *d.copy);
      }
    }
  }

  // Without the record, a file without a copy is taken for a created one.
  platform::memory_fs m;
  m.directories = {"override", "mymod", "mymod/backup", "mymod/backup/0"};
  m.files["override/X.ITM"] = "the mod's item";
  m.files["override/Y.ITM"] = "the mod's other item";
  m.files["mymod/backup/0/UNINSTALL.0"] = "override/X.ITM\noverride/Y.ITM\n";
  m.files["mymod/backup/0/X.ITM"] = "the game's item";
  platform::file_system fs = platform::in_memory(m);
  orvan::run r;
  r.files = &fs;
  tp_file script;
  script.backup = "mymod/backup";
  console_of([&] { EXPECT_TRUE(restore_component_files(r, script, "mymod.tp2", 0, false)); });
  EXPECT_EQ(m.files.at("override/X.ITM"), "the game's item");
  EXPECT_EQ(m.files.count("override/Y.ITM"), 0u);
}

// Sets restored for components the install log on disk still records are kept until the
// log no longer records them, and then removed with their copies; a set of a component
// installed again by then is the new installation's, and stays.
TEST(RestoreFaults, SetsOfLoggedComponentsGoOnlyOnceTheLogIsWritten) {
  platform::memory_fs m;
  m.directories = {"override", "bk", "bk/0", "bk/1"};
  m.files["override/X.ITM"] = "the mod's item";
  m.files["override/Y.ITM"] = "the mod's other item";
  m.files["bk/0/UNINSTALL.0"] = "override/X.ITM\n";
  m.files["bk/0/X.ITM"] = "the game's item";
  m.files["bk/1/UNINSTALL.1"] = "override/Y.ITM\n";
  m.files["bk/1/Y.ITM"] = "the game's other item";
  platform::file_system fs = platform::in_memory(m);
  orvan::run r;
  r.files = &fs;
  tp_file script;
  script.backup = "bk";
  installer_state state;
  state.log = {{"a.tp2", 0, 1, component_status::Installed}};
  console_of([&] {
    EXPECT_TRUE(restore_component_files(r, script, "a.tp2", 0, false, &state.restored_sets));
    EXPECT_TRUE(restore_component_files(r, script, "a.tp2", 1, false, &state.restored_sets));
  });
  EXPECT_EQ(m.files.at("override/X.ITM"), "the game's item");
  EXPECT_EQ(m.files.at("override/Y.ITM"), "the game's other item");
  EXPECT_EQ(m.files.count("bk/0/UNINSTALL.0"), 1u);
  EXPECT_EQ(m.files.count("bk/0/X.ITM"), 1u);

  console_of([&] { save_install_log(r, state); });
  EXPECT_EQ(m.files.count("Orvan.log"), 1u);
  EXPECT_EQ(m.files.count("bk/0/UNINSTALL.0"), 0u);
  EXPECT_EQ(m.files.count("bk/0/X.ITM"), 0u);
  EXPECT_EQ(m.files.count("bk/1/UNINSTALL.1"), 1u);  // component 1 is installed again
  EXPECT_EQ(m.files.count("bk/1/Y.ITM"), 1u);
  EXPECT_TRUE(state.restored_sets.empty());
}

}  // namespace
}  // namespace orvan::tp
