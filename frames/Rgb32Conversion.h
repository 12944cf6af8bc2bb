#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "frames/BitmapRecord.h"
#include "frames/WorkerThreads.h"

namespace tarvomi {

// A frame's 15-bit pixels as 32-bit 0xffRRGGBB pixels, each 5-bit channel widened by repeating
// its top three bits below it (as a 24-bit screen shows it), the top bit of a 15-bit word
// ignored; in vector registers where the processor has them. A screen draws a 32-bit picture as
// it is, where a 15-bit one is converted again on every draw.
// `destination` holds `height` lines of at least `width` pixels, `stride` bytes apart.
void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride);

// Converts frames as above, a large frame's lines shared in bands between the calling thread and
// helper threads on the other processors. The caller takes bands too and converts every band no
// helper has taken, so a helper that is slow to wake delays nothing; the call returns once all
// bands are converted. One caller at a time.
class Rgb32Converter {
 public:
  Rgb32Converter();
  Rgb32Converter(const Rgb32Converter&) = delete;
  Rgb32Converter& operator=(const Rgb32Converter&) = delete;

  void Convert(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
               std::uint32_t* destination, std::ptrdiff_t stride);

 private:
  struct Job {
    const BitmapRecord* Frame = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint32_t* Destination = nullptr;
    std::ptrdiff_t Stride = 0;
    std::int32_t Bands = 0;
  };

  void Help();
  // Converts bands of job `number` until none is left to take.
  void TakeBands(std::uint32_t number);

  Job job_;
  // The job's number in the high 32 bits and the count of bands not yet taken in the low ones:
  // a band is taken by one compare-and-swap, which fails for a helper that holds an older
  // number, so a late helper never reads the job of another call.
  std::atomic<std::uint64_t> bands_{0};
  std::atomic<std::int32_t> bandsConverted_{0};
  std::uint32_t jobNumber_ = 0;  // the newest job; read by helpers with the guard held
  WorkerGroup helpers_;          // last: ends first
};

}  // namespace tarvomi
