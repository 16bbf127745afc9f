// BAF source: a whole file compiled against the bundled BG2-like tables. A script that
// compiles is written as BCS, read back and printed as BAF; when it can be printed, the
// printed text compiles again to the same BCS.
#include <cstdlib>

#include "dialog/tra.hpp"
#include "fuzz_support.hpp"
#include "script/baf.hpp"
#include "script/baf_emit.hpp"
#include "script/bcs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  static fuzz::scratch_game scratch(true);
  load::game& g = scratch.game;
  tra::translations tr;
  baf::compile_env env{&g, {&tr, &g, nullptr}, false};
  fuzz::run_reader([&] {
    bcs::script s =
        baf::compile_baf(fuzz::quiet_run(), "fuzz.baf", fuzz::bytes_of(data, size), env);
    std::string compiled = bcs::bcs_text(s, false);
    std::string printed;
    try {
      printed = baf::baf_text(g, bcs::parse_bcs(fuzz::quiet_run(), "fuzz.bcs", compiled));
    } catch (const failure&) {
      return;  // an entry may declare more parameters of a kind than the model has fields
    }
    bcs::script again;
    try {
      again = baf::compile_baf(fuzz::quiet_run(), "printed.baf", printed, env);
    } catch (const failure&) {
      std::abort();
    }
    if (bcs::bcs_text(again, false) != compiled) std::abort();
  });
  return 0;
}
