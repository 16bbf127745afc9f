// The built program on badly damaged games: each damaged file is reported, the run goes on
// or stops as for any failure, and the exit status says which.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "driver/support.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan::driver_test {
namespace {

// Patches the bytes of a resource of the bundled game, wherever it is stored.
void patch_resource(sample::game_desc& g, const std::string& name, const std::string& ext,
                    std::size_t at, const std::string& bytes) {
  // The description in memory is changed, so this has to run before write_game turns it into
  // files. The first resource with exactly this name and extension is patched and the search ends
  // there.
  for (auto& r : g.resources)
    if (r.name == name && r.ext == ext) {
      // std::string::replace would lengthen the resource if the patch crossed its end, and the row
      // would then test some other damage. A failed ASSERT leaves this helper alone: the test goes
      // on with the resource unpatched.
      ASSERT_LE(at + bytes.size(), r.bytes.size()) << name;
      r.bytes.replace(at, bytes.size(), bytes);
      return;
    }
  ADD_FAILURE() << "no resource " << name << "." << ext;
}

// One row of the test: how to spoil the game, what to ask of the program and what must come of it.
// A row that leaves out the last two fields expects a run that reaches its end with status 0.
struct damage_case {
  const char* what;
  std::function<void(sample::game_desc&)> damage;
  std::vector<std::string> args;   // after --game game --out out
  std::vector<std::string> shown;  // printed on the standard output, in this order
  std::vector<std::string> files;  // written into out/ all the same
  int exit_code = 0;               // 1 when the run stopped
  std::string once = "";           // printed exactly once, when given
};

TEST(DamagedGame, EveryDamagedFileIsReportedAndTheExitStatusSaysWhetherTheRunStopped) {
  const std::string ids_dir = sample::default_ids_dir();
  const std::vector<damage_case> cases = {
      {"truncated CHITIN.KEY",
       [](sample::game_desc& g) {
         // Cutting the file to 100 bytes leaves its start in place but puts the resource table
         // beyond the end, hence the "(100 bytes)" in the expected message.
         g.edit = [](const std::string& path, std::string& bytes) {
           if (path == "CHITIN.KEY") bytes.resize(100);
         };
       },
       {"--list-biffs"},
       {"\nERROR: KEY file [game/chitin.key]: the resource table (",
        "lies outside the file (100 bytes)\n"},
       {},
       1},
      {"dialogue in override one byte too large to load",
       [](sample::game_desc& g) {
         // One byte over the limit of 16777211 that the message names, so the size alone is enough
         // to have it refused.
         g.raw_files.push_back({"override/SAMGUARD.DLG", std::string(16777212, '\0')});
       },
       {"SAMGUARD.DLG"},
       {"ERROR: [game/override/SAMGUARD.DLG] has size 16777212: TOO BIG FOR ORVAN (max "
        "16777211)\n",
        "ERROR: problem handling [SAMGUARD]: error loading game/override/SAMGUARD.DLG\n"},
       {},
       1},
      {"damaged compressed archive",
       [](sample::game_desc& g) {
         // The path is upper-cased before the comparison because the archive's name has mixed case
         // on disk. XOR with 0x33 changes every one of the 64 bytes from the middle on and keeps
         // the file's length.
         g.edit = [](const std::string& path, std::string& bytes) {
           if (util::upper(path) == "DATA/AREA000A.BIF")
             for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
               bytes[i] ^= 0x33;
         };
       },
       {"--biff-get", "AR0100.*", "--biff-get", "SAMGUARD.DLG"},
       {"[out/SAMGUARD.DLG] ",
        "ERROR: BIFF [game/data/AREA000A.bif] cannot be loaded: uncompress\n[AR0100.TIS] "
        "uncompress\n",
        "ERROR: BIFF [game/data/AREA000A.bif] cannot be loaded: uncompress\n[AR0100LN.BMP] "
        "uncompress\n"},
       {"SAMGUARD.DLG"},
       0,
       "] creating temp file\n"},
      {"dialogue whose state count runs past its end",
       [](sample::game_desc& g) {
         // The huge count must not cost the other dialogue its output, nor this one: both D files
         // are expected, SAMMERCH first, the reverse of the arguments.
         patch_resource(g, "SAMGUARD", "DLG", 8, util::write_int(0x7fffffff));
       },
       {"SAMGUARD.DLG", "SAMMERCH.DLG"},
       {"ERROR: problem loading state ", "[SAMGUARD.DLG] ", " lies outside the ",
        "[out/SAMMERCH.D] created from", "[out/SAMGUARD.D] created from [SAMGUARD.DLG]\n"},
       {"SAMGUARD.D", "SAMMERCH.D"}},
      {"damaged IDS table in an archive",
       [](sample::game_desc& g) { patch_resource(g, "TRIGGER", "IDS", 20, "~~~~"); },
       {"--biff-get", "BALDUR.BCS", "out/BALDUR.BCS"},
       {"[TRIGGER.IDS] LEXER ERROR at line 2", "ERROR: parsing [TRIGGER.IDS]: syntax error\n"},
       {"BALDUR.BCS"},
       1},
      {"item whose effect table lies past its end",
       [](sample::game_desc& g) {
         patch_resource(g, "SW1H01", "ITM", 0x6a, util::write_int(0x7fffff00));
       },
       {"--list-eff", "SW1H01.ITM"},
       {"[SW1H01.ITM] has effects:\noops\n"},
       {}},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    sample::game_desc g = sample::bundled_game(ids_dir);
    // Damage comes before writing, since both the patches and the edit hook belong to the
    // description. The game is built anew for each row, so no damage reaches the next one.
    c.damage(g);
    sample::write_game(g, dir / "game");
    sample::make_directories(dir / "out");
    std::vector<std::string> args = {"--game", "game", "--out", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = run_program(dir, {args, "", "xterm"});
    EXPECT_EQ(r.exit_code, c.exit_code);
    std::size_t at = 0;
    for (const std::string& s : c.shown) {
      // Each piece is looked for after the end of the one before, which checks the order as well
      // as the presence. A missing piece leaves the position alone, so the later pieces are still
      // checked from there.
      std::size_t found = r.out.find(s, at);
      EXPECT_NE(found, std::string::npos) << s << "\n---\n" << r.out;
      if (found != std::string::npos) at = found + s.size();
    }
    for (const std::string& f : c.files) EXPECT_TRUE(platform::exists(dir / ("out/" + f))) << f;
    // The whole output is counted here, not just the part after the last match. In the archive row
    // two resources fail, yet the temporary file may be announced a single time.
    if (!c.once.empty()) {
      EXPECT_EQ(count(r.out, c.once), 1u) << c.once;
    }
  }
}

}  // namespace
}  // namespace orvan::driver_test
