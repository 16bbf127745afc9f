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
  g.run = &fuzz::quiet_run();
  for (const char* t : {"Yes", "No", "Yes"}) {
    tlk::tlk_entry e;
    e.text = t;
    g.dialog.push_back(e);
  }
  g.dialogf = tlk::tlk_table(2);  // shorter than the male table on purpose
  load::index_strings(g);
  tra::translations tr;
  tr.next = static_cast<std::int64_t>(g.dialog.size());
  // Once without a game (references stay, cycles can form), once with it.
  for (load::game* current : {static_cast<load::game*>(nullptr), &g}) {
    fuzz::run_reader([&] {
      syntax::source src = syntax::make_source(fuzz::quiet_run(), "fuzz.tra",
                                               std::string(fuzz::bytes_of(data, size)));
      tra::load_translations(tr, dparse::parse_tra(src, tra::resolver{&tr, current}));
    });
  }
  fuzz::run_reader([&] { tra::test_translations(tr, fuzz::null_channel(), g); });
  fuzz::run_reader([&] { tra::add_new_strings(tr, g); });
  return 0;
}
