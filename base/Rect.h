#pragma once

#include <cstdint>

namespace tarvomi {

// A rectangle that covers columns Left to Right - 1 and rows Top to Bottom - 1.
struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tarvomi
