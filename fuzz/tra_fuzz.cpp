// The shared tokenizer and the TRA start symbol over any bytes, with a small game set for
// translations so that @N, !N and literals are resolved and forced while parsing; then the
// translation test over what was loaded.
#include "dialog/d_parser.hpp"
#include "dialog/tra.hpp"
#include "fuzz_support.hpp"
#include "game/load.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  load::game g;
  for (const char* t : {"Yes", "No", "Yes"}) {
    tlk::tlk_entry e;
    e.text = t;
    g.dialog.push_back(e);
  }
  g.dialogf = tlk::tlk_table(2);  // shorter than the male table on purpose
  load::index_strings(g);
  tra::reset();
  tra::set_next_strref(static_cast<std::int64_t>(g.dialog.size()));
  // Once without a game (references stay, cycles can form), once with it.
  for (load::game* current : {static_cast<load::game*>(nullptr), &g}) {
    tra::set_translation_game(current);
    fuzz::run_reader([&] {
      auto buffer = util::lex_init_from_string("fuzz.tra", std::string(fuzz::bytes_of(data, size)));
      tra::load_translations(dparse::parse_tra_buffer(buffer));
    });
  }
  fuzz::run_reader([&] { tra::test_translations(fuzz::null_channel(), g); });
  tra::set_translation_game(nullptr);
  fuzz::run_reader([&] { tra::add_new_strings(g); });
  tra::reset();
  return 0;
}
