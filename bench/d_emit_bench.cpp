// Reading and printing the dialogues of a generated game: 4,000 dialogues of 20 states,
// their strings in a table of 20,000 entries.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/text.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/dlg.hpp"
#include "driver/conversions.hpp"
#include "game/load.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace {

using namespace orvan;

// Measures the ways a dialogue passes through the program: decoded from DLG bytes, printed as D
// text, encoded again, and taken from a game on disk to D files. game() generates the bytes and
// the string table once in memory, and every benchmark starts from them. Loading also fills an
// origin index, which the printing benchmarks hand on through the emission, so the index must
// outlive it. Each benchmark reports its speed in dialogues per second.
constexpr int dialogue_count = 4000;
constexpr int states_per_dialogue = 20;
constexpr int string_count = 20000;

// names and files run in parallel: files[i] holds the DLG bytes of the dialogue called names[i].
struct generated_game {
  std::vector<std::string> names;
  std::vector<std::string> files;
  tlk::tlk_table strings;
};

// A run whose messages go nowhere.
orvan::run& quiet() {
  // One run shared by all the benchmarks; setting its console again on each call changes nothing.
  static orvan::run r;
  r.console = &platform::silent_console();
  return r;
}

const generated_game& game() {
  // The lambda runs once, on the first call. Its own g hides the static one until it is returned.
  static const generated_game g = [&] {
    generated_game g;
    for (int i = 0; i < dialogue_count; ++i) {
      g.names.push_back(sample::generated_name(i));
      g.files.push_back(sample::dlg_bytes(
          sample::generated_dialogue(i, states_per_dialogue, string_count, dialogue_count)));
    }
    for (int i = 0; i < string_count; ++i) {
      tlk::tlk_entry e;
      e.text = "Line " + std::to_string(i) +
               " of the generated game, long enough to be a "
               "real sentence that somebody says.";
      // Every third string has a sound, 6,667 of the 20,000. The longest name, SND19998, has eight
      // characters.
      if (i % 3 == 0) e.sound = "SND" + std::to_string(i);
      g.strings.push_back(std::move(e));
    }
    return g;
  }();
  return g;
}

// Decodes the dialogues in order and adds to the caller's origins. The caller owns the index and
// has to pass an empty one for a fresh load.
std::vector<dlg::dlg> load_all(orvan::run& rs, const generated_game& g,
                               dlg::origin_index& origins) {
  std::vector<dlg::dlg> all;
  all.reserve(g.files.size());
  for (std::size_t i = 0; i < g.files.size(); ++i)
    all.push_back(dlg::load_dlg(rs, g.names[i], g.files[i], &origins));
  return all;
}

void BM_LoadEveryDlg(benchmark::State& state) {
  orvan::run& rs = quiet();
  const generated_game& g = game();
  for (auto _ : state) {
    // Made anew in each iteration, so the index does not grow from one load to the next.
    // Destroying it and the dialogues is part of the time.
    dlg::origin_index origins;
    std::vector<dlg::dlg> all = load_all(rs, g, origins);
    benchmark::DoNotOptimize(all.data());
  }
  state.SetItemsProcessed(state.iterations() * dialogue_count);
}
BENCHMARK(BM_LoadEveryDlg)->Unit(benchmark::kMillisecond);

// Printing every dialogue as D; range(0) = 1 also writes the TRA texts.
void BM_EmitEveryDlgAsD(benchmark::State& state) {
  orvan::run& rs = quiet();
  const generated_game& g = game();
  dlg::origin_index origins;
  // Decoded before the loop, so only the printing is timed.
  std::vector<dlg::dlg> all = load_all(rs, g, origins);
  bool with_tra = state.range(0) == 1;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // One emission serves all the dialogues of an iteration, and the next iteration starts with a
    // new one.
    d_emit::emission e;
    e.origins = &origins;
    // Reset each time, so after the loop it holds the output of a single iteration, which is then
    // multiplied by the number of iterations. Without TRA output, tra stays empty and adds 0.
    bytes = 0;
    for (const dlg::dlg& d : all) {
      std::string text, tra;
      d_emit::emit_d_text(rs, d, g.strings, nullptr, text, with_tra ? &tra : nullptr, std::nullopt,
                          e);
      bytes += text.size() + tra.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * dialogue_count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EmitEveryDlgAsD)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveEveryDlg(benchmark::State& state) {
  orvan::run& rs = quiet();
  const generated_game& g = game();
  dlg::origin_index origins;
  std::vector<dlg::dlg> all = load_all(rs, g, origins);
  // Encoding happens in memory and nothing is written to disk.
  for (auto _ : state)
    for (dlg::dlg& d : all) benchmark::DoNotOptimize(dlg::encode_dlg(d).size());
  state.SetItemsProcessed(state.iterations() * dialogue_count);
}
BENCHMARK(BM_SaveEveryDlg)->Unit(benchmark::kMillisecond);

// The command line's step: every dialogue of a game on disk (in two archives, one
// compressed, and a tenth of them in override) loaded through the game context and
// written as a D file with its header.
void BM_DlgArgumentsToDFiles(benchmark::State& state) {
  const generated_game& gen = game();
  // The library may call this function several times while it settles on an iteration count. The
  // statics let the calls share one game on disk, written by the first.
  static sample::temp_dir dir;
  static bool written = false;
  if (!written) {
    sample::game_desc desc;
    desc.archives = {sample::archive{"data\\Dialog.bif"},
                     sample::archive{"data\\Dialog2.bif", true, 1 << 16}};
    for (std::size_t i = 0; i < gen.files.size(); ++i) {
      // The override test comes first and takes only odd numbers, so the split is uneven: 2,000
      // dialogues go to Dialog.bif, 1,600 to Dialog2.bif and 400 to override. For example, 14 goes
      // to the first, 13 to the second and 19 to override.
      sample::placement where = i % 10 == 9 ? sample::placement(sample::in_override{})
                                : i % 2 == 0
                                    ? sample::placement(sample::in_archive{"data\\Dialog.bif"})
                                    : sample::placement(sample::in_archive{"data\\Dialog2.bif"});
      desc.resources.push_back({gen.names[i], "DLG", gen.files[i], where, {}});
    }
    desc.dialog = gen.strings;
    sample::write_game(desc, dir.path);
    sample::make_directories(dir / "out");
    written = true;
  }
  orvan::run& rs = quiet();
  // Loading the game and filling the queue happen on every call, but before the timed loop.
  load::game g = load::load_game(rs, load::game_settings{.game_paths = {dir.path}});
  std::vector<driver::dlg_argument> queue;
  for (const std::string& name : gen.names) queue.push_back({name, "DLG"});
  for (auto _ : state) {
    dlg::origin_index origins;
    d_emit::emission e;
    e.origins = &origins;
    // Every iteration writes to the same directory, so from the second one on the files are
    // already there.
    driver::dlg_queue_to_d(g, queue, {}, dir / "out", "orvan", false, true, e);
  }
  state.SetItemsProcessed(state.iterations() * dialogue_count);
}
BENCHMARK(BM_DlgArgumentsToDFiles)->Unit(benchmark::kMillisecond);

}  // namespace
