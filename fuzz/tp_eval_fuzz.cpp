// Expressions and predicates: the input read as the predicate of an ACTION_IF and as the
// expression of an IF_EVAL, each evaluated when it parses. Predicates look at files of a
// scratch directory (the current directory of the run) and at the resources of a game with
// the bundled BG2-like tables; inputs naming a file outside it are passed over.
#include <unistd.h>

#include "installer/tp_control.hpp"
#include "installer/tp_patch.hpp"
#include "sample_game/sample_game.hpp"
#include "tp_fuzz_support.hpp"

namespace {

using namespace orvan;

bool inside(const std::string& file) {
  return !file.empty() && file[0] != '/' && file[0] != '\\' && file.find("..") == std::string::npos;
}

// Whether every file the predicate names lies inside the current directory.
bool names_only_inside(const tp::tp_predicate& p) {
  return std::visit(util::overloaded{
                        [](const tp::pred_and& a) {
                          return names_only_inside(*a.left) && names_only_inside(*a.right);
                        },
                        [](const tp::pred_or& o) {
                          return names_only_inside(*o.left) && names_only_inside(*o.right);
                        },
                        [](const tp::pred_not& n) { return names_only_inside(*n.operand); },
                        [](const auto& f) { return inside(f.file); },
                    },
                    p.node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::scratch_game scratch(true);
  static const bool ready = [] {
    if (chdir(scratch.dir.path.c_str()) != 0) std::abort();
    sample::write_file("a.txt", "abc\nSW1H01 2DA V1.0\n");
    sample::write_file("empty", "");
    platform::make_directory("mymod");
    sample::write_file("mymod/x.itm", "ITM V1  ");
    return true;
  }();
  (void)ready;
  std::string_view text = fuzz::bytes_of(data, size);
  if (auto script = fuzz::parse_component("ACTION_IF ", std::string(text) + " THEN BEGIN END")) {
    const auto* a = std::get_if<tp::act_action_if>(&script->components[0].comp_actions.at(0).node);
    if (a && names_only_inside(*a->condition)) {
      fuzz::install_env e(*script);
      // The game the predicates look into is the scratch one.
      tp::tp_env env{scratch.game, e.translations, e.ops, e.state, "fuzz.tp2", e.script};
      fuzz::run_reader([&] { tp::eval_predicate(env, *a->condition); });
    }
  }
  if (auto script = fuzz::parse_component("COPY ~a~ ~b~ IF_EVAL ", text)) {
    const auto* c = std::get_if<tp::act_copy>(&script->components[0].comp_actions.at(0).node);
    if (c && c->spec.constraints.size() == 1) {
      if (const auto* k = std::get_if<tp::constraint_if_eval>(&c->spec.constraints[0])) {
        fuzz::install_env e(*script);
        fuzz::run_reader([&] { tp::eval_expr(e.env, *k->value); });
      }
    }
  }
  return 0;
}
