#include "frames/SharedBands.h"

#include <algorithm>

namespace tarvomi {
namespace {

unsigned HelperCount(unsigned maximum) {
  const unsigned processors = ProcessorCount();
  return processors > 1 ? std::min(processors - 1, maximum) : 0;
}

}  // namespace

SharedBands::SharedBands(unsigned maximumHelpers)
    : helpers_(HelperCount(maximumHelpers), [this] { Help(); }) {}

void SharedBands::RunBands(std::int32_t bands, void* context, CallBand call) {
  if (!helpers_.Running() || bands <= 1) {
    for (std::int32_t band = 0; band < bands; ++band) call(context, band);
    return;
  }
  // Every band of the previous job is done, so no helper reads job_ now, and none reads it
  // again before it has taken a band under the new number.
  job_ = Job{context, call, bands};
  bandsDone_.store(0, std::memory_order_relaxed);
  std::uint32_t number = 0;
  {
    const Lock lock(helpers_.Guard);
    number = ++jobNumber_;
    bands_.store(std::uint64_t{number} << 32 | static_cast<std::uint32_t>(bands),
                 std::memory_order_release);
  }
  helpers_.Changed.NotifyAll();
  TakeBands(number);
  const Lock lock(helpers_.Guard);
  helpers_.Changed.Wait(helpers_.Guard, [this, bands] {
    return bandsDone_.load(std::memory_order_acquire) == bands;
  });
}

void SharedBands::Help() {
  std::uint32_t seen = 0;
  for (;;) {
    {
      const Lock lock(helpers_.Guard);
      helpers_.Changed.Wait(helpers_.Guard,
                            [&] { return helpers_.Stopping() || jobNumber_ != seen; });
      if (helpers_.Stopping()) return;
      seen = jobNumber_;
    }
    TakeBands(seen);
  }
}

void SharedBands::TakeBands(std::uint32_t number) {
  std::uint64_t state = bands_.load(std::memory_order_acquire);
  while (state >> 32 == number && (state & 0xffffffffu) != 0) {
    if (!bands_.compare_exchange_weak(state, state - 1, std::memory_order_acquire)) continue;
    // Holding a band, the job stays as it is until that band is counted as done.
    const Job job = job_;
    job.Call(job.Context, job.Bands - static_cast<std::int32_t>(state & 0xffffffffu));
    if (bandsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == job.Bands) {
      const Lock lock(helpers_.Guard);
      helpers_.Changed.NotifyAll();
    }
    state = bands_.load(std::memory_order_acquire);
  }
}

}  // namespace tarvomi
