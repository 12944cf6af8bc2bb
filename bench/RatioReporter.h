#pragma once

// Runs the registered benchmarks and keeps each one's median real time, so that a benchmark
// program can report its figures as ratios of two benchmarks of the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvomi::bench {

// The median of `values` (the upper one of an even count).
inline double MedianOf(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Times each piece of work in turn, round after round, and returns each one's median in
// milliseconds. Measured in turn, the pieces see the same machine: the drift of a shared
// machine between two separate benchmarks does not enter their ratio.
inline std::vector<double> MeasureInterleaved(int rounds,
                                              const std::vector<std::function<void()>>& work) {
  std::vector<std::vector<double>> samples(work.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < work.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      work[i]();
      samples[i].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
  }
  std::vector<double> medians;
  for (auto& values : samples) {
    medians.push_back(MedianOf(std::move(values)));
  }
  return medians;
}

// Prints "what: ratio (limit) met" and returns whether the ratio keeps the limit.
inline bool PrintFigure(const char* what, double ratio, double limit, bool atMost = true) {
  const bool met = atMost ? ratio <= limit : ratio >= limit;
  std::printf("%-44s %8.3f  (%s %.2f) %s\n", what, ratio, atMost ? "at most" : "at least", limit,
              met ? "met" : "NOT MET");
  return met;
}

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
    return PrintFigure(what, Median(numerator) / Median(denominator), limit, atMost);
  }

 private:
  std::map<std::string, double> medians_;
};

// Runs the benchmarks that the arguments select, reporting to `reporter`.
inline void RunBenchmarks(std::vector<char*> arguments, RatioReporter& reporter) {
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

// The size of the reference animation, 73 frames of 1393 x 713 unless --size WxH and
// --frames N say otherwise. Returns the other arguments, for Google Benchmark.
struct ReferenceSize {
  std::int32_t Width = 1393;
  std::int32_t Height = 713;
  std::int32_t Frames = 73;
};
inline std::vector<char*> TakeReferenceSize(int argc, char** argv, ReferenceSize& size) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      std::sscanf(argv[++i], "%dx%d", &size.Width, &size.Height);
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      size.Frames = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  std::printf("reference animation: %d frames of %d x %d\n", size.Frames, size.Width, size.Height);
  return rest;
}

}  // namespace tarvomi::bench
