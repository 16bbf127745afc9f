// Expressions and predicates: the input read as the predicate of an ACTION_IF and as the
// expression of an IF_EVAL, each evaluated when it parses. Predicates look at files of a
// scratch directory (the names are taken inside it) and at the resources of a game with the
// bundled BG2-like tables; inputs naming a file outside it are passed over.
#include <memory>

#include "common/text.hpp"
#include "installer/tp_control.hpp"
#include "installer/tp_patch.hpp"
#include "sample_game/sample_game.hpp"
#include "tp_fuzz_support.hpp"

namespace {

using namespace orvan;

bool inside(const std::string& file) {
  return !file.empty() && file[0] != '/' && file[0] != '\\' && file.find("..") == std::string::npos;
}

// The predicate with every file it names taken inside dir; nullptr when one lies outside.
tp::predicate_ptr inside_dir(const tp::predicate_ptr& p, const std::string& dir) {
  auto make = [](auto node) {
    return std::make_shared<const tp::tp_predicate>(tp::tp_predicate{std::move(node)});
  };
  return std::visit(
      util::overloaded{
          [&](const tp::pred_and& a) -> tp::predicate_ptr {
            auto l = inside_dir(a.left, dir), r = inside_dir(a.right, dir);
            return l && r ? make(tp::pred_and{l, r}) : nullptr;
          },
          [&](const tp::pred_or& o) -> tp::predicate_ptr {
            auto l = inside_dir(o.left, dir), r = inside_dir(o.right, dir);
            return l && r ? make(tp::pred_or{l, r}) : nullptr;
          },
          [&](const tp::pred_not& n) -> tp::predicate_ptr {
            auto o = inside_dir(n.operand, dir);
            return o ? make(tp::pred_not{o}) : nullptr;
          },
          [&](const tp::pred_file_exists_in_game& f) -> tp::predicate_ptr { return make(f); },
          [&](auto f) -> tp::predicate_ptr {
            if (!inside(f.file)) return nullptr;
            f.file = dir + "/" + f.file;
            return make(std::move(f));
          },
      },
      p->node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::scratch_game scratch(true);
  static const bool ready = [] {
    sample::write_file(scratch.dir / "a.txt", "abc\nSW1H01 2DA V1.0\n");
    sample::write_file(scratch.dir / "empty", "");
    platform::make_directory(scratch.dir / "mymod");
    sample::write_file(scratch.dir / "mymod/x.itm", "ITM V1  ");
    return true;
  }();
  (void)ready;
  std::string_view text = fuzz::bytes_of(data, size);
  if (auto script = fuzz::parse_component("ACTION_IF ", std::string(text) + " THEN BEGIN END")) {
    const auto* a = std::get_if<tp::act_action_if>(&script->components[0].comp_actions.at(0).node);
    tp::predicate_ptr p = a ? inside_dir(a->condition, scratch.dir.path) : nullptr;
    if (p) {
      fuzz::install_env e(*script);
      // The game the predicates look into is the scratch one.
      tp::tp_env env{scratch.game, e.translations, e.ops, e.state, "fuzz.tp2", e.script};
      fuzz::run_reader([&] { tp::eval_predicate(env, *p); });
      // The platform layer keeps every spelling of a directory it resolved for the rest of
      // the run; a program run asks for a few, this target for countless ones.
      platform::forget_cached_directories();
    }
  }
  if (auto script = fuzz::parse_component("COPY ~a~ ~b~ IF_EVAL ", text)) {
    const auto* c = std::get_if<tp::act_copy>(&script->components[0].comp_actions.at(0).node);
    if (c && c->job.constraints.size() == 1) {
      if (const auto* k = std::get_if<tp::constraint_if_eval>(&c->job.constraints[0])) {
        fuzz::install_env e(*script);
        fuzz::run_reader([&] { tp::eval_expr(e.env, *k->value); });
      }
    }
  }
  return 0;
}
