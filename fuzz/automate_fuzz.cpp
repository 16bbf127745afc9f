// The string fields of areas, creatures, items and spells that the installer-text
// generator reads: the handler of each kind over the same bytes, against a string table
// whose every entry is above the minimum.
#include "aids/automate.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  static const load::game g = [] {
    load::game game;
    game.run = &fuzz::quiet_run();
    for (int i = 0; i < 64; ++i) {
      tlk::tlk_entry e;
      e.text = i % 5 ? "Text " + std::to_string(i) : "~tilde~ \"quote\"";
      if (i % 3 == 0) e.sound = "SND";
      game.dialog.push_back(e);
    }
    game.dialogf = tlk::tlk_table(game.dialog.begin(), game.dialog.begin() + 40);
    return game;
  }();
  std::string_view bytes = fuzz::bytes_of(data, size);
  for (const char* ext : {"ARE", "CRE", "ITM", "SPL"})
    fuzz::run_reader([&] { aids::automate_contents(g, ext, bytes, 0, fuzz::null_channel()); });
  return 0;
}
