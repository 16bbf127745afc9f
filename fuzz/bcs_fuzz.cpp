// BCS text: reading either object layout, writing both layouts back, and BAF emission
// against the bundled BG2-like IDS tables.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "script/baf_emit.hpp"
#include "script/bcs.hpp"

namespace {

using namespace orvan;

bool quote_in(const bcs::script_object& o) {
  return o.name.find('"') != std::string::npos;
}

// Strings are written between double quotes without escapes, so a string read from
// between tildes that holds a double quote cannot be written faithfully.
bool has_double_quote(const bcs::script& s) {
  auto q = [](const std::string& t) { return t.find('"') != std::string::npos; };
  for (const auto& cr : s) {
    for (const auto& t : cr.triggers)
      if (q(t.string1) || q(t.string2) || quote_in(t.object)) return true;
    for (const auto& r : cr.responses)
      for (const auto& a : r.actions)
        if (q(a.string1) || q(a.string2) || quote_in(a.actor) || quote_in(a.object1) ||
            quote_in(a.object2))
          return true;
  }
  return false;
}

bcs::script parse(const std::string& name, std::string text) {
  syntax::source src = syntax::make_source(fuzz::quiet_run(), name, std::move(text));
  return bcs::parse_bcs_source(src);
}

fuzz::scratch_game& game() {
  static fuzz::scratch_game g(true);
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    bcs::script s = parse("fuzz.bcs", std::string(fuzz::bytes_of(data, size)));
    std::string long_form = bcs::bcs_text(s, true);
    std::string short_form = bcs::bcs_text(s, false);
    if (!has_double_quote(s)) {
      // The layout with subrace keeps every field; the short one keeps what it can.
      bcs::script again;
      try {
        again = parse("long.bcs", long_form);
      } catch (const failure&) {
        std::abort();
      }
      if (again != s) std::abort();
      if (bcs::bcs_text(parse("short.bcs", short_form), false) != short_form) std::abort();
    }
    fuzz::run_reader([&] { baf::baf_text(game().game, s); });
  });
  return 0;
}
