// The dialogue modules keep process-wide state (their switches, the origin index, the
// translation numbering of the run); tests start and end with it as at start-up.
#pragma once

#include <gtest/gtest.h>

#include "dialog/d_emit.hpp"
#include "dialog/dlg.hpp"

namespace orvan::dialog_test {

inline void reset_dialogue_state() {
  dlg::reset_settings();
  dlg::clear_origin_index();
  d_emit::set_tra_references(false);
  d_emit::reset_translation_numbering();
}

// A test fixture that does so around every test.
class DialogueStateTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_dialogue_state(); }
  void TearDown() override { reset_dialogue_state(); }
};

}  // namespace orvan::dialog_test
