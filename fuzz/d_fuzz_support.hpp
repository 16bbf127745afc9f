// What the D targets share: the parsed actions they compile.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "dialog/d_grammar.hpp"

namespace orvan::fuzz {

// The actions without the text replacements after the first. Each one may multiply the size
// of every action or trigger text (a pattern that matches between every two characters, or a
// replacement that holds what it replaces several times), up to the largest text a file may
// hold, so a few of them in a row make an input run for seconds without reaching new code.
inline std::vector<dgram::d_action> kept_actions(std::vector<dgram::d_action> actions) {
  bool replaced = false;
  std::erase_if(actions, [&](const dgram::d_action& a) {
    if (!std::holds_alternative<dgram::ReplaceActionText>(a) &&
        !std::holds_alternative<dgram::ReplaceTriggerText>(a) &&
        !std::holds_alternative<dgram::ReplaceTransAction>(a) &&
        !std::holds_alternative<dgram::ReplaceTransTrigger>(a))
      return false;
    return std::exchange(replaced, true);
  });
  return actions;
}

}  // namespace orvan::fuzz
