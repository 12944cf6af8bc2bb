#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvomi {

// The unsigned value of `size` bytes (1 to 4) at `at`, least significant byte first, as the
// headers of bitmap, GIF and WebP files store their numbers. The caller has checked that the
// bytes are there.
inline std::uint32_t Little(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

}  // namespace tarvomi
