// D files compiled into the bundled sample game: its dialogues (SAMGUARD, SAMMERCH, ...) are
// loaded from its archives when an action names them, so EXTEND, REPLACE, COPY_TRANS,
// chains and interjections change real dialogues; trigger and action texts are checked
// against its BG2-like tables as the program checks them. Every dialogue the compiler
// produces writes as DLG, reads back, and writes again to a fixed point.
#include <cstdlib>
#include <utility>
#include <vector>

#include "d_fuzz_support.hpp"
#include "dialog/d_grammar.hpp"
#include "dialog/dc.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "driver/d_files.hpp"
#include "fuzz_support.hpp"
#include "sample_game/sample_game.hpp"

namespace {

using namespace orvan;

struct sample_install {
  sample::temp_dir dir;
  load::game game;
  sample_install() {
    sample::write_game(sample::bundled_game(std::string(ORVAN_FIXTURES_DIR) + "/bg2-ids"),
                       dir.path);
    game = load::load_game(fuzz::quiet_run(), load::game_settings{.game_paths = {dir.path}});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sample_install sample;
  load::game& g = sample.game;
  tra::translations tr;
  tr.next = static_cast<std::int64_t>(g.dialog.size());
  tra::load_translations(tr, {{1, dlg::Literal{tlk::literal_text{"One", "", "One", ""}}}});
  dc::compiler c;
  std::vector<std::string> written;
  fuzz::run_reader([&] {
    syntax::source src =
        syntax::make_source(fuzz::quiet_run(), "fuzz.d", std::string(fuzz::bytes_of(data, size)));
    dc::queue_actions(c,
                      fuzz::kept_actions(dgram::parse_d(src, driver::d_parse_options(c, tr, g))));
    dc::compile_pending(c, tr, g);
    for (dc::table_entry& e : c.table) written.push_back(dlg::encode_dlg(e.dialogue));
  });
  // The platform layer keeps every spelling of a directory it resolved for the rest of the
  // run; a program run asks for a few, this target for countless ones.
  platform::forget_cached_directories();
  // A name field keeps what a name holds after a NUL byte until it is read back, so the
  // fixed point is the second write.
  for (const std::string& bytes : written) {
    dlg::dlg read = dlg::load_dlg(fuzz::quiet_run(), "FUZZ", bytes);
    std::string again = dlg::encode_dlg(read);
    dlg::dlg reread = dlg::load_dlg(fuzz::quiet_run(), "FUZZ", again);
    if (reread.states.size() != read.states.size() || dlg::encode_dlg(reread) != again)
      std::abort();
  }
  return 0;
}
