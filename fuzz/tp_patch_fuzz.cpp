// Patches over arbitrary bytes: the input is the patch text of a COPY (SAY, REPLACE,
// REPLACE_TEXTUALLY, REPLACE_BCS_BLOCK, WRITE_*, READ_*, WRITE_ASCII, INSERT_BYTES,
// DELETE_BYTES and the constraints), a NUL byte, then the contents they apply to. The READ
// pass runs on the contents as given, the constraints are evaluated, then every patch in
// order on the result of the one before. REPLACE_BCS_BLOCK reads two fixed compiled scripts
// of a scratch directory, whatever files the input names.
#include "installer/tp_patch.hpp"
#include "sample_game/sample_game.hpp"
#include "tp_fuzz_support.hpp"

namespace {

using namespace orvan;

// Patched contents are kept to a size at which a patch still runs quickly: a replacement
// may legitimately grow a file many times over (an empty search text matches at every
// byte), so a patch whose result may exceed it ends the run of patches.
constexpr std::size_t max_contents = 1 << 22;

std::size_t largest_result(const tp::tp_patch& p, std::size_t size) {
  if (const auto* r = std::get_if<tp::patch_replace_textually>(&p))
    return (size + 1) * (4 * r->replacement.size() + 1);  // variables expand to 11 digits
  if (std::holds_alternative<tp::patch_replace>(p)) return size * 12 + 11;
  return size;
}

const sample::temp_dir& scripts_dir() {
  static const sample::temp_dir dir;
  static const bool written = [] {
    sample::write_file(dir / "old.bcs", "SC\nCR\nCO\nTR\n1 0 0 0 0 \"\" \"\" OB\nCO\nCR\nSC\n");
    sample::write_file(dir / "new.bcs", "SC\nCR\nCO\nCO\nCR\nSC\n");
    return true;
  }();
  (void)written;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::bytes_of(data, size);
  std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  auto script = fuzz::parse_component("COPY ~a~ ~b~ ", input.substr(0, nul));
  if (!script) return 0;
  const auto* copy = std::get_if<tp::act_copy>(&script->components[0].comp_actions.at(0).node);
  if (!copy) return 0;
  std::vector<tp::tp_patch> patches = copy->job.patches;
  for (tp::tp_patch& p : patches) {
    if (auto* b = std::get_if<tp::patch_replace_bcs_block>(&p)) {
      b->old_file = scripts_dir() / "old.bcs";
      b->new_file = scripts_dir() / "new.bcs";
    }
    if (auto* i = std::get_if<tp::patch_insert_bytes>(&p); i && i->count > 1 << 20) return 0;
  }
  fuzz::install_env e(*script);
  std::string contents(input.substr(nul + 1));
  fuzz::run_reader([&] {
    tp::read_pass(e.env, contents, patches);
    for (const tp::tp_constraint& c : copy->job.constraints)
      if (const auto* k = std::get_if<tp::constraint_if_eval>(&c))
        tp::eval_expr(e.env, *k->value);
      else if (const auto* i = std::get_if<tp::constraint_if>(&c))
        tp::contains_text(contents, i->text);
    for (const tp::tp_patch& p : patches) {
      if (largest_result(p, contents.size()) > max_contents) break;
      tp::apply_patch(e.env, contents, p);
    }
  });
  return 0;
}
