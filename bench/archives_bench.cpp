// KEY, BIFF and TLK on a generated game of 40,000 resources in 100 archives and an
// 80,000-entry string table, and a string table of 64 MB, as heavily modded games have; each
// operation beside the time to read (or write) the same bytes raw. The ratios are printed at
// the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_report.hpp"
#include "common/backups.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "game/biff.hpp"
#include "game/key.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"
#include "sample_game/large_game.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace {

using namespace orvan;

constexpr int archive_count = 100;
constexpr int resources_per_archive = 400;
constexpr int string_count = 80000;

// Everything the KEY, BIFF and TLK benchmarks share. The paths point into dir, so they are of use
// only while this object lives. game() makes the one instance and main deletes it.
struct bench_game {
  orvan::run run;  // its reports go to the debug log
  sample::temp_dir dir;
  std::vector<std::string> names;  // NAME.EXT of every resource
  std::vector<std::string> archive_paths;
  std::string key_path, tlk_path, packed_path;
  // Summed size of the files in archive_paths as they lie on disk. It is the byte count behind the
  // throughput of the raw and the extracting benchmarks alike, so their rates compare directly.
  std::int64_t archive_bytes = 0;
};

// Builds the game on the first call and returns the same object afterwards. main makes that first
// call before any benchmark runs, which keeps the generation out of the timings. The static
// pointer is not reset when main deletes the object, so nothing may call this after that.
bench_game& game() {
  static bench_game* g = nullptr;
  if (g) return *g;
  g = new bench_game;
  sample::large_game_desc large =
      sample::large_game(archive_count, resources_per_archive, string_count);
  const sample::game_desc& d = large.game;
  g->names = large.names;
  sample::write_game(d, g->dir.path);
  g->key_path = g->dir / "CHITIN.KEY";
  g->tlk_path = g->dir / "DIALOG.TLK";
  g->packed_path = g->dir / "data/Packed.bif";
  // The generator's archive paths are relative to the game directory, so they are joined to it
  // here. The sizes come from disk, which is why write_game has to run first.
  for (const std::string& relative : large.archive_paths) {
    g->archive_paths.push_back(g->dir / relative);
    g->archive_bytes += util::file_size(platform::disk(), g->archive_paths.back());
  }
  // Reports go to a debug log, not the console.
  util::init_log(g->run, g->dir / "bench.debug");
  return *g;
}

// ---- KEY ----

// Runs f in every iteration and destroys its result outside the timing: a run loads its
// tables once and keeps them.
template <typename F>
void timed_without_teardown(benchmark::State& state, F&& f) {
  for (auto _ : state) {
    auto result = f();
    benchmark::DoNotOptimize(result);
    // Moving result into a scoped object makes its destructor run while the clock is stopped. Left
    // alone, result would be destroyed at the end of the loop body, after ResumeTiming, and
    // freeing a large table would count as load time.
    state.PauseTiming();
    { auto gone = std::move(result); }
    state.ResumeTiming();
  }
}

void raw_read_key(benchmark::State& state) {
  timed_without_teardown(state, [] { return sample::read_file(game().key_path); });
}
// Registration uses the function's name, and main looks the times up by that same string. After a
// rename on one side only, print_ratio finds no entry and silently leaves the line out.
BENCHMARK(raw_read_key)->Unit(benchmark::kMillisecond);

void load_key(benchmark::State& state) {
  timed_without_teardown(state, [] {
    // Reading the file is part of the timed work, so the ratio to raw_read_key is never just the
    // parsing: it compares read plus parse with read.
    return key::load_key(game().run, game().key_path, util::load_file(game().run, game().key_path));
  });
}
BENCHMARK(load_key)->Unit(benchmark::kMillisecond);

void lookup(benchmark::State& state) {
  orvan::run& rs = game().run;
  key::key_index k =
      key::load_key(game().run, game().key_path, util::load_file(game().run, game().key_path));
  std::vector<std::pair<std::string, std::string>> wanted;
  // Takes every 97th name, so 40,000 names give indexes 0, 97, 194 up to 39,964, which is 413
  // lookups spread over the whole list. The names are split here so that the loop times only the
  // lookup.
  for (std::size_t i = 0; i < game().names.size(); i += 97)
    wanted.push_back(util::split_extension(game().names[i]));
  std::size_t i = 0;
  for (auto _ : state) {
    // There are far more iterations than sampled names, so the index wraps round: with 413 names,
    // iteration 413 starts again at the first.
    const auto& [name, ext] = wanted[i++ % wanted.size()];
    benchmark::DoNotOptimize(key::locate_resource(rs, k, name, ext));
  }
}
BENCHMARK(lookup)->Unit(benchmark::kNanosecond);

// ---- BIFF ----

void raw_read_archives(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& p : game().archive_paths) benchmark::DoNotOptimize(sample::read_file(p));
  state.SetBytesProcessed(state.iterations() * game().archive_bytes);
}
BENCHMARK(raw_read_archives)->Unit(benchmark::kMillisecond);

// Every resource located through the KEY and extracted from its archive, which is opened on
// first use (and afresh in every iteration when `reopen`).
void extract_every_resource(benchmark::State& state, bool reopen) {
  orvan::run& rs = game().run;
  key::key_index k =
      key::load_key(game().run, game().key_path, util::load_file(game().run, game().key_path));
  biff::temp_copies copies;
  // Archives opened so far, keyed by the path the KEY gives. It starts empty each time the
  // benchmark function is entered. Without reopen the first iteration pays for all the opening and
  // later ones reuse the entries, so that cost is spread over the iteration count.
  std::map<std::string, biff::biff_archive> open;
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& n : game().names) all.push_back(util::split_extension(n));
  for (auto _ : state) {
    if (reopen) open.clear();
    for (const auto& [name, ext] : all) {
      key::location at = key::locate_resource(rs, k, name, ext);
      // Looked up before emplace because the arguments of emplace are evaluated even when the key
      // exists; calling it directly would load the archive again for every resource.
      auto it = open.find(at.biff_path);
      if (it == open.end())
        it = open.emplace(at.biff_path, biff::load_biff(rs, game().dir / at.biff_path, copies))
                 .first;
      benchmark::DoNotOptimize(biff::extract_file(rs, it->second, at.file_index));
    }
  }
  state.SetBytesProcessed(state.iterations() * game().archive_bytes);
}

// BENCHMARK takes a function of the state alone, so this wrapper and the next fix the flag and
// give each variant the name main looks up.
void extract_all(benchmark::State& state) {
  extract_every_resource(state, false);
}
BENCHMARK(extract_all)->Unit(benchmark::kMillisecond);

void open_and_extract_all(benchmark::State& state) {
  extract_every_resource(state, true);
}
BENCHMARK(open_and_extract_all)->Unit(benchmark::kMillisecond);

// The same bytes read one resource at a time, at offsets known in advance: the floor for
// any extraction that reads each resource from disk.
void raw_read_each_resource(benchmark::State& state) {
  orvan::run& rs = game().run;
  std::vector<platform::in_file> handles;
  std::vector<std::vector<std::pair<std::int64_t, std::size_t>>> extents;
  biff::temp_copies copies;
  for (const auto& p : game().archive_paths) {
    // The archive is loaded only for its table of offsets and sizes and is dropped at the end of
    // this pass. The reads go through a separate plain handle on the same file. Both vectors grow
    // once per archive, so extents[a] always belongs to handles[a].
    biff::biff_archive a = biff::load_biff(rs, p, copies);
    extents.emplace_back();
    for (const auto& f : a.files)
      extents.back().emplace_back(f.offset, static_cast<std::size_t>(f.size));
    handles.push_back(platform::open_read(p));
  }
  for (auto _ : state)
    for (std::size_t a = 0; a < handles.size(); ++a)
      for (auto [offset, size] : extents[a]) {
        // A new buffer for each resource, allocated and filled inside the timing, so the floor
        // includes the cost of producing a separate string and not just the read.
        std::string bytes(size, '\0');
        util::read_exactly(handles[a], offset, bytes.data(), size, "");
        benchmark::DoNotOptimize(bytes);
      }
  state.SetBytesProcessed(state.iterations() * game().archive_bytes);
}
BENCHMARK(raw_read_each_resource)->Unit(benchmark::kMillisecond);

void raw_read_compressed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sample::read_file(game().packed_path));
}
BENCHMARK(raw_read_compressed)->Unit(benchmark::kMillisecond);

void load_compressed(benchmark::State& state) {
  orvan::run& rs = game().run;
  for (auto _ : state) {
    // Fresh in every iteration, so no load starts with copies recorded by an earlier one. Their
    // removal below is kept out of the timing.
    biff::temp_copies copies;
    biff::biff_archive a = biff::load_biff(game().run, game().packed_path, copies);
    benchmark::DoNotOptimize(a.files.data());
    state.PauseTiming();
    biff::remove_temp_copies(rs, copies);
    state.ResumeTiming();
  }
}
BENCHMARK(load_compressed)->Unit(benchmark::kMillisecond);

// ---- TLK ----

void raw_read_tlk(benchmark::State& state) {
  timed_without_teardown(state, [] { return sample::read_file(game().tlk_path); });
}
BENCHMARK(raw_read_tlk)->Unit(benchmark::kMillisecond);

void load_tlk(benchmark::State& state) {
  timed_without_teardown(state, [] {
    return tlk::load_tlk(game().run, game().tlk_path, util::load_file(game().run, game().tlk_path));
  });
}
BENCHMARK(load_tlk)->Unit(benchmark::kMillisecond);

void raw_write_tlk(benchmark::State& state) {
  std::string bytes = sample::read_file(game().tlk_path);
  // A name of its own, as in save_tlk, so that DIALOG.TLK stays intact for the benchmarks that
  // read it.
  std::string out = game().dir / "RAW.TLK";
  for (auto _ : state) {
    platform::out_file f = platform::open_write(out, true);
    platform::write(f, bytes);
    platform::close(f);
  }
}
BENCHMARK(raw_write_tlk)->Unit(benchmark::kMillisecond);

void save_tlk(benchmark::State& state) {
  orvan::run& rs = game().run;
  tlk::tlk_table t =
      tlk::load_tlk(game().run, game().tlk_path, util::load_file(game().run, game().tlk_path));
  std::string out = game().dir / "SAVED.TLK";
  for (auto _ : state) {
    platform::out_file f = platform::open_write(out, true);
    tlk::save_tlk(rs, out, t, f);
  }
}
BENCHMARK(save_tlk)->Unit(benchmark::kMillisecond);

// ---- a string table past 16 MB ----

// 200,000 entries of 320 bytes: 64 MB in all.
struct large_table {
  sample::temp_dir dir;
  std::string path;
};

// Makes the large table once and shares it among the benchmarks below. Only the file and its path
// are kept; the entries used to encode it go when the function returns. As with game(), it must
// not be called after main has deleted the object.
large_table& big() {
  static large_table* t = nullptr;
  if (t) return *t;
  t = new large_table;
  tlk::tlk_table entries;
  entries.reserve(200000);
  for (int i = 0; i < 200000; ++i) {
    std::string text = util::format("entry %d ", i);
    // Pads every text to exactly 320 bytes with a letter that changes from entry to entry. Entry
    // 27 is "entry 27 " (9 bytes) followed by 311 times 'b', since 27 % 26 is 1. The number in
    // front keeps all texts distinct.
    text.resize(320, static_cast<char>('a' + i % 26));
    entries.push_back(sample::text(std::move(text), i % 4 == 0 ? "SOUND" : ""));
  }
  t->path = t->dir / "DIALOG.TLK";
  sample::write_file(t->path, sample::encode_tlk(entries));
  return *t;
}

void raw_read_large_tlk(benchmark::State& state) {
  timed_without_teardown(state, [] { return sample::read_file(big().path); });
}
BENCHMARK(raw_read_large_tlk)->Unit(benchmark::kMillisecond);

void load_large_tlk(benchmark::State& state) {
  timed_without_teardown(state, [] {
    // Passes max_table_size to load_file explicitly, which the loads of the game's own KEY and TLK
    // leave out.
    return tlk::load_tlk(game().run, big().path,
                         util::load_file(game().run, big().path, util::max_table_size));
  });
}
BENCHMARK(load_large_tlk)->Unit(benchmark::kMillisecond);

void raw_write_large_tlk(benchmark::State& state) {
  std::string bytes = sample::read_file(big().path);
  std::string out = big().dir / "RAW.TLK";
  for (auto _ : state) {
    platform::out_file f = platform::open_write(out, true);
    platform::write(f, bytes);
    platform::close(f);
  }
}
BENCHMARK(raw_write_large_tlk)->Unit(benchmark::kMillisecond);

// Written as the program writes its tables: to a file beside the target, renamed over it.
void save_large_tlk(benchmark::State& state) {
  orvan::run& rs = game().run;
  tlk::tlk_table t =
      tlk::load_tlk(rs, big().path, util::load_file(rs, big().path, util::max_table_size));
  std::string out = big().dir / "SAVED.TLK";
  for (auto _ : state) {
    // save_tlk above opens its target with platform::open_write, as the raw writes do. Here the
    // opening goes through util, so the ratio to raw_write_large_tlk also covers what that adds.
    platform::out_file f = util::open_for_writing(rs, out, true);
    tlk::save_tlk(rs, out, t, f);
  }
}
BENCHMARK(save_large_tlk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the benchmark flags it knows out of argv. Whatever is left is reported as
  // unrecognized, and the program ends before generating the game.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  game();
  bench::recording_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // A ratio is printed only if all the benchmarks it names ran, so a filtered run shows just the
  // lines it can compute. The last argument is the aim shown beside the ratio; 0 shows none.
  bench::print_ratio(reporter, "extract every resource", {"extract_all"}, {"raw_read_archives"},
                     1.5);
  bench::print_ratio(reporter, "open archives and extract every resource", {"open_and_extract_all"},
                     {"raw_read_archives"}, 1.5);
  bench::print_ratio(reporter, "extract every resource (vs. one read each)", {"extract_all"},
                     {"raw_read_each_resource"}, 0);
  // Times are added on each side before dividing, so the slower load weighs more. Loads of 4 and
  // 26 ms over raw reads of 2 and 10 ms give 30 / 12 = 2.50x, not the mean of 2.0 and 2.6.
  bench::print_ratio(reporter, "KEY + TLK load", {"load_key", "load_tlk"},
                     {"raw_read_key", "raw_read_tlk"}, 3);
  bench::print_ratio(reporter, "KEY load", {"load_key"}, {"raw_read_key"}, 0);
  bench::print_ratio(reporter, "TLK load", {"load_tlk"}, {"raw_read_tlk"}, 0);
  bench::print_ratio(reporter, "TLK save", {"save_tlk"}, {"raw_write_tlk"}, 5);
  bench::print_ratio(reporter, "TLK load, 64 MB", {"load_large_tlk"}, {"raw_read_large_tlk"}, 0);
  bench::print_ratio(reporter, "TLK save, 64 MB", {"save_large_tlk"}, {"raw_write_large_tlk"}, 5);
  bench::print_ratio(reporter, "compressed archive load", {"load_compressed"},
                     {"raw_read_compressed"}, 0);
  // A lookup has no raw counterpart, so its time is printed alone. The reporter keeps seconds per
  // iteration: 2.5e-7 is shown as 250.0 ns.
  if (auto it = reporter.seconds.find("lookup"); it != reporter.seconds.end())
    std::printf("%-40s %9.1f ns\n", "one lookup (locate_resource)", it->second * 1e9);
  // The log file lies in the game's directory and belongs to its run, so it is closed while both
  // still exist.
  util::close_log(game().run);
  delete &game();
  delete &big();
  benchmark::Shutdown();
  return 0;
}
