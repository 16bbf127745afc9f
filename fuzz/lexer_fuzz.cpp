// The tokenizer shared by D, TP2, TRA and install-log text on its own: every token up to
// the end of the input, with the positions its source keeps.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "syntax/lexer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  fuzz::run_reader([&] {
    syntax::source src =
        syntax::make_source(fuzz::quiet_run(), "fuzz.d", std::string(fuzz::bytes_of(data, size)));
    syntax::lexer lx = syntax::make_lexer(src);
    std::size_t last = 0;
    for (;;) {
      syntax::token t = syntax::next_token(lx);
      // Every token moves on, and a text it carries lies inside the buffer.
      if (t.kind != syntax::tok::eof && lx.pos <= last) std::abort();
      if (!t.text.empty() && (t.text.data() < src.text.data() ||
                              t.text.data() + t.text.size() > src.text.data() + size))
        std::abort();
      if (t.kind == syntax::tok::STRING && t.text.empty() && lx.pos - last < 2) std::abort();
      syntax::token_name(t.kind);
      last = lx.pos;
      if (t.kind == syntax::tok::eof) break;
    }
    if (lx.pos != size) std::abort();
    if (src.line < 1 || src.column < 0) std::abort();
  });
  return 0;
}
