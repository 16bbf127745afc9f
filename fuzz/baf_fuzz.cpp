// BAF source: a whole file compiled against the bundled BG2-like tables. A script that
// compiles is written as BCS, read back and printed as BAF; when it can be printed, the
// printed text compiles again to the same BCS.
#include "baf_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  fuzz::with_baf_env([&](load::game& g, const baf::compile_env& env) {
    fuzz::run_reader([&] {
      fuzz::check_baf_round_trip(
          g, env, baf::compile_baf(fuzz::quiet_run(), "fuzz.baf", fuzz::bytes_of(data, size), env));
    });
  });
  return 0;
}
