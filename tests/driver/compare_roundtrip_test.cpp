// The REPLACE block of two dialogues does what it claims: applied with the D compiler to the
// first dialogue, it gives the second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/dlg.hpp"
#include "driver/support.hpp"
#include "sample_game/dialogues.hpp"

namespace orvan::driver_test {
namespace {

dlg::dlg read_dlg(const std::string& name, const std::string& bytes) {
  orvan::run r;
  ::testing::internal::CaptureStdout();  // the "loaded" report
  dlg::dlg d = dlg::load_dlg(r, name, bytes);
  ::testing::internal::GetCapturedStdout();
  return d;
}

TEST(CompareRoundTrip, TheReplaceBlockTurnsTheFirstDialogueIntoTheSecond) {
  temp_dir dir;
  sample::game_desc g = sample::bundled_game();
  sample::dialogue_desc a = sample::generated_dialogue(0, 60, 300, 1);
  sample::dialogue_desc b = a;  // the same name: its transitions lead into the first
  // Six states change, each in another part; which states have a trigger stays the same,
  // so the others keep their weights.
  b.states[0].say = 7;
  std::size_t triggered = 1;
  while (a.states[triggered].trigger.empty()) ++triggered;
  b.states[triggered].trigger = "Global(\"changed\",\"GLOBAL\",1)";
  b.states[40].lines.push_back(
      {std::nullopt, 9, std::nullopt, std::string("SetGlobal(\"x\",\"GLOBAL\",2)"), "12", 0});
  b.states[41].lines.erase(b.states[41].lines.begin());
  b.states[42].lines[0].next = b.states[42].lines[0].next == "EXIT" ? "1" : "EXIT";
  b.states[59].say = 11;
  g.resources.push_back({"GEN0", "DLG", sample::dlg_bytes(a), sample::in_override{}, {}});
  g.resources.push_back({"GEN0B", "DLG", sample::dlg_bytes(b), sample::in_override{}, {}});
  sample::write_game(g, dir / "game");

  run_result r = run_program(dir, {{"--game", "game", "--dcmp-from", "GEN0.DLG", "--dcmp-to",
                                    "GEN0B.DLG", "--textout", "patch.d"},
                                   "",
                                   "xterm"});
  std::string patch = read_text_output(dir / "patch.d");
  ASSERT_EQ(patch.rfind("REPLACE ~GEN0~\n\n", 0), 0u) << patch << r.out;
  EXPECT_EQ(count(patch, "THEN BEGIN "), 6u) << patch;

  platform::make_directory(dir / "out");
  r = run_program(dir, {{"--game", "game", "patch.d", "--out", "out"}, "", "xterm"});
  dlg::dlg patched = read_dlg("GEN0", read_text(dir / "out/GEN0.DLG"));
  dlg::dlg expected = read_dlg("GEN0", sample::dlg_bytes(b));
  ASSERT_EQ(patched.states.size(), expected.states.size()) << r.out;
  for (std::size_t i = 0; i < expected.states.size(); ++i)
    EXPECT_EQ(patched.states[i], expected.states[i]) << "state " << i;
}

}  // namespace
}  // namespace orvan::driver_test
