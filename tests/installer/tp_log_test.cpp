#include "installer/tp_log.hpp"
#include "installer/uninstall.hpp"

#include <gtest/gtest.h>

#include "common/backups.hpp"
#include "common/run.hpp"
#include "game/sample_support.hpp"
#include "installer/tp_parser.hpp"
#include "platform/file_system.hpp"
#include "syntax/source.hpp"

namespace orvan::tp {
namespace {

using testing_support::console_of;

TEST(TpLog, TextOfEveryStatus) {
  orvan::run r;
  install_log log = {{"SETUP-FOO.TP2", 1, 2, component_status::Installed},
                     {"a.tp2", 0, 0, component_status::Permanently_Uninstalled},
                     {"a.tp2", 0, 1, component_status::Temporarily_Uninstalled}};
  std::string text;
  std::string printed = console_of([&] { text = install_log_text(r, log); });
  EXPECT_EQ(text,
            "// Log of Currently Installed Orvan Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "~SETUP-FOO.TP2~ #1 #2\n"
            "// Recently Uninstalled: ~a.tp2~ #0 #0\n");
  EXPECT_EQ(printed,
            "Internal Error: saving a log with temporarily uninstalled module [a.tp2] 0 1\n");
  EXPECT_EQ(console_of([&] { dump_install_log(r, log); }),
            "SETUP-FOO.TP2 1 2 Installed\na.tp2 0 0 Permanently_Uninstalled\n"
            "a.tp2 0 1 Temporarily_Uninstalled\n");
}

// A name is written whole, even with a byte in it that ends a C string, and reads back as it
// was.
TEST(TpLog, TextReadsBackAsTheSameComponents) {
  const std::string name(
      "SETUP-BA\0\0\0\0"
      "2",
      13);
  orvan::run r;
  std::string text = install_log_text(r, {{name, 0, 12, component_status::Installed}});
  syntax::source src = syntax::make_source(r, "Orvan.log", text);
  std::vector<log_line> lines = parse_log(src);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tp2_name, name);
  EXPECT_EQ(lines[0].component, 12);
}

// A name with a tilde is written so that it reads back.
TEST(TpLog, NameWithATildeReadsBack) {
  orvan::run r;
  install_log log = {{"my~mod.tp2", 0, 1, component_status::Installed}};
  std::string text = install_log_text(r, log);
  EXPECT_NE(text.find("\n\"my~mod.tp2\" #0 #1\n"), std::string::npos) << text;
  syntax::source src = syntax::make_source(r, "Orvan.log", text);
  EXPECT_EQ(log_of_lines(parse_log(src)), log);
}

// One mod under the names it is given: letter case, "./" in front and the direction of
// the slashes do not matter (Setup mode logs the name upper-cased, a user may type "./").
TEST(TpLog, NamesAreComparedIgnoringCaseAndHowThePathIsWritten) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"roadwarden.tp2", "ROADWARDEN.TP2", true},
      {"roadwarden.tp2", "./roadwarden.tp2", true},
      {"roadwarden.tp2", ".//./RoadWarden.tp2", true},
      {"mods\\a.tp2", "./mods/A.TP2", true},
      {"setup-\xe9t\xe9.tp2", "SETUP-\xc9T\xc9.TP2", true},  // Latin-1 letters too
      {"roadwarden.tp2", "roadwarden2.tp2", false},
      {"a/roadwarden.tp2", "roadwarden.tp2", false},
      {"../roadwarden.tp2", "roadwarden.tp2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(same_tp2_name(c.a, c.b), c.same);
    install_log log = {{c.a, 0, 3, component_status::Installed},
                       {c.a, 0, 4, component_status::Temporarily_Uninstalled},
                       {c.a, 0, 5, component_status::Permanently_Uninstalled}};
    EXPECT_EQ(already_installed(log, c.b, 3), c.same);
    EXPECT_EQ(already_installed(log, c.b, 4), c.same);
    EXPECT_FALSE(already_installed(log, c.b, 5));
    EXPECT_EQ(temporarily_uninstalled(log, c.b, 4), c.same);
    EXPECT_FALSE(temporarily_uninstalled(log, c.b, 3));
  }
}

// A name is refused for the log only when no quoting can write it so that it reads back.
TEST(TpLog, NamesTheLogCannotHold) {
  EXPECT_TRUE(loggable_tp2_name("my~mod.tp2"));
  EXPECT_TRUE(loggable_tp2_name("my\"mod.tp2"));
  EXPECT_FALSE(loggable_tp2_name("my~\"mod.tp2"));
  EXPECT_FALSE(loggable_tp2_name("my\nmod.tp2"));
}

// The list of a backup set grows a line per file; a last line cut short (the program ended
// in the middle of adding it) names no file the restore touches.
TEST(TpLog, ListLinesAreAddedAndACutLastLineIsLeftOut) {
  platform::memory_fs m;
  m.directories = {"bk", "override"};
  m.files["override/OLD.ITM"] = "old";
  platform::file_system fs = platform::in_memory(m);
  orvan::run r;
  r.files = &fs;
  util::set_backup_dir(r, "bk", 0, "a.tp2");
  util::backup_if_needed(r, "override/NEW.ITM");
  util::backup_if_needed(r, "override/OLD.ITM");
  EXPECT_EQ(m.files["bk/0/UNINSTALL.0"], "override/NEW.ITM\noverride/OLD.ITM\n");
  EXPECT_EQ(m.files["bk/0/OLD.ITM"], "old");

  m.files["override/NEW.ITM"] = "new";
  m.files["override/OLD.ITM"] = "changed";
  m.files["override/N"] = "another file";
  m.files["bk/0/UNINSTALL.0"] += "override/N";  // cut before its line end
  tp_file script;
  script.backup = "bk";
  script.components.resize(1);
  console_of([&] { restore_component_files(r, script, "a.tp2", 0, false); });
  EXPECT_EQ(m.files.count("override/NEW.ITM"), 0u);
  EXPECT_EQ(m.files["override/OLD.ITM"], "old");
  EXPECT_EQ(m.files["override/N"], "another file");
}

}  // namespace
}  // namespace orvan::tp
