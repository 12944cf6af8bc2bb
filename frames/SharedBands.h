#pragma once

#include <atomic>
#include <cstdint>

#include "base/WorkerThreads.h"

namespace tarvomi {

// Runs a piece of work over numbered bands (of a picture's lines, say), shared between the
// calling thread and helper threads on the other processors. The caller takes bands too and
// does every band no helper has taken, so a helper that is slow to wake delays nothing; Run
// returns once every band is done. One caller at a time; the helpers wait, idle, between calls.
class SharedBands {
 public:
  // One helper for each further processor, up to `maximumHelpers`.
  explicit SharedBands(unsigned maximumHelpers = 3);
  SharedBands(const SharedBands&) = delete;
  SharedBands& operator=(const SharedBands&) = delete;

  // Whether any helper runs: without one, Run does every band on the calling thread.
  bool Shared() const { return helpers_.Running(); }

  // Calls work(band) once for every band of [0, bands), in any order and on any of the threads.
  template <typename Work>
  void Run(std::int32_t bands, Work& work) {
    RunBands(bands, &work,
             [](void* context, std::int32_t band) { (*static_cast<Work*>(context))(band); });
  }

 private:
  using CallBand = void (*)(void* context, std::int32_t band);
  struct Job {
    void* Context = nullptr;
    CallBand Call = nullptr;
    std::int32_t Bands = 0;
  };

  void RunBands(std::int32_t bands, void* context, CallBand call);
  void Help();
  // Does bands of job `number` until none is left to take.
  void TakeBands(std::uint32_t number);

  Job job_;
  // The job's number in the high 32 bits and the count of bands not yet taken in the low ones:
  // a band is taken by one compare-and-swap, which fails for a helper that holds an older
  // number, so a late helper never reads the job of another call.
  std::atomic<std::uint64_t> bands_{0};
  std::atomic<std::int32_t> bandsDone_{0};
  std::uint32_t jobNumber_ = 0;  // the newest job; read by helpers with the guard held
  WorkerGroup helpers_;          // last: ends first
};

}  // namespace tarvomi
