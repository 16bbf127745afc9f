// TP2 source: the script header, components, actions, patches, constraints, predicates
// and expressions, parsed up to the end of input.
#include "fuzz_support.hpp"
#include "installer/tp_parser.hpp"
#include "syntax/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  fuzz::run_reader([&] {
    syntax::source src =
        syntax::make_source(fuzz::quiet_run(), "fuzz.tp2", std::string(fuzz::bytes_of(data, size)));
    tp::parse_tp2(src);
  });
  return 0;
}
