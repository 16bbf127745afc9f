// The round trip the BAF targets check: a compiled script is written as BCS, read back and
// printed as BAF; when it can be printed, the printed text compiles again to the same BCS.
#pragma once

#include <cstdlib>
#include <string>

#include "common/failure.hpp"
#include "dialog/tra.hpp"
#include "fuzz_support.hpp"
#include "script/baf.hpp"
#include "script/baf_emit.hpp"
#include "script/bcs.hpp"

namespace orvan::fuzz {

// Runs f(game, env) with the bundled BG2-like tables and a fresh set of translations, so
// that the strings one input reserves do not pile up over the run.
template <typename F>
void with_baf_env(F f) {
  static scratch_game scratch(true);
  tra::translations tr;
  baf::compile_env env{&scratch.game, {&tr, &scratch.game, nullptr}};
  f(scratch.game, env);
}

inline void check_baf_round_trip(load::game& g, const baf::compile_env& env, const bcs::script& s) {
  std::string compiled = bcs::bcs_text(s, false);
  std::string printed;
  try {
    printed = baf::baf_text(g, bcs::parse_bcs(quiet_run(), "fuzz.bcs", compiled));
  } catch (const failure&) {
    return;  // an entry may declare more parameters of a kind than the model has fields
  }
  bcs::script again;
  try {
    again = baf::compile_baf(quiet_run(), "printed.baf", printed, env);
  } catch (const failure&) {
    std::abort();
  }
  if (bcs::bcs_text(again, false) != compiled) std::abort();
}

// A trigger list or an action list, compiled first with the texts only checked and then
// resolved: the check is the verdict the D parser relies on, so a list that compiles must
// pass it too. The compiled list, as the triggers of a block or its one response, makes the
// round trip.
inline void check_baf_list(std::string_view text, bool triggers) {
  with_baf_env([&](load::game& g, const baf::compile_env& env) {
    auto compile = [&](std::string_view name, const baf::compile_env& e) {
      bcs::condition_response block;
      if (triggers) {
        block.triggers = baf::compile_baf_triggers(quiet_run(), name, text, e);
        block.responses.push_back(bcs::response{100, {}});
      } else {
        block.responses.push_back(
            bcs::response{100, baf::compile_baf_actions(quiet_run(), name, text, e)});
      }
      return block;
    };
    baf::compile_env check = env;
    check.texts.as_written = true;
    bool checked = true;
    try {
      compile("check.baf", check);
    } catch (const failure&) {
      checked = false;
    } catch (const not_found&) {
      checked = false;
    }
    bcs::script s;
    try {
      s.push_back(compile("fuzz.baf", env));
    } catch (const failure&) {
      return;
    } catch (const not_found&) {
      return;
    }
    if (!checked) std::abort();
    check_baf_round_trip(g, env, s);
  });
}

}  // namespace orvan::fuzz
