// Compiling a D file of 100,000 states with its TRA file (both as the program prints a
// generated dialogue with --trans) against a game of 20,000 strings: translations loaded,
// the D file parsed with its trigger and action texts checked by the BAF compiler, and the
// five phases of the compiler; also the same file in the later syntax's short forms. MB/s of
// source, beside the tokenizer alone over the same text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_report.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/d_grammar.hpp"
#include "dialog/d_parser.hpp"
#include "dialog/dc.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "driver/d_files.hpp"
#include "game/load.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"
#include "syntax/lexer.hpp"
#include "syntax/source.hpp"

namespace {

using namespace orvan;

constexpr int state_count = 100000;
constexpr int extra_strings = 20000;

struct sources {
  sample::temp_dir dir;
  load::game game;
  std::string d;
  std::string tra;
  std::string d_strrefs;  // the same dialogue with its strings as #N numbers, no TRA file
  std::string d_later;    // the first with its transitions in the short forms of the later syntax
};

// The D text with every transition that has a reply written in the short forms: "+ ~T~ + R"
// for a trigger, "++ R" without one, and "+ label" for GOTO label; a journal text becomes a
// solved one. A transition runs from "\n  IF ~" to the next line that starts with blanks or
// END (the continuation lines of its texts start at the first column).
std::string in_short_forms(const std::string& d) {
  std::string out;
  out.reserve(d.size());
  std::size_t from = 0;
  for (std::size_t at = d.find("\n  IF ~"); at != std::string::npos; at = d.find("\n  IF ~", at)) {
    std::size_t close = d.find('~', at + 7);
    std::size_t end = std::min(d.find("\n  ", at + 1), d.find("\nEND", at + 1));
    if (close == std::string::npos || end == std::string::npos) break;
    if (d.compare(close, 13, "~ THEN REPLY ") != 0) {
      at = end;
      continue;
    }
    out.append(d, from, at - from);
    std::string trigger = d.substr(at + 6, close + 1 - (at + 6));
    out += trigger == "~~" ? "\n  ++ " : "\n  + " + trigger + " + ";
    std::string rest = d.substr(close + 13, end - (close + 13));
    if (std::size_t g = rest.rfind(" GOTO "); g != std::string::npos) rest.replace(g, 6, " + ");
    if (std::size_t j = rest.find(" JOURNAL "); j != std::string::npos)
      rest.replace(j, 9, " SOLVED_JOURNAL ");
    out += rest;
    from = at = end;
  }
  out.append(d, from, std::string::npos);
  return out;
}

// A run whose messages go nowhere.
orvan::run& quiet() {
  static orvan::run r;
  r.console = &platform::silent_console();
  return r;
}

sources& source() {
  static sources* s = [] {
    orvan::run& r = quiet();
    auto* s = new sources;
    sample::game_desc g = sample::bundled_game();
    for (int i = 0; i < extra_strings; ++i)
      g.dialog.push_back(sample::text("Line " + std::to_string(i) +
                                          " of the generated game, long enough to be a real "
                                          "sentence that somebody says.",
                                      i % 3 == 0 ? "SND" + std::to_string(i) : ""));
    sample::write_game(g, s->dir.path);
    s->game = load::load_game(r, load::game_settings{.game_paths = {s->dir.path}});
    int strings = static_cast<int>(s->game.dialog.size());
    dlg::dlg d = sample::dialogue_model(sample::generated_dialogue(0, state_count, strings, 1));
    d_emit::emission e;
    d_emit::emit_d_text(r, d, s->game.dialog, nullptr, s->d, &s->tra, std::nullopt, e);
    d_emit::emission plain;
    d_emit::emit_d_text(r, d, s->game.dialog, nullptr, s->d_strrefs, nullptr, std::nullopt, plain);
    s->d_later = in_short_forms(s->d);
    return s;
  }();
  return *s;
}

std::size_t lex(const std::string& name, const std::string& text) {
  syntax::source src = syntax::make_source(quiet(), name, text);
  syntax::lexer lx = syntax::make_lexer(src);
  std::size_t tokens = 0;
  while (syntax::next_token(lx).kind != syntax::tok::eof) ++tokens;
  return tokens;
}

void lex_d_and_tra(benchmark::State& state) {
  sources& s = source();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lex("bench.tra", s.tra));
    benchmark::DoNotOptimize(lex("bench.d", s.d));
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (s.d.size() + s.tra.size())));
}
BENCHMARK(lex_d_and_tra)->Unit(benchmark::kMillisecond);

// The D grammar alone: no translations resolved, no texts checked, nothing compiled.
void parse_d_only(benchmark::State& state) {
  sources& s = source();
  dc::compiler c;
  for (auto _ : state) {
    syntax::source d_source = syntax::make_source(quiet(), "bench.d", s.d);
    std::vector<dgram::d_action> actions = dgram::parse_d(d_source, dc::parse_options_for(c));
    benchmark::DoNotOptimize(actions.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.d.size()));
}
BENCHMARK(parse_d_only)->Unit(benchmark::kMillisecond);

// The TRA file loaded, the D file parsed (its texts resolved at once, its trigger and action
// texts checked by the BAF compiler when `checks`), and the compiler's five phases.
void compile(benchmark::State& state, bool checks,
             const std::string sources::*d_text = &sources::d) {
  sources& s = source();
  dc::compiler c;
  std::size_t states = 0;
  for (auto _ : state) {
    tra::translations tr;
    tr.next = static_cast<std::int64_t>(s.game.dialog.size());
    tra::resolver r{&tr, &s.game, nullptr};
    syntax::source tra_source = syntax::make_source(quiet(), "bench.tra", s.tra);
    tra::load_translations(tr, dparse::parse_tra(tra_source, r));
    dgram::parse_options o =
        checks ? driver::d_parse_options(c, tr, s.game) : dc::parse_options_for(c, r);
    syntax::source d_source = syntax::make_source(quiet(), "bench.d", s.*d_text);
    dc::queue_actions(c, dgram::parse_d(d_source, o));
    dc::compile_pending(c, tr, s.game);
    states = c.table.front().dialogue.states.size();
    dc::reset_d(c);
  }
  if (states != state_count) state.SkipWithError("the dialogue lost states");
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * ((s.*d_text).size() + s.tra.size())));
}

void compile_d_unchecked(benchmark::State& state) {
  compile(state, false);
}
BENCHMARK(compile_d_unchecked)->Unit(benchmark::kMillisecond);

// What the program does with a D file argument and its TRA file.
void compile_d(benchmark::State& state) {
  compile(state, true);
}
BENCHMARK(compile_d)->Unit(benchmark::kMillisecond);

// The same dialogue written with the later syntax's short transitions.
void compile_d_later(benchmark::State& state) {
  compile(state, true, &sources::d_later);
}
BENCHMARK(compile_d_later)->Unit(benchmark::kMillisecond);

// The compiler's own work: the D file with #N strings (nothing to look up in translations),
// its texts checked, the five phases.
void compile_d_strrefs(benchmark::State& state) {
  sources& s = source();
  dc::compiler c;
  for (auto _ : state) {
    tra::translations tr;
    tr.next = static_cast<std::int64_t>(s.game.dialog.size());
    syntax::source d_source = syntax::make_source(quiet(), "bench.d", s.d_strrefs);
    dc::queue_actions(c, dgram::parse_d(d_source, driver::d_parse_options(c, tr, s.game)));
    dc::compile_pending(c, tr, s.game);
    dc::reset_d(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.d_strrefs.size()));
}
BENCHMARK(compile_d_strrefs)->Unit(benchmark::kMillisecond);

void lex_d_strrefs(benchmark::State& state) {
  sources& s = source();
  for (auto _ : state) benchmark::DoNotOptimize(lex("bench.d", s.d_strrefs));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.d_strrefs.size()));
}
BENCHMARK(lex_d_strrefs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  sources& s = source();
  bench::recording_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::size_t bytes = s.d.size() + s.tra.size();
  std::printf("\n%d states: %zu bytes of D, %zu bytes of TRA\n", state_count, s.d.size(),
              s.tra.size());
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  std::printf("short forms: %zu bytes of D, %zu \"++\" and %zu \"+ ~T~ +\" transitions\n",
              s.d_later.size(), count(s.d_later, "\n  ++ "), count(s.d_later, "\n  + ~"));
  bench::print_rate(reporter, "lexer alone (D and TRA)", "lex_d_and_tra", bytes);
  bench::print_rate(reporter, "D grammar alone", "parse_d_only", s.d.size());
  bench::print_rate(reporter, "compilation without script checks", "compile_d_unchecked", bytes);
  bench::print_rate(reporter, "compilation (aim: at least 50 MB/s)", "compile_d", bytes);
  bench::print_rate(reporter, "compilation of the short forms (aim: 50 MB/s)", "compile_d_later",
                    s.d_later.size() + s.tra.size());
  bench::print_ratio(reporter, "compilation beside the lexer", {"compile_d"}, {"lex_d_and_tra"}, 0);
  benchmark::Shutdown();
  return 0;
}
