// Every test ends as a run of the program does: the exit actions it registered (removing the
// temporary copies of compressed archives) run before the next test starts, so that no test
// sees what another left, whatever their order.
#include <gtest/gtest.h>

#include "common/util.hpp"

namespace {

struct exit_actions_after_each_test : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { run_quietly(); }
  // Actions registered outside any test, by a suite's set-up.
  void OnTestProgramEnd(const ::testing::UnitTest&) override { run_quietly(); }
  static void run_quietly() {
    // What the actions print belongs to no test.
    ::testing::internal::CaptureStdout();
    orvan::util::run_exit_actions();
    ::testing::internal::GetCapturedStdout();
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new exit_actions_after_each_test);
  return true;
}();

}  // namespace
