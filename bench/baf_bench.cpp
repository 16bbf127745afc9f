// The BAF compiler on a generated 50,000-line script against the BG2-like tables: the whole
// compilation beside the lexer alone and beside a plain scan of the same bytes, in MB/s, and
// one realistic area script.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench_report.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "script/baf.hpp"
#include "script/baf_lexer.hpp"
#include "script/ids.hpp"
#include "syntax/source.hpp"

namespace {

using namespace orvan;

// Measures how fast BAF source is compiled by running three passes of growing depth over one text
// in memory: counting its newlines, splitting it into tokens, and compiling it to a script.
// state_of() builds the sources, game and translations once, and the benchmarks share them. Lexing
// and compiling move the position stored in the source, so each pass must go through rewound()
// first or it would carry on where the last one stopped. main turns the recorded times into rates
// and ratios.
constexpr int target_lines = 50000;
// Each block has a text of its own and one of these translations.
constexpr int translations = 2000;

// Blocks in the shapes area and creature scripts use, varied by i, until the text has
// `lines` lines.
std::string baf_text(int lines) {
  // Only whole blocks are added, so the text can run past the target. A block has 21 newlines,
  // counting the blank line after END, so a target of 50,000 gives 2,381 blocks and 50,001 lines.
  std::string t;
  int written = 0;
  for (int i = 0; written < lines; ++i) {
    // The arguments follow the order of the placeholders, and the two must be changed together.
    // The response weights add up to 100: block 45 gets 30 + 45 = 75 and 70 - 45 = 25, and neither
    // can fall below 1. Journal references wrap at the number of translations, so block 2,000 uses
    // @0 again.
    std::string block = util::format(
        "// block %d\n"
        "IF\n"
        "  Global(\"Counter%d\",\"GLOBAL\",%d)\n"
        "  OR(2)\n"
        "    See([ENEMY.HUMANOID.HUMAN.MAGE])\n"
        "    AttackedBy(NearestEnemyOf(LastSeenBy(Myself)),DEFAULT)\n"
        "  !StateCheck(Myself,STATE_SLEEPING)\n"
        "  HPPercentLT(Myself,%d)\n"
        "THEN\n"
        "  RESPONSE #%d\n"
        "    SetGlobal(\"Counter%d\",\"GLOBAL\",%d)\n"
        "    ActionOverride(\"Guard%02d\",MoveToPoint([%d.%d]))\n"
        "    DisplayStringHead(Myself,~Line %d of the guards~)\n"
        "    Spell(LastAttackerOf(Myself),WIZARD_MAGIC_MISSILE)\n"
        "    CreateCreature(\"OGRE%02d\",[%d.%d],%d)\n"
        "  RESPONSE #%d\n"
        "    AddJournalEntry(@%d,QUEST)\n"
        "    SetGlobalTimer(\"Timer%d\",\"LOCALS\",ONE_DAY)\n"
        "    Wait(%d)\n"
        "END\n\n",
        i, i % 40, i % 3, 10 + i % 50, 30 + i % 70, i % 40, i % 3 + 1, i % 30, 100 + i, 200 + i, i,
        i % 12, 300 + i, 400 + i, i % 16, 70 - i % 70, i % translations, i % 9, i % 5 + 1);
    written += static_cast<int>(std::count(block.begin(), block.end(), '\n'));
    t += block;
  }
  return t;
}

// env() hands out the addresses of game and translations, so an environment is valid only while
// this object exists and stays where it is.
struct bench_state {
  orvan::run run;
  load::game game;
  tra::translations translations;
  syntax::source text;
  syntax::source area;
  baf::compile_env env() { return {&game, {&translations, &game, nullptr}}; }
};

// The source back at its start, as a new one over the same text would be.
syntax::source& rewound(syntax::source& src) {
  // Only the position is reset. The text is neither copied nor changed, so rewinding costs next to
  // nothing inside a timed loop.
  src.line = 1;
  src.column = 0;
  src.token_length = 0;
  src.token_start = src.token_end = 0;
  return src;
}

bench_state& state_of() {
  static bench_state* s = nullptr;
  if (s) return *s;
  s = new bench_state;
  // game keeps a pointer to the run beside it, which holds because the object is allocated once
  // and never moved.
  s->game.run = &s->run;
  load::add_search_path(s->game.settings, ORVAN_FIXTURES_DIR "/bg2-ids");
  s->text = syntax::make_source(s->run, "bench.baf", baf_text(target_lines));
  s->area = syntax::make_source(s->run, "ar0100.baf",
                                util::load_file(s->run, ORVAN_FIXTURES_DIR "/baf/ar0100.baf"));
  // Binds @0 to @1999, the range baf_text draws from, so every reference in the generated text has
  // a translation. They must be loaded before the compilation below, which meets those references.
  std::vector<tra::binding> bindings;
  for (int n = 0; n < translations; ++n)
    bindings.push_back({n, dlg::Literal{tlk::literal_text{"Entry " + std::to_string(n), "",
                                                          "Entry " + std::to_string(n), ""}}});
  tra::load_translations(s->translations, bindings);
  // The tables are read once, as in a run; their "parsed" lines come before the results.
  baf::compile_baf(rewound(s->text), s->env());
  return *s;
}

void raw_scan(benchmark::State& state) {
  const std::string& text = state_of().text.text;
  for (auto _ : state) {
    std::size_t lines = 0;
    // The comparison adds 1 for a newline and 0 otherwise, so each byte is looked at once with no
    // branch in the source.
    for (char c : text) lines += c == '\n';
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(raw_scan)->Unit(benchmark::kMillisecond);

void lex_baf(benchmark::State& state) {
  syntax::source& src = state_of().text;
  const std::string& text = src.text;
  for (auto _ : state) {
    // Each iteration makes a new lexer on the rewound source. The end token stops the loop and is
    // not counted.
    baf::baf_lexer lex(rewound(src));
    std::size_t tokens = 0;
    while (lex.next().kind != baf::token_kind::end) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  // The same text size as in raw_scan and compile_baf, so the three rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(lex_baf)->Unit(benchmark::kMillisecond);

void compile_baf(benchmark::State& state) {
  bench_state& s = state_of();
  for (auto _ : state) {
    // The baf:: prefix picks the compiler rather than this function of the same name. The script
    // is local to the loop, so freeing it is timed too. Tables and translations carry over between
    // iterations; only the source starts afresh.
    bcs::script script = baf::compile_baf(rewound(s.text), s.env());
    benchmark::DoNotOptimize(script.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.text.size()));
}
BENCHMARK(compile_baf)->Unit(benchmark::kMillisecond);

void compile_area_script(benchmark::State& state) {
  bench_state& s = state_of();
  for (auto _ : state) {
    bcs::script script = baf::compile_baf(rewound(s.area), s.env());
    benchmark::DoNotOptimize(script.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.area.text.size()));
}
BENCHMARK(compile_area_script)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Building the state here keeps the reading of the tables and the first compilation out of the
  // results.
  bench_state& s = state_of();
  bench::recording_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::size_t bytes = s.text.text.size();
  std::printf("\n%d lines, %zu bytes\n", target_lines, bytes);
  // The rate is bytes over seconds per iteration, in millions: 2,000,000 bytes in 0.1 s print 20.0
  // MB/s.
  bench::print_rate(reporter, "plain scan of the bytes", "raw_scan", bytes);
  bench::print_rate(reporter, "lexer alone", "lex_baf", bytes);
  bench::print_rate(reporter, "whole compilation (aim: at least 20 MB/s)", "compile_baf", bytes);
  bench::print_ratio(reporter, "compilation beside the lexer", {"compile_baf"}, {"lex_baf"}, 0);
  bench::print_ratio(reporter, "lexer beside a plain scan", {"lex_baf"}, {"raw_scan"}, 0);
  // The name is absent when a filter left the benchmark out, and then no line is printed.
  if (auto it = reporter.seconds.find("compile_area_script"); it != reporter.seconds.end())
    std::printf("%-44s %9.1f us\n", "one area script (ar0100.baf)", it->second * 1e6);
  benchmark::Shutdown();
  return 0;
}
