// The tokenizer shared by D, TP2, TRA and install-log text on its own: every token up to
// the end of the input, with the positions the parsing context keeps.
#include <cstdlib>

#include "dialog/d_lexer.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  fuzz::run_reader([&] {
    auto buffer = util::lex_init_from_string("fuzz.d", std::string(fuzz::bytes_of(data, size)));
    dlex::lexer lx = dlex::make_lexer(buffer);
    std::size_t last = 0;
    for (;;) {
      dlex::token t = dlex::next_token(lx);
      // Every token moves on, and a text it carries lies inside the buffer.
      if (t.kind != dlex::tok::eof && lx.pos <= last) std::abort();
      if (!t.text.empty() && (t.text.data() < buffer->text.data() ||
                              t.text.data() + t.text.size() > buffer->text.data() + size))
        std::abort();
      if (t.kind == dlex::tok::STRING && t.text.empty() && lx.pos - last < 2) std::abort();
      dlex::token_name(t.kind);
      last = lx.pos;
      if (t.kind == dlex::tok::eof) break;
    }
    if (lx.pos != size) std::abort();
    const util::parse_context& c = util::current_context();
    if (c.line < 1 || c.column < 0) std::abort();
  });
  return 0;
}
