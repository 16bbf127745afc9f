// A generated game in a temporary directory (the current one) for the installer's action
// tests: items, scripts and the kit and music tables in an archive and in override, one
// backup set started as the installer starts it, a debug log to read the diagnostic
// messages from, and an undo of the backup set that puts back every listed file the way the
// uninstall does.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/arch.hpp"
#include "common/backups.hpp"
#include "common/bytes.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "common/var.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "game/sample_support.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_builders.hpp"
#include "installer/tp_env.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/scripts.hpp"
#include "sample_game/tables.hpp"
#include "script/bcs.hpp"

namespace orvan::tp_test {

inline constexpr const char* bif = "data\\Default.bif";

// An item of 0x200 bytes: the signature, then bytes that count up from `seed`.
inline std::string item_bytes(int seed) {
  std::string b = "ITM V1  ";
  while (b.size() < 0x200) b += static_cast<char>((seed + b.size()) & 0xFF);
  return b;
}

// A compiled script of one block: trigger `trigger_id`, one response with action `action_id`.
inline std::string script_bytes(int trigger_id, int action_id) {
  sample::bcs_block block;
  block.triggers.push_back(sample::bcs_trigger{trigger_id});
  block.responses.push_back(sample::bcs_response{100, {sample::bcs_action{action_id}}});
  return sample::encode_bcs({block}, false);
}

inline sample::game_desc actions_game() {
  sample::game_desc d;
  d.archives = {sample::archive{bif}};
  sample::in_archive in{bif};
  d.resources = {
      {"SW1H01", "ITM", item_bytes(1), in, {}},
      {"SW2H01", "ITM", item_bytes(2), in, {}},
      {"SW1H02", "ITM", item_bytes(3), in, {}},
      {"SW1H03", "SPL", item_bytes(4), in, {}},
      {"RING01", "ITM", item_bytes(5), in, {}},
      {"WTASIGHT", "BCS", script_bytes(16, 3), in, {}},
      {"BALDUR", "BCS", script_bytes(17, 4), sample::in_override{}, {}},
      {"K_FI_H", "2DA", "2DA V1.0\r\n0\r\n   VALUE\r\n0  1\r\n1  2\r\n", in, {}},
  };
  for (auto& t : sample::kit_tables(in)) {
    // One table is already in override, so that changing it backs it up.
    if (t.name == "WEAPPROF") t.where = sample::in_override{};
    d.resources.push_back(std::move(t));
  }
  d.dialog = {sample::text("<NO TEXT>"), sample::text("Hello"), sample::text("Sword"),
              sample::text("Hello")};
  return d;
}

// The paths whose bytes differ between two snapshots (or that only one has).
inline std::vector<std::string> changed(const std::map<std::string, std::string>& a,
                                        const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [p, bytes] : a)
    if (!b.count(p) || b.at(p) != bytes) out.push_back(p);
  for (const auto& [p, bytes] : b)
    if (!a.count(p)) out.push_back(p);
  return out;
}

class ActionsTest : public testing_support::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    reset_state();
    sample::write_game(actions_game(), ".");
    extra_files();
    testing_support::console_of(
        [&] { g_ = load::load_game(r_, load::game_settings{.game_paths = {"."}}); });
    tr_.next = static_cast<std::int64_t>(g_.dialog.size());
    before_ = files();
    ops_.parse_script_text = [this](const std::string& name, const std::string& text) {
      if (util::upper(util::split_extension(name).second) != "BCS")
        throw failure("this test parses only BCS: " + name);
      return bcs::parse_bcs(r_, name, text);
    };
    util::init_log(r_, "test.log");
    platform::make_directory("backup");
    util::set_backup_dir(r_, "backup", 0);
  }
  void TearDown() override {
    util::end_backup_set(r_.backups);
    util::close_log(r_);
    reset_state();
    InTempDir::TearDown();
  }
  // Files a test adds to the game directory before the snapshot is taken.
  virtual void extra_files() {}

  void reset_state() {
    r_.variables = {};
    r_.exit_commands.clear();
  }

  tp::tp_env env() { return tp::tp_env{g_, tr_, ops_, state_, "mymod.tp2", script_}; }

  // Runs the actions as a component does and returns what they printed on the console.
  std::string run(const std::vector<tp::tp_action>& actions) {
    return testing_support::console_of([&] {
      tp::tp_env e = env();
      for (const auto& a : actions) tp::process_action(e, a);
    });
  }
  testing_support::failed run_failing(const std::vector<tp::tp_action>& actions) {
    return testing_support::failure_of([&] {
      tp::tp_env e = env();
      for (const auto& a : actions) tp::process_action(e, a);
    });
  }

  // The debug log written since the last call.
  std::string log_since_last() {
    std::string all = testing_support::read_text_file("test.log");
    std::string fresh = all.substr(log_read_);
    log_read_ = all.size();
    return fresh;
  }

  // Every file of the game directory but the backups and the test's own files.
  static std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
      std::string p = std::filesystem::relative(e.path(), ".").generic_string();
      if (!e.is_regular_file() || p.rfind("backup", 0) == 0 || p == "test.log") continue;
      out[p] = sample::read_file(p);
    }
    return out;
  }
  // The files changed since the snapshot taken before the test's actions.
  std::vector<std::string> changed_since_start() const { return changed(files(), before_); }

  static std::string read(const std::string& path) {
    return platform::exists(path) ? sample::read_file(platform::resolve(path)) : "(missing)";
  }

  // Ends the backup set and undoes it: every listed file gets its backup copy back, or is
  // removed when it had none.
  void undo_backup_set() {
    util::end_backup_set(r_.backups);
    std::vector<std::string> listed;
    std::string list = sample::read_file("backup/0/UNINSTALL.0");
    for (std::size_t start = 0, nl; (nl = list.find('\n', start)) != std::string::npos;
         start = nl + 1)
      listed.push_back(list.substr(start, nl - start));
    auto copies = util::backup_copy_names(listed);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      std::string copy = "backup/0/" + copies[i];
      if (platform::exists(copy))
        sample::write_file(platform::resolve_for_write(listed[i]), sample::read_file(copy));
      else
        platform::remove_file(platform::resolve(listed[i]));
    }
    platform::forget_cached_directories();
  }

  orvan::run r_;
  load::game g_;
  tra::translations tr_;
  tp::operations ops_;
  tp::installer_state state_;
  tp::tp_file script_;
  std::map<std::string, std::string> before_;
  std::size_t log_read_ = 0;
};

}  // namespace orvan::tp_test
