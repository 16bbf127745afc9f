// Compiling a D file of 100,000 states with its TRA file (both as the program prints a
// generated dialogue with --trans) against a game of 20,000 strings: translations loaded,
// the D file parsed with its trigger and action texts checked by the BAF compiler, and the
// five phases of the compiler. MB/s of source, beside the tokenizer alone over the same text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/util.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/d_grammar.hpp"
#include "dialog/d_lexer.hpp"
#include "dialog/d_parser.hpp"
#include "dialog/dc.hpp"
#include "dialog/dlg.hpp"
#include "dialog/tra.hpp"
#include "driver/d_files.hpp"
#include "game/load.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace {

using namespace orvan;

constexpr int state_count = 100000;
constexpr int extra_strings = 20000;

struct sources {
  sample::temp_dir dir;
  load::game game;
  std::string d;
  std::string tra;
};

sources& source() {
  static sources* s = [] {
    // Messages go to a log nobody reads instead of the console.
    util::init_log("/dev/null");
    auto* s = new sources;
    sample::game_desc g = sample::bundled_game();
    for (int i = 0; i < extra_strings; ++i)
      g.dialog.push_back(sample::text("Line " + std::to_string(i) +
                                          " of the generated game, long enough to be a real "
                                          "sentence that somebody says.",
                                      i % 3 == 0 ? "SND" + std::to_string(i) : ""));
    sample::write_game(g, s->dir.path);
    load::set_game_paths({s->dir.path});
    s->game = load::load_game();
    load::set_current_game(&s->game);
    int strings = static_cast<int>(s->game.dialog.size());
    dlg::dlg d = sample::dialogue_model(sample::generated_dialogue(0, state_count, strings, 1));
    d_emit::emit_d_text(d, s->game.dialog, nullptr, s->d, &s->tra, std::nullopt);
    return s;
  }();
  return *s;
}

std::size_t lex(const std::string& name, const std::string& text) {
  auto buffer = util::lex_init_from_string(name, text);
  dlex::lexer lx = dlex::make_lexer(buffer);
  std::size_t tokens = 0;
  while (dlex::next_token(lx).kind != dlex::tok::eof) ++tokens;
  util::pop_context();
  return tokens;
}

void BM_LexDAndTra(benchmark::State& state) {
  sources& s = source();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lex("bench.tra", s.tra));
    benchmark::DoNotOptimize(lex("bench.d", s.d));
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (s.d.size() + s.tra.size())));
}
BENCHMARK(BM_LexDAndTra)->Unit(benchmark::kMillisecond);

// range(0) = 1: trigger and action texts checked by the BAF compiler, as the program does.
void BM_CompileDWithTra(benchmark::State& state) {
  sources& s = source();
  bool checks = state.range(0) == 1;
  dc::compiler c;
  std::size_t states = 0;
  for (auto _ : state) {
    tra::reset();
    tra::set_next_strref(static_cast<std::int64_t>(s.game.dialog.size()));
    tra::set_translation_game(&s.game);
    auto tra_buffer = util::lex_init_from_string("bench.tra", s.tra);
    tra::load_translations(dparse::parse_tra_buffer(tra_buffer));
    util::pop_context();
    dgram::parse_options o = checks ? driver::d_parse_options(c, s.game) : dc::parse_options_for(c);
    auto d_buffer = util::lex_init_from_string("bench.d", s.d);
    dc::queue_actions(c, dgram::parse_d_buffer(d_buffer, o));
    util::pop_context();
    tra::set_translation_game(nullptr);
    dc::compile_pending(c, s.game);
    states = c.table.front().dialogue.states.size();
    dc::reset_d(c);
  }
  if (states != state_count) state.SkipWithError("the dialogue lost states");
  tra::reset();
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (s.d.size() + s.tra.size())));
}
BENCHMARK(BM_CompileDWithTra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The D grammar alone: no translations resolved, no texts checked, nothing compiled.
void BM_ParseDOnly(benchmark::State& state) {
  sources& s = source();
  dc::compiler c;
  for (auto _ : state) {
    auto d_buffer = util::lex_init_from_string("bench.d", s.d);
    std::vector<dgram::d_action> actions =
        dgram::parse_d_buffer(d_buffer, dc::parse_options_for(c));
    util::pop_context();
    benchmark::DoNotOptimize(actions.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.d.size()));
}
BENCHMARK(BM_ParseDOnly)->Unit(benchmark::kMillisecond);

}  // namespace
