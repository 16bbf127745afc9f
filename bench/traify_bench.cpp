// --traify's replacement passes over a generated D file of the size large mods ship, beside
// the raw work of looking at every byte once (counting the delimiters) and beside the
// passes run one by one over the whole text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "driver/convert.hpp"
#include "driver/text_passes.hpp"

namespace {

using namespace orvan;

struct d_file {
  std::string text;
  std::vector<tlk::literal_text> literals;
};

// n states, each saying a text with a sound and offering a reply under a trigger.
d_file generated(int n) {
  d_file f;
  for (int i = 0; i < n; ++i) {
    std::string say = util::format("Greetings, traveller number %d. Welcome to the inn.", i);
    std::string sound = util::format("SND%05d", i);
    std::string reply = util::format("Reply %d", i);
    f.text += util::format(
        "IF ~~ THEN BEGIN %d\n  SAY ~%s~ [%s]\n  IF ~Global(\"x\",\"LOCALS\",%d)~ THEN REPLY ~%s~ "
        "GOTO %d\nEND\n",
        i, say.c_str(), sound.c_str(), i, reply.c_str(), i + 1);
    f.literals.push_back({say, sound, say, sound});
    f.literals.push_back({reply, "", reply, ""});
  }
  return f;
}

void BM_CountDelimiters(benchmark::State& state) {
  d_file f = generated(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto n = std::count_if(f.text.begin(), f.text.end(),
                           [](char c) { return c == '~' || c == '"' || c == '[' || c == ']'; });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_CountDelimiters)->Arg(2000)->Arg(20000);

void BM_Traify(benchmark::State& state) {
  d_file f = generated(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(driver::traify_text(f.text, f.literals, 0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Traify)->Arg(2000)->Arg(20000);

// The same passes over the whole text each: the work grows with texts times passes.
void BM_TraifyOneByOne(benchmark::State& state) {
  d_file f = generated(static_cast<int>(state.range(0)));
  std::vector<driver::text_pass> passes;
  for (std::size_t i = 0; i < f.literals.size(); ++i) {
    passes.push_back({'~', f.literals[i].male_text, '~', "@" + std::to_string(i)});
    passes.push_back({'"', f.literals[i].male_text, '"', "@" + std::to_string(i)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(driver::apply_passes_one_by_one(f.text, passes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_TraifyOneByOne)->Arg(2000);

}  // namespace
