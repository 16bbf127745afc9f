// A game for script tests: an empty KEY, a fresh override directory on the search path
// (tests put IDS tables and other resources there), optionally the BG2-like IDS tables of
// the fixtures behind it, and a string table the test fills.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "game/load.hpp"
#include "platform/platform.hpp"
#include "script/ids.hpp"

namespace orvan::script_test {

namespace fs = std::filesystem;

inline const std::string bg2_ids_dir = std::string(ORVAN_FIXTURES_DIR) + "/bg2-ids";

class ScriptGame : public ::testing::Test {
 protected:
  // with_bg2_ids: put the fixture tables on the search path after the override directory.
  void make_game(bool with_bg2_ids) {
    dir_ = fs::temp_directory_path() /
           ("orvan-script-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "override");
    platform::forget_cached_directories();
    load::reset_settings();
    ids::clear_ids_cache();
    load::add_search_path((dir_ / "override").string());
    if (with_bg2_ids) load::add_search_path(bg2_ids_dir);
    g_.game_dir = dir_.string();
  }
  void SetUp() override { make_game(true); }
  void TearDown() override {
    ids::clear_ids_cache();
    load::reset_settings();
    fs::remove_all(dir_);
    platform::forget_cached_directories();
  }

  // Writes a resource into the override directory.
  void put(const std::string& file_name, const std::string& bytes) {
    std::ofstream(dir_ / "override" / file_name, std::ios::binary) << bytes;
    platform::forget_cached_directories();
  }
  void add_string(const std::string& text, const std::string& sound = "") {
    tlk::tlk_entry e;
    e.text = text;
    e.sound = sound;
    g_.dialog.push_back(e);
  }

  fs::path dir_;
  load::game g_;
};

// What f printed on standard output (also when it fails).
inline std::string captured(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace orvan::script_test
