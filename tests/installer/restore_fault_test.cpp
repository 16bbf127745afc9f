// Restoring a component's files through the file-system seam when the disk fails: a write
// that stops half-way (no space left) or a read-only target leaves the game's file as the
// component left it, and keeps the backup set's list and copy, so that nothing is lost and
// the next uninstall can finish the restore.
#include <gtest/gtest.h>

#include <string>

#include "common/run.hpp"
#include "game/sample_support.hpp"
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
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.what);
    platform::memory_fs m;
    m.directories = {"override", "mymod", "mymod/backup", "mymod/backup/0"};
    m.files["override/X.ITM"] = "the mod's item";
    m.files["mymod/backup/0/UNINSTALL.0"] = "override/X.ITM\n";
    m.files["mymod/backup/0/X.ITM"] = "the game's item";
    f.inject(m);
    platform::file_system fs = platform::in_memory(m);
    orvan::run r;
    r.files = &fs;
    tp_file script;
    script.backup = "mymod/backup";

    std::string printed =
        console_of([&] { restore_component_files(r, script, "mymod.tp2", 0, false); });
    EXPECT_NE(printed.find("Error Uninstalling [mymod.tp2] component 0:\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("[override/X.ITM]"), std::string::npos) << printed;
    const auto before = m.files;
    EXPECT_EQ(before.at("override/X.ITM"), "the mod's item");
    EXPECT_EQ(before.at("mymod/backup/0/UNINSTALL.0"), "override/X.ITM\n");
    EXPECT_EQ(before.at("mymod/backup/0/X.ITM"), "the game's item");
    EXPECT_EQ(before.size(), 3u);  // no partial temporary file is left behind

    // With the disk healthy again, the same restore completes.
    f.heal(m);
    console_of([&] { restore_component_files(r, script, "mymod.tp2", 0, false); });
    EXPECT_EQ(m.files["override/X.ITM"], "the game's item");
    EXPECT_EQ(m.files.count("mymod/backup/0/UNINSTALL.0"), 0u);
  }
}

}  // namespace
}  // namespace orvan::tp
