/*
 * Computes loading progress as a percentage, rounding only once.
 */
#include "stream/LoadProgress.h"

#include "frames/RoundHalfEven.h"

namespace tarvomi {

int LoadProgressPosition(std::int32_t line, std::int32_t frameHeight, std::int32_t frameNo,
                         std::int32_t totalFrames) {
  // The cast keeps the line's fraction: 1 of 2 lines, frame 0, total 4 gives 0.125, hence 12.
  const double share = (static_cast<double>(line) / frameHeight + frameNo) / totalFrames;
  return static_cast<int>(RoundHalfEven(share * 100));
}

}  // namespace tarvomi
