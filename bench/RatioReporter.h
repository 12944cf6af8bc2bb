#pragma once

// Runs the registered benchmarks and keeps each one's median real time, so that a benchmark
// program can report its figures as ratios of two benchmarks of the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace tarvomi::bench {

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.str()] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(run.run_name.str())) {
        medians_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
  }

  double Median(const std::string& name) const {
    const auto found = medians_.find(name);
    return found == medians_.end() ? 0 : found->second;
  }

  // Prints "what: a / b = ratio (limit)" and returns whether the ratio is within the limit.
  bool PrintRatio(const char* what, const std::string& numerator, const std::string& denominator,
                  double limit, bool atMost = true) const {
    const double ratio = Median(numerator) / Median(denominator);
    const bool met = atMost ? ratio <= limit : ratio >= limit;
    std::printf("%-44s %8.3f  (%s %.2f) %s\n", what, ratio, atMost ? "at most" : "at least", limit,
                met ? "met" : "NOT MET");
    return met;
  }

 private:
  std::map<std::string, double> medians_;
};

// Runs every benchmark with median aggregates; returns the reporter for the ratios.
inline void RunBenchmarks(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace tarvomi::bench
