#include "installer/tp_log.hpp"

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

// Names are matched exactly: two names differing in letter case are two mods.
TEST(TpLog, QueriesMatchNamesExactly) {
  install_log log = {{"Mod.tp2", 0, 3, component_status::Installed},
                     {"mod.tp2", 0, 3, component_status::Permanently_Uninstalled},
                     {"mod.tp2", 0, 4, component_status::Temporarily_Uninstalled}};
  EXPECT_TRUE(already_installed(log, "Mod.tp2", 3));
  EXPECT_FALSE(already_installed(log, "mod.tp2", 3));
  EXPECT_FALSE(already_installed(log, "MOD.TP2", 3));
  EXPECT_TRUE(already_installed(log, "mod.tp2", 4));
  EXPECT_TRUE(temporarily_uninstalled(log, "mod.tp2", 4));
  EXPECT_FALSE(temporarily_uninstalled(log, "Mod.tp2", 3));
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
  util::set_backup_dir(r, "bk", 0);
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
