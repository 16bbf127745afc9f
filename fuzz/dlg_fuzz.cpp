// DLG resources: reading, writing back to a fixed point, and D emission in each of its
// modes (strref numbers with comments, text, translation references, one state alone).
#include <cstdlib>

#include "dialog/d_emit.hpp"
#include "dialog/dlg.hpp"
#include "fuzz_support.hpp"

namespace {

// A few strings, a female table shorter than the male one, sounds on some entries.
const orvan::tlk::tlk_table& male_table() {
  static const orvan::tlk::tlk_table t = [] {
    orvan::tlk::tlk_table m;
    for (int i = 0; i < 8; ++i) {
      orvan::tlk::tlk_entry e;
      e.text = "Line " + std::to_string(i) + (i % 3 == 0 ? " ~with~ tildes" : "");
      if (i % 2) e.sound = "SND" + std::to_string(i);
      m.push_back(e);
    }
    return m;
  }();
  return t;
}

const orvan::tlk::tlk_table& female_table() {
  static const orvan::tlk::tlk_table t(male_table().begin(), male_table().begin() + 5);
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  std::string_view bytes = fuzz::bytes_of(data, size);
  // The last byte chooses the settings, so that every mode sees every input shape.
  unsigned mode = size ? data[size - 1] : 0;
  dlg::origin_index origins;
  d_emit::emission e;
  e.options.from_comments = mode & 1;
  e.options.comments = mode & 2;
  e.options.text = mode & 4;
  e.options.tra_references = mode & 8;
  e.origins = &origins;

  dlg::dlg d = dlg::load_dlg(fuzz::quiet_run(), "FUZZ", bytes, (mode & 1) ? &origins : nullptr);
  // A dialogue read from a file holds only strrefs and resolved targets, so it always
  // writes, and what it writes reads and writes back to the same bytes.
  dlg::dlg copy = d;
  std::string written = dlg::encode_dlg(copy);
  dlg::dlg again = dlg::load_dlg(fuzz::quiet_run(), "FUZZ", written);
  if (again.states.size() != d.states.size() || dlg::encode_dlg(again) != written) std::abort();

  fuzz::run_reader([&] {
    std::string d_text, tra;
    d_emit::emit_d_text(fuzz::quiet_run(), d, male_table(), &female_table(), d_text,
                        (mode & 16) ? &tra : nullptr, std::nullopt, e);
  });
  fuzz::run_reader([&] {
    std::string d_text;
    std::int64_t state = d.states.empty() ? 0 : (mode >> 5) % d.states.size();
    if (mode & 32) state = -1 - state;  // also states that do not exist
    d_emit::emit_d_text(fuzz::quiet_run(), d, male_table(), nullptr, d_text, nullptr, state, e);
  });
  return 0;
}
