// Integer syntax of number texts; a value that parses prints back to a text that parses
// to the same value.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "syntax/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  std::string_view text = fuzz::bytes_of(data, size);
  auto v = util::parse_integer(text);
  if (v) {
    auto again = util::parse_integer(std::to_string(*v));
    if (!again || *again != *v) std::abort();
  }
  syntax::source src = syntax::make_source(fuzz::quiet_run(), "fuzz.d", "");
  fuzz::run_reader([&] { syntax::int_of_token(src, text); });
  return 0;
}
