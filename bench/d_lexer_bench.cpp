// Throughput of the shared tokenizer, the TRA start symbol and string resolution over a
// generated translation file of the size large mods ship.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_report.hpp"
#include "common/text.hpp"
#include "dialog/d_parser.hpp"
#include "dialog/tra.hpp"
#include "syntax/lexer.hpp"

namespace {

using namespace orvan;

// n translations in the usual shapes: plain, with a sound, male and female forms, numbers,
// spread over lines with comments.
std::string tra_text(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) {
    t += util::format("// entry %d\n", i);
    switch (i % 4) {
      case 0:
        t += util::format("@%d = ~Greetings, traveller number %d. Welcome to the inn.~\n", i, i);
        break;
      case 1:
        t += util::format("@%d = ~Line %d spoken aloud~ [SND%05d]\n", i, i, i);
        break;
      case 2:
        t += util::format("@%d = ~He said %d~ ~She said %d~\n\t/* female form */\n", i, i, i);
        break;
      default:
        t += util::format("@%d = #%d\n", i, i);
        break;
    }
  }
  return t;
}

void BM_LexTra(benchmark::State& state) {
  orvan::run rs;
  std::string text = tra_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    syntax::source src = syntax::make_source(rs, "bench.tra", text);
    syntax::lexer lx = syntax::make_lexer(src);
    std::size_t tokens = 0;
    while (syntax::next_token(lx).kind != syntax::tok::eof) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexTra)->Arg(20000);

// What a run does with a TRA file and the texts that use it: the file is parsed (with no
// game set, so its @N stay references), its translations are loaded into the top table,
// and every @N is resolved against a string table of 60,000 entries, reusing an entry or
// reserving a new string.
void BM_ParseAndResolveTra(benchmark::State& state) {
  orvan::run rs;
  int n = static_cast<int>(state.range(0));
  std::string text = tra_text(n);
  load::game g;
  g.run = &rs;
  for (int i = 0; i < 60000; ++i) {
    tlk::tlk_entry e;
    e.text = util::format("Existing string %d", i);
    g.dialog.push_back(e);
  }
  load::index_strings(g);
  for (auto _ : state) {
    tra::translations tr;
    tr.next = static_cast<std::int64_t>(g.dialog.size());
    syntax::source src = syntax::make_source(rs, "bench.tra", text);
    dparse::tra_entries entries = dparse::parse_tra(src, tra::resolver{});
    std::vector<std::int64_t> numbers;
    numbers.reserve(entries.size());
    for (const auto& e : entries) numbers.push_back(e.first);
    tra::load_translations(tr, std::move(entries));
    for (std::int64_t number : numbers)
      benchmark::DoNotOptimize(tra::resolve_strref(tr, g, dlg::TraRef{number}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndResolveTra)->Arg(20000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::recording_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  bench::print_ratio(reporter, "TRA parse and resolve (vs. lexing)", {"BM_ParseAndResolveTra"},
                     {"BM_LexTra"}, 3);
  benchmark::Shutdown();
  return 0;
}
