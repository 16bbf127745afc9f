// The program as it is built, installed and documented: the manual page beside the sources
// (every option of the usage listing in it, and it renders), what cmake --install puts under
// a prefix, a configure without the test libraries, and the fuzz script's own usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/support.hpp"
#include "support/system.hpp"

namespace orvan::driver_test {
namespace {

const std::string source_dir = ORVAN_SOURCE_DIR;

bool have(const std::string& command) {
  return platform::run_shell("command -v " + command + " >/dev/null 2>&1") == 0;
}

// Runs a command line; its two streams together.
int run_capturing(const temp_dir& dir, const std::string& command, std::string& output) {
  std::string file = dir / ".output";
  int rc = platform::run_shell(command + " >" + platform::quote_for_shell(file) + " 2>&1");
  output = read_text(file);
  return rc;
}

TEST(ManPage, HoldsEveryOptionOfTheUsageListingAndTheExitCodes) {
  std::string page = read_text(source_dir + "/orvan.1");
  ASSERT_FALSE(page.empty());
  std::string listing = expected_listing();
  std::size_t options = 0;
  for (std::size_t at = listing.find("\n  -"); at != std::string::npos;
       at = listing.find("\n  -", at + 1)) {
    std::string key = listing.substr(at + 3, listing.find_first_of(" \t", at + 3) - at - 3);
    // In the page's source every "-" of an option is written "\-".
    std::string written;
    for (char c : key) written += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(written), std::string::npos) << key;
    ++options;
  }
  EXPECT_GT(options, 50u);
  for (const char* part :
       {".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES", "Orvan.log", "UNINSTALL.", "BACKUP"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  for (const char* code : {".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n"})
    EXPECT_NE(page.find(code), std::string::npos) << code;
}

TEST(ManPage, Renders) {
  temp_dir dir;
  std::string page = platform::quote_for_shell(source_dir + "/orvan.1");
  if (!have("groff") && !have("man")) GTEST_SKIP() << "neither groff nor man is installed";
  std::string out;
  if (have("groff")) {
    // Every warning counts.
    EXPECT_EQ(run_capturing(dir, "groff -man -Tutf8 -ww -z " + page, out), 0) << out;
    EXPECT_EQ(out, "");
  }
  if (have("man")) {
    EXPECT_EQ(run_capturing(dir, "MANWIDTH=80 man -l " + page, out), 0) << out;
    EXPECT_NE(out.find("EXIT STATUS"), std::string::npos) << out;
    EXPECT_NE(out.find("--language"), std::string::npos) << out;
  }
}

// The program and its manual page, and nothing of the tests.
TEST(Build, InstallPutsTheProgramAndItsPageUnderThePrefix) {
  ORVAN_SKIP_ON_WINDOWS("the build's own tools (cmake, the scripts) run on the build machine");
  temp_dir prefix;
  std::string out;
  ASSERT_EQ(run_capturing(prefix,
                          platform::quote_for_shell(ORVAN_CMAKE) + " --install " +
                              platform::quote_for_shell(ORVAN_BUILD_DIR) + " --prefix " +
                              platform::quote_for_shell(prefix / "usr"),
                          out),
            0)
      << out;
  std::set<std::string> installed;
  for (const auto& e : std::filesystem::recursive_directory_iterator(prefix / "usr"))
    if (!e.is_directory())
      installed.insert(std::filesystem::relative(e.path(), prefix / "usr").generic_string());
  EXPECT_EQ(installed, (std::set<std::string>{"bin/orvan", "share/man/man1/orvan.1"}));
  EXPECT_EQ(run_capturing(prefix,
                          platform::quote_for_shell(prefix / "usr/bin/orvan") + " --version", out),
            0);
  EXPECT_EQ(out, "Orvan version 104\n");
}

// Without GoogleTest and Google Benchmark the program is still built: the configure says
// which parts it skips, and only those are missing.
TEST(Build, AConfigureWithoutTheTestLibrariesSaysWhatItSkips) {
  ORVAN_SKIP_ON_WINDOWS("the build's own tools (cmake, the scripts) run on the build machine");
  temp_dir dir;
  std::string cmake = platform::quote_for_shell(ORVAN_CMAKE);
  std::string out;
  ASSERT_EQ(
      run_capturing(dir,
                    cmake + " -S " + platform::quote_for_shell(source_dir) + " -B " +
                        platform::quote_for_shell(dir / "b") + " -G " +
                        platform::quote_for_shell(ORVAN_CMAKE_GENERATOR) +
                        " -DCMAKE_CXX_COMPILER=" + platform::quote_for_shell(ORVAN_CXX_COMPILER) +
                        " -DCMAKE_C_COMPILER=" + platform::quote_for_shell(ORVAN_C_COMPILER) +
                        " -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
                        " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
                    out),
      0)
      << out;
  EXPECT_NE(out.find("GoogleTest is not installed: the tests are skipped"), std::string::npos)
      << out;
  EXPECT_NE(out.find("(ORVAN_TESTS)"), std::string::npos) << out;
  EXPECT_NE(out.find("Google Benchmark is not installed: the benchmarks are skipped"),
            std::string::npos)
      << out;
  std::string targets;
  ASSERT_EQ(run_capturing(
                dir, cmake + " --build " + platform::quote_for_shell(dir / "b") + " --target help",
                targets),
            0)
      << targets;
  EXPECT_NE(targets.find("orvan"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("orvan_tests"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("_bench"), std::string::npos) << targets;
}

TEST(Scripts, FuzzHelpPrintsItsUsage) {
  ORVAN_SKIP_ON_WINDOWS("the build's own tools (cmake, the scripts) run on the build machine");
  temp_dir dir;
  std::string fuzz = platform::quote_for_shell(source_dir + "/scripts/fuzz");
  std::string out;
  EXPECT_EQ(run_capturing(dir, fuzz + " --help", out), 0) << out;
  EXPECT_EQ(out.rfind("Runs the fuzz targets: scripts/fuzz [--seeds-only]", 0), 0u) << out;
  EXPECT_NE(out.find("--help prints this text"), std::string::npos) << out;
  // An option it does not know is no target.
  EXPECT_EQ(run_capturing(dir, fuzz + " --bogus", out), 2) << out;
  EXPECT_EQ(out.rfind("scripts/fuzz: unknown option --bogus\nRuns the fuzz targets", 0), 0u) << out;
}

}  // namespace
}  // namespace orvan::driver_test
