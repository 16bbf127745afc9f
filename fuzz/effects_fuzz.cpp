// Effect tables of items, spells and effect files: both readers on the bytes, the names of
// what they read, and the effect listing of the input as a resource of each kind.
#include <cstdlib>

#include "aids/eff_table.hpp"
#include "aids/list_effects.hpp"
#include "fuzz_support.hpp"
#include "game/effects.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  static fuzz::scratch_game scratch(false);
  if (scratch.game.dialog.empty()) {
    for (const char* text : {"Zero", "One", "Two"}) {
      tlk::tlk_entry e;
      e.text = text;
      scratch.game.dialog.push_back(e);
    }
  }
  std::string_view bytes = fuzz::bytes_of(data, size);
  for (const load::effect_record& r : load::read_itm_spl_effects(fuzz::quiet_run(), bytes)) {
    // Every record lies whole inside the file.
    if (r.offset < 0 || static_cast<std::size_t>(r.offset) + load::itm_spl_effect_size > size)
      std::abort();
    aids::effect_name(r.opcode);
    aids::effect_name(r.param2);
  }
  fuzz::run_reader([&] {
    for (const load::effect_record& r : load::read_eff_effect(bytes)) aids::effect_name(r.opcode);
  });
  for (const char* name : {"FUZZ.ITM", "FUZZ.EFF"}) {
    scratch.put(name, bytes);
    fuzz::run_reader([&] { aids::list_effects(name, scratch.game, fuzz::null_channel()); });
  }
  return 0;
}
