// Failed writes through the file-system seam: a full disk, a failing close, a read-only
// file and a directory in place of a file each leave the old file as it was and no partial
// file behind, and a backup copy that cannot be written never leaves its file listed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "driver/driver.hpp"
#include "driver/queries.hpp"
#include "game/sample_support.hpp"
#include "platform/file_system.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::util {
namespace {

using testing_support::console_of;

struct fault_case {
  const char* what;
  std::function<void(platform::memory_fs&, const std::string& target)> inject;
  const char* reason;
};

const std::vector<fault_case> faults = {
    {"full disk", [](platform::memory_fs& m, const std::string&) { m.fail_write_after = 3; },
     "No space left on device"},
    {"failing close", [](platform::memory_fs& m, const std::string&) { m.fail_close = true; },
     "Input/output error"},
    {"read-only file", [](platform::memory_fs& m, const std::string& t) { m.read_only.insert(t); },
     "Permission denied"},
    {"directory in place of the file",
     [](platform::memory_fs& m, const std::string& t) {
       m.files.erase(t);
       m.directories.insert(t);
     },
     "Is a directory"},
};

TEST(AtomicWrite, AFailedWriteLeavesTheOldFileAndNoPartialOne) {
  for (const fault_case& c : faults) {
    SCOPED_TRACE(c.what);
    platform::memory_fs m;
    m.directories.insert("override");
    m.files["override/X.ITM"] = "old bytes";
    c.inject(m, "override/X.ITM");
    const auto before = m.files;
    platform::file_system fs = platform::in_memory(m);
    orvan::run rs;
    rs.files = &fs;
    platform::out_file f = open_for_writing(rs, "override/X.ITM", true);
    platform::write(f, "brand new bytes");
    try {
      platform::close(f);
      ADD_FAILURE() << "the write succeeded";
    } catch (const failure& e) {
      std::string text = e.what();
      EXPECT_NE(text.find("[override/X.ITM]"), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    EXPECT_EQ(m.files, before);  // the old file as it was, no temporary file left
  }
  // Without a fault the file is replaced and nothing else remains.
  platform::memory_fs m;
  m.files["a.d"] = "old";
  platform::file_system fs = platform::in_memory(m);
  write_file_atomically(fs, "a.d", "new");
  EXPECT_EQ(m.files, (std::map<std::string, std::string>{{"a.d", "new"}}));
}

// A full disk while the old contents are copied: the write fails before the file is
// listed, so an uninstall cannot take it for a new file and delete it.
TEST(AtomicWrite, AFailedBackupCopyFailsTheWriteAndListsNothing) {
  platform::memory_fs m;
  m.directories.insert("override");
  m.directories.insert("bak");
  m.files["override/A.ITM"] = "the game's own file";
  platform::file_system fs = platform::in_memory(m);
  orvan::run rs;
  rs.files = &fs;
  console_of([&] { set_backup_dir(rs, "bak", 1); });
  EXPECT_EQ(m.files.at("bak/1/UNINSTALL.1"), "");
  m.fail_write_after = 4;
  console_of([&] { EXPECT_THROW(open_for_writing(rs, "override/A.ITM", true), failure); });
  EXPECT_EQ(m.files.at("bak/1/UNINSTALL.1"), "");
  EXPECT_FALSE(m.files.count("bak/1/A.ITM"));
  EXPECT_EQ(m.files.at("override/A.ITM"), "the game's own file");
  const std::string record = m.files.at("bak/1/UNINSTALL.1.RECORD");  // its owner only
  EXPECT_EQ(record, "orvan backup set 1\nowner 0: 1\n");
  EXPECT_EQ(m.files.size(), 3u);  // no partial copy either
  // Once there is room again the copy comes first, then the listing.
  m.fail_write_after.reset();
  std::string out = console_of([&] {
    platform::out_file f = open_for_writing(rs, "override/A.ITM", true);
    platform::write(f, "patched");
    platform::close(f);
  });
  EXPECT_EQ(out, "[override/A.ITM] backed up to [bak/1/A.ITM]\n");
  EXPECT_EQ(m.files.at("bak/1/A.ITM"), "the game's own file");
  EXPECT_EQ(m.files.at("bak/1/UNINSTALL.1"), "override/A.ITM\n");
  EXPECT_EQ(m.files.at("bak/1/UNINSTALL.1.RECORD"), record + "copy 19 5:A.ITM 14:override/A.ITM\n");
  EXPECT_EQ(m.files.at("override/A.ITM"), "patched");
}

// --tlkout on a full disk: DIALOG.TLK keeps its old bytes.
TEST(AtomicWrite, StringTableOutputOnAFullDiskKeepsTheOldTable) {
  platform::memory_fs m;
  m.files["dialog.tlk"] = "the old table";
  m.fail_write_after = 20;
  platform::file_system fs = platform::in_memory(m);
  orvan::run rs;
  rs.files = &fs;
  load::game g;
  g.run = &rs;
  g.dialog = {tlk::tlk_entry{0, "", 0, 0, "a new string"}};
  g.dialog_modified = true;
  console_of([&] {
    EXPECT_THROW(driver::write_tlk_outputs(g, std::string("dialog.tlk"), std::nullopt), failure);
  });
  EXPECT_EQ(m.files, (std::map<std::string, std::string>{{"dialog.tlk", "the old table"}}));
}

// A text output that cannot be flushed at the end of the run is reported.
TEST(AtomicWrite, TextOutputThatCannotBeWrittenIsReported) {
  if (!platform::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  driver::settings s;
  s.text_out = platform::open_write("/dev/full", false);
  platform::write(s.text_out, "some listing\n");
  std::string out = console_of([&] { driver::finish_run(s); });
  EXPECT_EQ(out, "\nERROR: cannot close [/dev/full]: No space left on device\n");
}

}  // namespace
}  // namespace orvan::util

namespace orvan::util {
namespace {

// An extraction that fails half-way (a full disk) leaves nothing in the output directory,
// where a partial file would shadow the archive's copy, and says which file failed.
TEST(AtomicWrite, AnExtractionThatFailsHalfWayLeavesNoFile) {
  sample::temp_dir dir;
  sample::game_desc d;
  d.archives = {sample::archive{"data\\Items.bif"}};
  d.resources = {
      {"SW1H01", "ITM", std::string(100, 'i'), sample::in_archive{"data\\Items.bif"}, {}}};
  d.dialog = {sample::text("x")};
  sample::write_game(d, dir / "game");
  orvan::run rs;
  load::game g;
  console_of([&] { g = load::load_game(rs, load::game_settings{.game_paths = {dir / "game"}}); });
  // The archive is read from the disk; the extracted file is written into memory.
  platform::memory_fs m;
  m.directories.insert("out");
  m.fail_write_after = 40;
  platform::file_system fs = platform::in_memory(m);
  rs.files = &fs;
  std::string printed = console_of([&] { driver::extract_resources(g, {"SW1H01.ITM"}, "out"); });
  EXPECT_NE(printed.find("[SW1H01.ITM] cannot write [out/SW1H01.ITM]: "), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("No space left on device"), std::string::npos) << printed;
  EXPECT_TRUE(m.files.empty());
  // With room, the file is there whole.
  m.fail_write_after.reset();
  console_of([&] { driver::extract_resources(g, {"SW1H01.ITM"}, "out"); });
  EXPECT_EQ(m.files,
            (std::map<std::string, std::string>{{"out/SW1H01.ITM", std::string(100, 'i')}}));
}

}  // namespace
}  // namespace orvan::util
