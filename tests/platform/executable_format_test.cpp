// Programs told apart by their first bytes.
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::platform {
namespace {

using sample::temp_dir;

// Checks executable_format on the test binary itself and on small files made from known bytes. On
// Windows the binary must give "MZ" and the test stops early. Elsewhere its first 64 bytes are
// copied once intact and once altered, beside an "MZ" file, a script and a missing path, where the
// last two give an empty string.
TEST(ExecutableFormat, ProgramsByTheirFirstBytes) {
  temp_dir dir;
  std::string own = executable_format(ORVAN_BINARY);
  if (windows) {
    EXPECT_EQ(own, "MZ");
    EXPECT_EQ(executable_format(dir / "missing"), "");
    GTEST_SKIP() << "on Windows: the ELF formats of other machines are not built here";
  }
  EXPECT_EQ(own.rfind("ELF", 0), 0u);
  std::string elf = sample::read_file(ORVAN_BINARY).substr(0, 64);
  std::string other_machine = elf;
  // Offset 18 starts the machine field of an ELF header, so one flipped bit there names another
  // machine.
  other_machine[18] = static_cast<char>(other_machine[18] ^ 1);
  sample::write_file(dir / "same", elf);
  sample::write_file(dir / "other", other_machine);
  sample::write_file(dir / "win.exe", "MZ\x90 the rest");
  sample::write_file(dir / "script", "#!/bin/sh\n");
  EXPECT_EQ(executable_format(dir / "same"), own);
  EXPECT_NE(executable_format(dir / "other"), own);
  EXPECT_EQ(executable_format(dir / "win.exe"), "MZ");
  EXPECT_EQ(executable_format(dir / "script"), "");
  EXPECT_EQ(executable_format(dir / "missing"), "");
}

}  // namespace
}  // namespace orvan::platform
