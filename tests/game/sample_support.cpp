// Every test binary run removes the temporary copies of compressed archives it made, as
// the program does at the end of a run.
#include <gtest/gtest.h>

#include "common/util.hpp"

namespace {

struct exit_actions_at_end : ::testing::Environment {
  void TearDown() override { orvan::util::run_exit_actions(); }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new exit_actions_at_end);

}  // namespace
