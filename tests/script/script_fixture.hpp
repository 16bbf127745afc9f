// A game for script tests: an empty KEY, a fresh override directory on the search path
// (tests put IDS tables and other resources there), optionally the BG2-like IDS tables of
// the fixtures behind it, and a string table the test fills.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "game/load.hpp"
#include "game/sample_support.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"
#include "script/ids.hpp"

namespace orvan::script_test {

namespace fs = std::filesystem;

inline const std::string bg2_ids_dir = std::string(ORVAN_FIXTURES_DIR) + "/bg2-ids";

class ScriptGame : public ::testing::Test {
 protected:
  // with_bg2_ids: put the fixture tables on the search path after the override directory.
  void make_game(bool with_bg2_ids) {
    fs::create_directories(fs::path(dir_.path) / "override");
    platform::forget_cached_directories();
    g_ = load::game();
    g_.run = &rs;
    load::add_search_path(g_.settings, dir_ / "override");
    if (with_bg2_ids) load::add_search_path(g_.settings, bg2_ids_dir);
    g_.game_dir = dir_.path;
  }
  void SetUp() override { make_game(true); }
  void TearDown() override { platform::forget_cached_directories(); }

  // Writes a resource into the override directory.
  void put(const std::string& file_name, const std::string& bytes) {
    sample::write_file(dir_ / ("override/" + file_name), bytes);
    platform::forget_cached_directories();
  }
  void add_string(const std::string& text, const std::string& sound = "") {
    g_.dialog.push_back(sample::text(text, sound));
  }

  orvan::run rs;
  sample::temp_dir dir_;
  load::game g_;
};

// What f printed on standard output (also when it fails).
inline std::string captured(const std::function<void()>& f) {
  return testing_support::console_of(f);
}

// The BAF text of a script of the bundled game, given the game's string table.
inline std::string bundled_baf(const std::string& name, const tlk::tlk_table& dialog) {
  auto shown = [&](std::size_t strref) {
    const tlk::tlk_entry& e = dialog.at(strref);
    return "~" + e.text.str() + "~" + (e.sound.empty() ? "" : " [" + e.sound + "]");
  };
  if (name == "BALDUR")
    return "IF\n"
           "  Global(\"Chapter\",\"GLOBAL\",0)\n"
           "THEN\n"
           "  RESPONSE #100\n"
           "    SetGlobal(\"Chapter\",\"GLOBAL\",1)\n"
           "    DisplayString(Myself,289)  // " +
           shown(289) +
           "\n"
           "    Continue()\n"
           "END\n\n"
           "IF\n"
           "  OR(2)\n"
           "    See([ENEMY])\n"
           "    AttackedBy([ANYONE],DEFAULT)\n"
           "  !Dead(\"Ogre01\")  // Ogre01\n"
           "THEN\n"
           "  RESPONSE #60\n"
           "    Attack(NearestEnemyOf(Myself))\n"
           "  RESPONSE #40\n"
           "    ActionOverride(\"Guard01\",MoveToPoint([120.340]))\n"
           "    Wait(2)\n"
           "END\n\n";
  if (name == "OGRE01")
    return "IF\n"
           "  See(Player1)\n"
           "  NumberOfTimesTalkedTo(0)\n"  // the later of two entries with this value
           "  !InParty(\"Imoen\")  // Imoen\n"
           "THEN\n"
           "  RESPONSE #100\n"
           "    StartDialogueNoSet(LastSeenBy(Myself))\n"
           "END\n\n"
           "IF\n"
           "  See([PC.HUMANOID.HUMAN])\n"
           "  Global(\"leaving\",\"LOCALS\",1)\n"
           "THEN\n"
           "  RESPONSE #100\n"
           "    CreateCreature(\"OGRE02\",[500.600],3)  // OGRE02\n"
           "    GiveItemCreate(\"SW1H01\",Player1,1,0,0)  // " +
           shown(1) +
           "\n"
           "    DestroySelf()\n"
           "END\n\n";
  if (name == "AR0100") return "IF\n  True()\nTHEN\nEND\n\n";
  ADD_FAILURE() << "no script " << name << " in the bundled game";
  return "";
}

}  // namespace orvan::script_test
