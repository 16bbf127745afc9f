// The benchmarks' report: Google Benchmark's console output, with each benchmark's time per
// iteration kept so that a program can print its work beside the raw work at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace orvan::bench {

// Keeps each benchmark's time per iteration for the ratios: the median of the repetitions
// when there are several (--benchmark_repetitions), else the one run's.
struct recording_reporter : benchmark::ConsoleReporter {
  std::map<std::string, double> seconds;
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.iterations <= 0) continue;
      double per_iteration = r.real_accumulated_time / static_cast<double>(r.iterations);
      if (r.run_type == Run::RT_Iteration)
        seconds[r.run_name.function_name] = per_iteration;
      else if (r.aggregate_name == "median")
        medians[r.run_name.function_name] = per_iteration;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    for (const auto& [name, t] : medians) seconds[name] = t;
    ConsoleReporter::Finalize();
  }
};

inline void print_ratio(const recording_reporter& r, const char* label,
                        std::vector<std::string> work, std::vector<std::string> raw, double aim) {
  double w = 0, b = 0;
  for (const auto& n : work) {
    auto it = r.seconds.find(n);
    if (it == r.seconds.end()) return;  // filtered out
    w += it->second;
  }
  for (const auto& n : raw) {
    auto it = r.seconds.find(n);
    if (it == r.seconds.end()) return;
    b += it->second;
  }
  std::printf("%-44s %9.3f ms / %9.3f ms raw = %5.2fx", label, w * 1e3, b * 1e3, w / b);
  if (aim > 0) std::printf(" (aim: within %gx)", aim);
  std::printf("\n");
}

// One line "LABEL   N MB/s" for the benchmark `name`, when it ran.
inline void print_rate(const recording_reporter& r, const char* label, const char* name,
                       std::size_t bytes) {
  auto it = r.seconds.find(name);
  if (it == r.seconds.end()) return;
  std::printf("%-44s %9.1f MB/s\n", label, static_cast<double>(bytes) / it->second / 1e6);
}

}  // namespace orvan::bench
