// The string search and the extraction of every resource, timed as a user runs them (the
// built program on a generated game of 40,000 resources in 100 archives and an 80,000-entry
// string table), each beside a raw pass over the same bytes. Run times include starting the
// program and loading the game, which `load_only` shows on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/text.hpp"
#include "platform/platform.hpp"
#include "sample_game/large_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace {

using namespace orvan;

struct bench_game {
  sample::temp_dir dir;
  sample::large_game_desc desc;
  std::string game_dir;
};

bench_game& game() {
  static bench_game* g = nullptr;
  if (g) return *g;
  g = new bench_game;
  g->desc = sample::large_game(100, 400, 80000);
  g->game_dir = g->dir / "game";
  sample::write_game(g->desc.game, g->game_dir);
  return *g;
}

std::string quoted(const std::string& s) {
  return platform::quote_for_shell(s);
}

// Runs the program with the arguments, its output discarded; the time is the wall time.
void run_command(benchmark::State& state, const std::string& args) {
  std::string command =
      quoted(ORVAN_BINARY) + " --game " + quoted(game().game_dir) + " " + args + " >/dev/null 2>&1";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = platform::run_shell(command);
    auto end = std::chrono::steady_clock::now();
    if (status != 0) state.SkipWithError("the program failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void load_only(benchmark::State& state) {
  run_command(state, "");
}
BENCHMARK(load_only)->UseManualTime()->Unit(benchmark::kMillisecond);

// A text found in about one entry in a hundred, and one found nowhere.
void strfind(benchmark::State& state) {
  run_command(state, "--strfind 'w123 w4'");
}
BENCHMARK(strfind)->UseManualTime()->Unit(benchmark::kMillisecond);

// A pattern that backtracks over each entry it begins in, as patterns with ".*" do.
void strfind_pattern(benchmark::State& state) {
  run_command(state, "--strfind 'w1.*3 w4'");
}
BENCHMARK(strfind_pattern)->UseManualTime()->Unit(benchmark::kMillisecond);

void strfind_nothing(benchmark::State& state) {
  run_command(state, "--strfind 'no such text'");
}
BENCHMARK(strfind_nothing)->UseManualTime()->Unit(benchmark::kMillisecond);

// The string table read and scanned for the same literal text.
void raw_scan_tlk(benchmark::State& state) {
  std::string tlk = game().game_dir + "/DIALOG.TLK";
  for (auto _ : state) {
    std::string bytes = sample::read_file(tlk);
    std::size_t hits = 0;
    for (auto p = bytes.find("w123 w4"); p != std::string::npos; p = bytes.find("w123 w4", p + 1))
      ++hits;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(raw_scan_tlk)->Unit(benchmark::kMillisecond);

// Every resource of the KEY searched for a text found nowhere: each one is first looked for
// in the search path (override), then read from its archive.
void biff_search_all(benchmark::State& state) {
  std::string types;
  for (const char* t : {"ITM", "SPL", "CRE", "DLG", "BCS", "ARE", "2DA", "WAV"})
    types += std::string(" --biff-type ") + t;
  run_command(state, types + " --biff-str 'no such text'");
}
BENCHMARK(biff_search_all)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every resource of the KEY written to an output directory.
void biff_get_all(benchmark::State& state) {
  std::string out = game().dir / "out";
  sample::make_directories(out);
  run_command(state, "--out " + quoted(out) + " --biff-get '.*'");
}
BENCHMARK(biff_get_all)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The archives read whole and every resource's bytes written to a file of its own.
void raw_copy_all(benchmark::State& state) {
  std::string out = game().dir / "raw";
  sample::make_directories(out);
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& a : game().desc.game.archives) {
      std::string bytes = sample::read_file(game().game_dir + "/" +
                                            util::replace_all_chars(a.stored_name, '\\', '/'));
      benchmark::DoNotOptimize(bytes.data());
    }
    for (const auto& r : game().desc.game.resources) {
      platform::out_file f = platform::open_write(out + "/" + r.name + "." + r.ext, true);
      platform::write(f, r.bytes);
      platform::close(f);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(raw_copy_all)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
