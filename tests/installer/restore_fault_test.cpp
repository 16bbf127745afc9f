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
#include "installer/journal.hpp"
#include "installer/tp_env.hpp"
#include "installer/tp_log.hpp"
#include "installer/uninstall.hpp"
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
    EXPECT_EQ(m.files.at("mymod/backup/0/UNINSTALL.0"), "");  // emptied
  }
}

// The record beside the list says which files the component created (deleted at the
// restore) and the size of every other file's copy. Whatever does not agree with it (a copy
// missing or of the wrong size, a file listed but not recorded, a missing list, a set of
// another owner) is left as it is with a message naming it, and the set is kept with the
// restore failing, so that the component stays installed. An empty original comes back empty.
TEST(RestoreFaults, DamagedBackupSets) {
  struct damage {
    const char* what;
    void (*apply)(platform::memory_fs&);
    const char* message;  // what is said about it; nullptr when everything is put back
    bool touched;         // whether the files that could be put back were
  };
  const std::string set = "mymod/backup/0/";
  const damage cases[] = {
      {"intact", [](platform::memory_fs&) {}, nullptr, true},
      {"copy missing", [](platform::memory_fs& m) { m.files.erase("mymod/backup/0/X.ITM"); },
       "ERROR: [override/X.ITM] cannot be put back: its backup copy [mymod/backup/0/X.ITM] is "
       "missing; it is left as it is\n",
       true},
      {"copy cut short", [](platform::memory_fs& m) { m.files["mymod/backup/0/X.ITM"] = "the"; },
       "ERROR: [override/X.ITM] cannot be put back: its backup copy [mymod/backup/0/X.ITM] has 3 "
       "bytes where 15 were backed up; it is left as it is\n",
       true},
      {"copy too long",
       [](platform::memory_fs& m) { m.files["mymod/backup/0/X.ITM"] += ", and more"; },
       "has 25 bytes where 15 were backed up", true},
      {"listed but not recorded",
       [](platform::memory_fs& m) {
         std::string& rec = m.files["mymod/backup/0/UNINSTALL.0.RECORD"];
         rec.erase(rec.find("copy 15"));
       },
       "ERROR: [override/X.ITM] cannot be put back: it is listed, but its record "
       "[mymod/backup/0/UNINSTALL.0.RECORD] does not say how to put it back; it is left as it "
       "is\n",
       true},
      {"list missing", [](platform::memory_fs& m) { m.files.erase("mymod/backup/0/UNINSTALL.0"); },
       "the list [mymod/backup/0/UNINSTALL.0] of its backup set is missing", false},
      {"another owner",
       [](platform::memory_fs& m) {
         std::string& rec = m.files["mymod/backup/0/UNINSTALL.0.RECORD"];
         rec.replace(rec.find("9:mymod.tp2"), 11, "9:other.tp2");
       },
       "the backup set [mymod/backup/0] belongs to [other.tp2] component 0, not to [mymod.tp2] "
       "component 0: it is left as it is",
       false},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    platform::memory_fs m;
    m.directories = {"override", "mymod", "mymod/backup"};
    m.files["override/X.ITM"] = "the game's item";
    m.files["override/EMPTY.ITM"] = "";
    platform::file_system fs = platform::in_memory(m);
    orvan::run r;
    r.files = &fs;
    console_of([&] {
      util::set_backup_dir(r, "mymod/backup", 0, "mymod.tp2");
      for (const char* f : {"override/NEW.ITM", "override/EMPTY.ITM", "override/X.ITM"})
        util::write_backed_up(r, f, std::string("the mod's ") + f);
    });
    ASSERT_EQ(m.files.at(set + "UNINSTALL.0"),
              "override/NEW.ITM\noverride/EMPTY.ITM\noverride/X.ITM\n");
    d.apply(m);
    const auto before = m.files;
    tp_file script;
    script.backup = "mymod/backup";

    bool restored = false;
    std::string printed =
        console_of([&] { restored = restore_component_files(r, script, "mymod.tp2", 0, false); });
    EXPECT_EQ(restored, d.message == nullptr) << printed;
    if (!d.message) {
      EXPECT_EQ(m.files.at("override/X.ITM"), "the game's item");
      EXPECT_EQ(m.files.at("override/EMPTY.ITM"), "");
      EXPECT_EQ(m.files.count("override/NEW.ITM"), 0u);
      for (const auto& [path, bytes] : m.files)  // the list is emptied, record and copies gone
        EXPECT_TRUE(!path.starts_with(set) || (path == set + "UNINSTALL.0" && bytes.empty()))
            << path;
      EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
      continue;
    }
    EXPECT_NE(printed.find(d.message), std::string::npos) << printed;
    EXPECT_NE(printed.find("Error Uninstalling [mymod.tp2] component 0:\n"), std::string::npos)
        << printed;
    // The set is kept as it is, for a restore once the damage is mended.
    for (const auto& [path, bytes] : before) {
      if (path.starts_with(set)) {
        EXPECT_EQ(m.files[path], bytes) << path;
      }
    }
    EXPECT_EQ(m.files.at("override/X.ITM"), "the mod's override/X.ITM");
    EXPECT_EQ(m.files.count("override/NEW.ITM"), d.touched ? 0u : 1u);
    EXPECT_EQ(m.files.at("override/EMPTY.ITM"), d.touched ? "" : "the mod's override/EMPTY.ITM");
  }
}

// Sets written by an earlier version: with its record of the copies' sizes, a listed file the
// record does not name, or one recorded without a copy although a copy exists, is left as it
// is; without any record, a file without a copy is taken for a created one.
TEST(RestoreFaults, SetsOfAnEarlierVersion) {
  struct earlier {
    const char* what;
    std::optional<std::string> sizes;  // the record of sizes, when there is one
    bool restored;
  };
  const earlier cases[] = {
      {"no record", std::nullopt, true},
      {"sizes recorded", "15 override/X.ITM\n0 override/Y.ITM\n", true},
      {"a file not in the record", "15 override/X.ITM\n", false},
      {"no copy recorded, but one exists", "0 override/X.ITM\n0 override/Y.ITM\n", false},
  };
  for (const earlier& c : cases) {
    SCOPED_TRACE(c.what);
    platform::memory_fs m;
    m.directories = {"override", "mymod", "mymod/backup", "mymod/backup/0"};
    m.files["override/X.ITM"] = "the mod's item";
    m.files["override/Y.ITM"] = "the mod's other item";
    m.files["mymod/backup/0/UNINSTALL.0"] = "override/X.ITM\noverride/Y.ITM\n";
    m.files["mymod/backup/0/X.ITM"] = "the game's item";
    if (c.sizes) m.files["mymod/backup/0/UNINSTALL.0.SIZES"] = *c.sizes;
    platform::file_system fs = platform::in_memory(m);
    orvan::run r;
    r.files = &fs;
    tp_file script;
    script.backup = "mymod/backup";
    bool restored = false;
    std::string printed =
        console_of([&] { restored = restore_component_files(r, script, "mymod.tp2", 0, false); });
    EXPECT_EQ(restored, c.restored) << printed;
    if (c.restored) {
      EXPECT_EQ(m.files.at("override/X.ITM"), "the game's item");
      EXPECT_EQ(m.files.count("override/Y.ITM"), 0u);
    } else {
      EXPECT_EQ(m.files.count("mymod/backup/0/UNINSTALL.0"), 1u);
      EXPECT_EQ(m.files.at("mymod/backup/0/X.ITM"), "the game's item");
      EXPECT_NE(printed.find("cannot be put back"), std::string::npos) << printed;
    }
  }
}

// A restored set is emptied at once: its list is left empty and its record and copies go.
// So a component the log on disk still records (the run ended before writing it) puts
// nothing back when it is uninstalled again, and the files other components wrote since
// stay theirs.
TEST(RestoreFaults, ARestoredSetPutsNothingBackAgain) {
  platform::memory_fs m;
  m.directories = {"override", "bk"};
  m.files["override/X.ITM"] = "the game's item";
  platform::file_system fs = platform::in_memory(m);
  orvan::run r;
  r.files = &fs;
  console_of([&] {
    util::set_backup_dir(r, "bk", 0, "a.tp2");
    util::write_backed_up(r, "override/X.ITM", "the mod's item");
    util::write_backed_up(r, "override/Y.ITM", "the mod's other item");
    util::end_backup_set(r.backups);
  });
  tp_file script;
  script.backup = "bk";
  console_of([&] { EXPECT_TRUE(restore_component_files(r, script, "a.tp2", 0, false)); });
  EXPECT_EQ(m.files.at("override/X.ITM"), "the game's item");
  EXPECT_EQ(m.files.count("override/Y.ITM"), 0u);
  EXPECT_EQ(m.files.at("bk/0/UNINSTALL.0"), "");
  EXPECT_EQ(m.files.count("bk/0/UNINSTALL.0.RECORD"), 0u);
  EXPECT_EQ(m.files.count("bk/0/X.ITM"), 0u);

  m.files["override/X.ITM"] = "another component's item";
  std::string printed;
  console_of([&] { EXPECT_TRUE(restore_component_files(r, script, "a.tp2", 0, false)); });
  EXPECT_EQ(m.files.at("override/X.ITM"), "another component's item");
}

}  // namespace
}  // namespace orvan::tp
