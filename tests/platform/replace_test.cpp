// Replacing a file at once with a copy of another, and telling programs apart by their
// first bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/failure.hpp"
#include "platform/platform.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::platform {
namespace {

namespace fs = std::filesystem;
using sample::temp_dir;

// Directory iteration has no fixed order, so the names are sorted to let a test compare the whole
// listing at once.
std::vector<std::string> names_in(const temp_dir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceWithCopy, TheCopyTakesTheOldPermissions) {
  temp_dir dir;
  sample::write_file(dir / "new", "new bytes");
  sample::write_file(dir / "Target", "old");
  // Mode 0544: the owner may not write the target, so an ordinary user could not replace it by
  // opening it for writing.
  fs::permissions(dir / "Target", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::others_read);
  replace_with_copy(dir / "target", dir / "new");  // found in any letter case
  EXPECT_EQ(sample::read_file(dir / "Target"), "new bytes");
  EXPECT_EQ(fs::status(dir / "Target").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                fs::perms::others_read);
  // The exact listing shows two things: no extra file is left behind, and the target keeps its
  // spelling "Target" though the call said "target". Uppercase sorts first by byte value.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Target", "new"}));
}

TEST(ReplaceWithCopy, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  temp_dir dir;
  sample::write_file(dir / "target", "old");
  // Two sources that cannot be copied: a path that does not exist and a directory.
  for (const std::string& source : {dir / "missing", dir.path}) {
    EXPECT_THROW(replace_with_copy(dir / "target", source), failure) << source;
    EXPECT_EQ(sample::read_file(dir / "target"), "old");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"target"}));
  }
  // The message is examined here, so a plain throw check would not do: it has to name the file
  // that was to be replaced, in brackets.
  try {
    replace_with_copy(dir / "absent", dir / "target");
    ADD_FAILURE() << "a missing file was replaced";
  } catch (const failure& e) {
    EXPECT_NE(std::string(e.what()).find("[" + dir / "absent" + "]"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"target"}));
}

TEST(ExecutableFormat, ProgramsByTheirFirstBytes) {
  temp_dir dir;
  std::string own = executable_format(ORVAN_BINARY);
  EXPECT_EQ(own.rfind("ELF", 0), 0u);
  // 64 bytes are the length of a 64-bit ELF header, so the format is told from the header without
  // the rest of the program.
  std::string elf = sample::read_file(ORVAN_BINARY).substr(0, 64);
  std::string other_machine = elf;
  // Byte 18 begins the machine field of the ELF header. Flipping its lowest bit keeps a valid ELF
  // start but names another processor.
  other_machine[18] = static_cast<char>(other_machine[18] ^ 1);
  sample::write_file(dir / "same", elf);
  sample::write_file(dir / "other", other_machine);
  sample::write_file(dir / "win.exe", "MZ\x90 the rest");
  sample::write_file(dir / "script", "#!/bin/sh\n");
  EXPECT_EQ(executable_format(dir / "same"), own);
  EXPECT_NE(executable_format(dir / "other"), own);
  EXPECT_EQ(executable_format(dir / "win.exe"), "MZ");
  EXPECT_EQ(executable_format(dir / "script"), "");
  // A missing file gives the same empty answer as an unknown format, not an exception.
  EXPECT_EQ(executable_format(dir / "missing"), "");
}

}  // namespace
}  // namespace orvan::platform
