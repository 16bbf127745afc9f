// What the dialogue tests emit and load with: the D-emission switches and numbering of one
// run, and an origin index that loaded dialogues are recorded in. Each test gets its own.
#pragma once

#include <gtest/gtest.h>

#include "dialog/d_emit.hpp"
#include "dialog/dlg.hpp"

namespace orvan::dialog_test {

class DialogueStateTest : public ::testing::Test {
 protected:
  void SetUp() override { em_.origins = &origins_; }

  orvan::run rs;
  dlg::origin_index origins_;
  d_emit::emission em_;
};

}  // namespace orvan::dialog_test
