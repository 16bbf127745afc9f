// IDS tables: reading a table as the game context returns it (deciphered when it starts
// with the cipher mark, the first line dropped), and every lookup over what was read.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "script/ids.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  static fuzz::scratch_game scratch(false);
  load::game& g = scratch.game;
  g.ids_tables.reset();
  scratch.put("FUZZ.IDS", fuzz::bytes_of(data, size));
  fuzz::run_reader([&] {
    const ids::ids_table& t = ids::get_ids_table(g, "FUZZ");
    for (const ids::ids_entry& e : t.entries) {
      for (const ids::ids_param& p : e.params) ids::param_type_name(p.param_type);
      auto same = ids::ids_entries_of_value(g, "FUZZ", e.value);
      if (same.empty()) std::abort();
      // The name of a value is that of the last entry with it, which comes first.
      if (ids::ids_name_of_value(g, "fuzz", e.value) != same.front()->name) std::abort();
      if (ids::ids_entry_of_name(g, "FUZZ", e.name).name != e.name) std::abort();
      fuzz::run_reader([&] { ids::ids_value_of_name(g, "fuzz", util::lower(e.name)); });
    }
    ids::ids_name_of_value(g, "FUZZ", -1);
  });
  return 0;
}
