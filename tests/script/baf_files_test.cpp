// The operations the installer is handed: a BAF file compiled into override with a backup
// of the old script, and a script text parsed as BAF or BCS by its name.
#include <gtest/gtest.h>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "dialog/tra.hpp"
#include "game/sample_support.hpp"
#include "script/baf.hpp"
#include "script_fixture.hpp"

namespace orvan::script_test {
namespace {

using testing_support::failure_of;

// The game's directory is the current one, as when the installer runs.
class BafFiles : public ScriptGame {
 protected:
  // The base class has to run first, since the game directory must exist before it can become the
  // current one. The old path is kept for TearDown, and the cached directories are dropped because
  // they may describe the previous one.
  void SetUp() override {
    ScriptGame::SetUp();
    old_ = fs::current_path();
    fs::current_path(dir_.path);
    platform::forget_cached_directories();
  }
  void TearDown() override {
    // Ends the backup set while the game directory is still current, because the backup directory
    // was given as a relative path. The steps of SetUp are then undone in reverse order.
    util::end_backup_set(rs.backups);
    fs::current_path(old_);
    ScriptGame::TearDown();
  }
  // The resolver points at tr_ and g_ and does not own them. Each call builds a new one, but texts
  // added through any of them end up in the same tr_.
  tra::resolver texts() { return {&tr_, &g_, nullptr}; }
  fs::path old_;
  tra::translations tr_;
};

constexpr const char* script_text = "IF\n  See([PC])\nTHEN\n  RESPONSE #100\n    Wait(2)\nEND\n";

TEST_F(BafFiles, CompileToOverrideBacksUpTheOldScript) {
  sample::write_file(dir_ / "mymod/Guard.baf", script_text);
  sample::write_file(dir_ / "override/GUARD.BCS", "old script");
  sample::make_directories(dir_ / "mymod/backup");
  // Must come before the compile, otherwise the overwritten script would have no place to be
  // saved.
  util::set_backup_dir(rs, "mymod/backup", 0);
  std::string printed =
      captured([&] { baf::compile_baf_to_override(g_, texts(), "mymod/Guard.baf"); });
  EXPECT_NE(printed.find("[mymod/Guard.baf] parsed\n"), std::string::npos) << printed;
  // The expected bytes come from compiling the same text under another name, so the name must not
  // influence the result.
  bcs::script expected;
  captured([&] { expected = baf::compile_baf(rs, "x", script_text, {&g_, texts()}); });
  EXPECT_EQ(sample::read_file(dir_ / "override/GUARD.BCS"), bcs::bcs_text(expected, false));
  // The set is ended before the saved copy and the list of changed files are read back. Both use
  // the name derived from the source, Guard.bcs, although the script in override is spelled
  // GUARD.BCS.
  util::end_backup_set(rs.backups);
  EXPECT_EQ(sample::read_file(dir_ / "mymod/backup/0/Guard.bcs"), "old script");
  EXPECT_EQ(sample::read_file(dir_ / "mymod/backup/0/UNINSTALL.0"), "override/Guard.bcs\n");
}

TEST_F(BafFiles, AFailedCompileLeavesOverrideAlone) {
  sample::write_file(dir_ / "mymod/Guard.baf", "IF\n  Sea([PC])\nTHEN\nEND\n");
  sample::write_file(dir_ / "override/GUARD.BCS", "old script");
  auto r = failure_of([&] { baf::compile_baf_to_override(g_, texts(), "mymod/Guard.baf"); });
  EXPECT_EQ(r.message, syntax::syntax_error_text);
  EXPECT_NE(r.console.find("\n[mymod/Guard.baf] PARSE ERROR at line 2 column 3-5\nNear Text: Sea\n"
                           "\t[Sea] not found in TRIGGER.IDS\n"),
            std::string::npos)
      << r.console;
  // One line names the file; the installer's compile adds none.
  EXPECT_NE(r.console.find("ERROR: parsing [mymod/Guard.baf]: syntax error\n"), std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("error compiling"), std::string::npos) << r.console;
  // The old script must survive byte for byte, so the compile has to succeed completely before
  // override is touched.
  EXPECT_EQ(sample::read_file(dir_ / "override/GUARD.BCS"), "old script");
}

TEST_F(BafFiles, ScriptTextIsBafOrBcsByItsName) {
  bcs::script from_baf, from_bcs, upper;
  std::string printed = captured([&] {
    from_baf = baf::parse_script_text(g_, texts(), "mymod/patch.baf", script_text);
    upper = baf::parse_script_text(g_, texts(), "PATCH.BaF", script_text);
    from_bcs = baf::parse_script_text(g_, texts(), "GUARD.BCS", bcs::bcs_text(from_baf, false));
  });
  ASSERT_EQ(from_baf.size(), 1u);
  EXPECT_EQ(from_baf[0].triggers[0].id, 0x401C);
  // Only the extension decides, in any mix of cases, and neither the directory nor the spelling of
  // the name changes the result.
  EXPECT_EQ(upper, from_baf);
  EXPECT_EQ(from_bcs, from_baf);
  EXPECT_NE(printed.find("[mymod/patch.baf] parsed\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("[GUARD.BCS] parsed\n"), std::string::npos) << printed;
  // Texts resolve with the translations the installer hands over.
  captured([&] {
    from_baf = baf::parse_script_text(g_, texts(), "t.baf",
                                      "IF True() THEN RESPONSE #1 "
                                      "DisplayString(Myself,~New~) END");
  });
  // The new text receives the current value of next, which then moves on by one, so the strref
  // stored in the action is next - 1.
  EXPECT_EQ(from_baf[0].responses[0].actions[0].int1, tr_.next - 1);
  EXPECT_EQ(tr_.added.size(), 1u);
}

}  // namespace
}  // namespace orvan::script_test
