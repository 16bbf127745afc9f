// Control actions and predicates on a generated game.
#include <gtest/gtest.h>

#include "common/arch.hpp"
#include "installer/actions_support.hpp"
#include "installer/tp_control.hpp"

namespace orvan::tp_test {
namespace {

using ControlActions = ActionsTest;

// REQUIRE_FILE and FORBID_FILE share one notion of presence: a file counts only when it exists and
// holds at least one byte. The two files here, one of 3 bytes and one of none, are run through
// both actions.
TEST_F(ControlActions, RequireAndForbidFiles) {
  sample::write_file("present.txt", "abc");
  sample::write_file("empty.txt", "");
  // The files are written behind the back of the platform layer, so its cached directory listings
  // are dropped before the actions look the names up.
  platform::forget_cached_directories();
  EXPECT_EQ(run({act(act_require_file{"present.txt", lit("needed")})}),
            "Checking for required files ...\n");
  // The size goes to the debug log alone. The console check above compares the whole output, so an
  // extra line there would fail it.
  EXPECT_NE(log_since_last().find("[present.txt] 3 bytes"), std::string::npos);
  // An empty file counts as missing.
  auto f = run_failing({act(act_require_file{"empty.txt", lit("Install the game first.")})});
  // The failure carries just the file name, while the author's explanation is printed on the
  // console before the failure leaves the action.
  EXPECT_EQ(f.message, "empty.txt");
  EXPECT_EQ(f.console,
            "Checking for required files ...\n[empty.txt] not found\n\nInstall the game first.\n");
  // The message may be a string-table entry: it shows in its display form.
  f = run_failing({act(act_forbid_file{"present.txt", dlg::Strref{1}})});
  EXPECT_EQ(f.message, "present.txt");
  EXPECT_EQ(f.console,
            "Checking for forbidden files ...\n[present.txt] found: 3 bytes\n\n~Hello~\n");
  // The empty file passes as absent, so the author's message "x" is never printed.
  EXPECT_EQ(run({act(act_forbid_file{"empty.txt", lit("x")})}),
            "Checking for forbidden files ...\n");
  EXPECT_NE(log_since_last().find("[empty.txt] not found (as desired)\n"), std::string::npos);
}

TEST_F(ControlActions, PrintFailAndMkdir) {
  // Entry 3 is the one translation loaded, so @3 resolves below and @4 fails.
  tra::load_translations(tr_, {{3, lit("From the translation")}});
  EXPECT_EQ(run({act(act_print{dlg::TraRef{3}})}), "\nFrom the translation\n");
  auto f = run_failing({act(act_fail{lit("Not on this game.")})});
  EXPECT_EQ(f.message, "Not on this game.");
  EXPECT_EQ(f.console, "FAILURE:\nNot on this game.\n");
  f = run_failing({act(act_print{dlg::TraRef{4}})});
  EXPECT_EQ(f.console, "ERROR: No translation provided for @4\n");

  // Existing and impossible directories are no failure; parents are not created.
  EXPECT_EQ(run({act(act_mkdir{{"mymod", "mymod/sub", "override", "no/such/parent"}})}),
            "Creating 4 directories\n");
  EXPECT_TRUE(util::is_directory(platform::disk(), "mymod/sub"));
  EXPECT_FALSE(platform::exists("no"));
}

// The table pairs each predicate with its expected value and the loop evaluates them one by one.
// Cases that must fail rather than yield false are checked separately after it, because a failure
// would end the loop.
TEST_F(ControlActions, PredicatesAndActionIf) {
  sample::write_file("a.txt", "Some TEXT here");
  sample::write_file("empty.txt", "");
  platform::forget_cached_directories();
  auto exists = [](std::string f) { return pred(pred_file_exists{std::move(f)}); };
  // FILE_CONTAINS of a missing file fails: where it is not evaluated, nothing fails.
  auto unreadable = pred(pred_file_contains{"missing.txt", "x"});
  struct row {
    predicate_ptr p;
    bool value;
  };
  // "Some TEXT here" is 14 bytes long, and a missing file has size 0. The grouped row tells the
  // two readings apart: (true OR false) AND false is false, whereas true OR (false AND false)
  // would be true. The last two rows hold a predicate that fails when evaluated, so they pass only
  // if AND stops at a false left side and OR at a true one.
  const row rows[] = {
      {exists("a.txt"), true},
      {exists("empty.txt"), false},
      {exists("missing.txt"), false},
      {pred(pred_file_size{"a.txt", 14}), true},
      {pred(pred_file_size{"a.txt", 13}), false},
      {pred(pred_file_size{"missing.txt", 0}), true},
      {pred(pred_file_contains{"a.txt", "t[aeiou]xt"}), true},  // case-insensitive
      {pred(pred_file_contains{"a.txt", "^here"}), false},
      {pred(pred_file_exists_in_game{"sw1h01.itm"}), true},
      {pred(pred_file_exists_in_game{"BALDUR.BCS"}), true},
      {pred(pred_file_exists_in_game{"NOSUCH.ITM"}), false},
      {pred(pred_file_exists_in_game{"override/nosuch.itm"}), false},
      {pred(pred_not{exists("missing.txt")}), true},
      // a OR b AND c as the parser groups it: (a OR b) AND c.
      {pred(pred_and{pred(pred_or{exists("a.txt"), exists("missing.txt")}), exists("empty.txt")}),
       false},
      {pred(pred_and{exists("missing.txt"), unreadable}), false},
      {pred(pred_or{exists("a.txt"), unreadable}), true},
  };
  for (const auto& r : rows) {
    bool got = false;
    std::string printed = testing_support::console_of([&] {
      tp_env e = env();
      got = eval_predicate(e, *r.p);
    });
    // The pointer difference is the index of the row, which names the failing case in the output.
    EXPECT_EQ(got, r.value) << &r - rows;
    // A test that is false is no error: nothing says ERROR.
    EXPECT_EQ(printed.find("ERROR"), std::string::npos) << &r - rows << printed;
  }
  auto f = testing_support::failure_of([&] {
    tp_env e = env();
    // Here the left side is true, so AND has to evaluate the right side and its failure comes
    // through.
    eval_predicate(e, *pred(pred_and{exists("a.txt"), unreadable}));
  });
  EXPECT_EQ(f.message, "cannot examine [missing.txt]: No such file or directory");
  EXPECT_NE(f.console.find("ERROR: error loading [missing.txt]\n"), std::string::npos);

  // A name allowed to be missing counts as present.
  g_.settings.allowed_missing = {"NOSUCH.ITM"};
  bool allowed = false;
  testing_support::console_of([&] {
    tp_env e = env();
    allowed = eval_predicate(e, *pred(pred_file_exists_in_game{"NOSUCH.ITM"}));
  });
  EXPECT_TRUE(allowed);

  // The chosen branch runs all its actions in order, and the other branch prints nothing.
  EXPECT_EQ(run({act(act_action_if{exists("a.txt"),
                                   {act(act_print{lit("then 1")}), act(act_print{lit("then 2")})},
                                   {act(act_print{lit("else")})}})}),
            "\nthen 1\n\nthen 2\n");
  EXPECT_NE(log_since_last().find("IF evaluates to true\n"), std::string::npos);
  // An empty ELSE list is valid: a false condition then does nothing beyond its line in the log.
  EXPECT_EQ(run({act(act_action_if{exists("missing.txt"), {act(act_print{lit("then")})}, {}})}),
            "");
  EXPECT_NE(log_since_last().find("IF evaluates to false\n"), std::string::npos);
  // An inner action fails the way it would at the top.
  f = run_failing({act(act_action_if{exists("a.txt"), {act(act_fail{lit("inner")})}, {}})});
  EXPECT_EQ(f.message, "inner");
}

TEST_F(ControlActions, ExitCommandsOnceNewestFirst) {
  // The second "echo one" is a duplicate and is dropped, leaving the first in its place. The two
  // uninstall actions add nothing to the exit commands of an install.
  run({act(act_at_exit{"echo one"}), act(act_at_exit{"VIEW readme.txt"}),
       act(act_at_exit{"echo one"}), act(act_at_uninstall{"echo never"}),
       act(act_at_interactive_uninstall{"echo never"})});
  // run() builds its own environment for each call, so the interactive flag can be set only on one
  // made here.
  tp_env e = env();
  e.interactive_pass = false;
  testing_support::console_of(
      [&] { process_action(e, act(act_at_interactive_exit{"echo not interactive"})); });
  e.interactive_pass = true;
  testing_support::console_of(
      [&] { process_action(e, act(act_at_interactive_exit{"echo interactive"})); });
  std::string viewer = arch::viewer_program();
  // Newest first, the interactive command leads. "echo one" stays last because its repetition did
  // not move it forward, and VIEW has been replaced by the platform's viewer program.
  EXPECT_EQ(r_.exit_commands,
            (std::vector<std::string>{"echo interactive", viewer + " readme.txt", "echo one"}));
}

TEST_F(ControlActions, RandomSeedSeedsTheRunsGenerator) {
  run({act(act_random_seed{1234})});
  std::mt19937 expected(1234);
  // The environment used by run() is gone by now, so the seed must have reached the generator in
  // state_. The first number of std::mt19937 for a given seed is fixed by the C++ standard, which
  // makes the comparison valid on every platform.
  EXPECT_EQ(state_.random(), expected());
}

}  // namespace
}  // namespace orvan::tp_test
