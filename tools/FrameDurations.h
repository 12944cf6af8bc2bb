#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "stream/AnimationStreamFormat.h"

namespace tarvomi {

// Counts how long a source's pictures show, to record the one most of them take: a GIF's
// pictures may each have a delay of their own, a variable-rate video's an interval of its own.
class FrameDurations {
 public:
  // A duration in microseconds; those of no length or longer than a stream records are left out.
  void Add(std::int64_t microseconds) {
    if (microseconds > 0 && microseconds <= kMaximumFrameDuration) ++counts_[microseconds];
  }
  // The duration added most often, the shorter of two as often; empty when none was added.
  std::optional<std::uint32_t> MostCommon() const {
    std::optional<std::uint32_t> most;
    int mostCount = 0;
    for (const auto& [microseconds, count] : counts_) {
      if (count > mostCount) {
        most = static_cast<std::uint32_t>(microseconds);
        mostCount = count;
      }
    }
    return most;
  }
  // `microseconds` within what a stream records: 1 to kMaximumFrameDuration.
  static std::uint32_t Clamped(std::int64_t microseconds) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(microseconds, 1, kMaximumFrameDuration));
  }

 private:
  std::map<std::int64_t, int> counts_;
};

}  // namespace tarvomi
