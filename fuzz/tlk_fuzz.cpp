// String tables: entries, display forms, the text index and writing back.
#include "fuzz_support.hpp"
#include "game/tlk.hpp"

// Loads the input as a string table, indexes its texts, then displays, searches and saves it; a
// failed load skips the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  fuzz::run_reader([&] {
    tlk::tlk_table t =
        tlk::load_tlk(fuzz::quiet_run(), "fuzz.tlk", std::string(fuzz::bytes_of(data, size)));
    tlk::text_index index;
    for (std::size_t i = 0; i < t.size(); ++i) tlk::record(index, t[i].text, static_cast<int>(i));
    // Steps one past both ends: 3 entries give -1 to 3. From 64 entries on, the cap stops it at
    // 63.
    for (std::int64_t i = -1; i <= static_cast<std::int64_t>(t.size()) && i < 64; ++i) {
      tlk::display_string(t, i);
      tlk::display_string_one_line(t, i);
    }
    // Entry 0 must exist to be searched for; a failure here still lets the save run.
    if (!t.empty()) {
      tlk::literal_text s{t[0].text.str(), t[0].sound, t[0].text.str(), t[0].sound};
      fuzz::run_reader([&] { tlk::find_existing_string(s, t, &t, index); });
    }
    platform::out_file out = platform::open_write("/dev/null", true);
    tlk::save_tlk(fuzz::quiet_run(), "fuzz.tlk", t, out);
  });
  return 0;
}
