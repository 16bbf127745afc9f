// The D start symbol and the D compiler over any bytes: texts resolve against a small string
// table with one translation loaded; the compiler runs over what parsed (but the text
// replacements after the first), against a game without resources, so only dialogues the
// input creates can be changed.
#include "d_fuzz_support.hpp"
#include "dialog/d_grammar.hpp"
#include "dialog/dc.hpp"
#include "dialog/tra.hpp"
#include "fuzz_support.hpp"
#include "game/load.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  load::game g;
  g.run = &fuzz::quiet_run();
  for (const char* t : {"Yes", "No"}) {
    tlk::tlk_entry e;
    e.text = t;
    g.dialog.push_back(e);
  }
  load::index_strings(g);
  tra::translations tr;
  tr.next = static_cast<std::int64_t>(g.dialog.size());
  tra::load_translations(tr, {{1, dlg::Literal{tlk::literal_text{"One", "", "One", ""}}}});
  dc::compiler c;
  fuzz::run_reader([&] {
    syntax::source src =
        syntax::make_source(fuzz::quiet_run(), "fuzz.d", std::string(fuzz::bytes_of(data, size)));
    dc::queue_actions(c, fuzz::kept_actions(dgram::parse_d(
                             src, dc::parse_options_for(c, tra::resolver{&tr, &g}))));
    dc::compile_pending(c, tr, g);
    for (dc::table_entry& e : c.table) dlg::encode_dlg(e.dialogue);
  });
  return 0;
}
