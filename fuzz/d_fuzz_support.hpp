// What the D targets share: the parsed actions they compile.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "dialog/d_grammar.hpp"

namespace orvan::fuzz {

// The actions without those whose work grows faster than the input, up to what a file may
// hold, so that an input runs for seconds without reaching new code: the text replacements
// after the first (each may multiply the size of every action or trigger text: a pattern that
// matches between every two characters, or a replacement that holds what it replaces several
// times), and chains of more than a few hundred lines (a run of conditional lines gives
// transitions in the square of its length).
inline std::vector<dgram::d_action> kept_actions(std::vector<dgram::d_action> actions) {
  bool replaced = false;
  std::erase_if(actions, [&](const dgram::d_action& a) {
    if (const auto* c = std::get_if<dgram::Chain>(&a)) return c->chain.lines.size() > 300;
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
