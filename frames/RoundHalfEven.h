#pragma once

#include <cmath>
#include <cstdint>

namespace tarvomi {

// Rounds to the nearest integer, an exact half going to the even neighbour (12.5 -> 12,
// 37.5 -> 38). Every floating-point to integer conversion of the player rounds this way.
inline std::int64_t RoundHalfEven(double value) {
  // The default floating-point environment rounds to nearest with ties to even.
  return static_cast<std::int64_t>(std::nearbyint(value));
}

}  // namespace tarvomi
