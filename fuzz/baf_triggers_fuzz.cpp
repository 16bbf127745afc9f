// A BAF trigger list (the form of a dialogue's state and transition triggers) compiled
// against the bundled BG2-like tables, first with its texts only checked, then resolved. A
// list that compiles passes the check, and as the triggers of a block it prints and
// compiles again to the same BCS.
#include "baf_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvan::fuzz::check_baf_list(orvan::fuzz::bytes_of(data, size), true);
  return 0;
}
