/*
 * Reads and writes header fields as 16-bit words laid over the packed block, and works out where
 * the header of a raw stream ends. The word accessors do no bounds check, so callers keep the
 * index within 0 to 79.
 */
#include "stream/AnimationStreamFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarvomi {

static_assert(std::endian::native == std::endian::little,
              "the header record maps host-order words onto little-endian fields");

void SetHeaderWord(AnimationHeaderBlock& block, int index, std::uint16_t word) {
  std::memcpy(reinterpret_cast<unsigned char*>(&block) + 2 * index, &word, 2);
}

std::uint16_t HeaderWord(const AnimationHeaderBlock& block, int index) {
  std::uint16_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&block) + 2 * index, 2);
  return word;
}

std::uint32_t FrameDuration(const AnimationHeaderBlock& block) {
  // The low word comes first: 1393 is held as word 24 = 0x0571 and word 25 = 0.
  const std::uint32_t microseconds = HeaderWord(block, kFrameDurationWord) |
                                     std::uint32_t{HeaderWord(block, kFrameDurationWord + 1)} << 16;
  return microseconds <= kMaximumFrameDuration ? microseconds : 0;
}

void SetFrameDuration(AnimationHeaderBlock& block, std::uint32_t microseconds) {
  SetHeaderWord(block, kFrameDurationWord, static_cast<std::uint16_t>(microseconds));
  SetHeaderWord(block, kFrameDurationWord + 1, static_cast<std::uint16_t>(microseconds >> 16));
}

std::size_t StreamHeaderLength(std::span<const std::uint8_t> bytes) {
  // A count byte of 80 or more puts the path length at offset 161; a count of 10 puts it at 21.
  const std::size_t at = 1 + 2 * std::min<std::size_t>(bytes[0], kHeaderWords);
  // Two length bytes, high byte first, then the path: 80 words and a path of 5 give 161 + 2 + 5 =
  // 168.
  return at + 2 + (std::size_t{bytes[at]} << 8 | bytes[at + 1]);
}

bool HasLoadableFrameSize(const AnimationHeaderBlock& block) {
  const std::int32_t width = block.FrameWidth;
  const std::int32_t height = block.FrameHeight;
  return width >= 1 && width <= kMaximumFrameWidth && height >= kMinimumFrameHeight &&
         height <= kMaximumFrameHeight;
}

std::array<char, 14> PayloadMarker() {
  std::array<char, 14> marker;
  std::memcpy(marker.data(), kSignature.data(), marker.size());
  // Keeps the compiler from folding the swapped bytes into a constant of the program.
  asm volatile("" : : "r"(marker.data()) : "memory");
  // Swapping each pair turns "KORV" into "OKVR", the order on disk.
  for (std::size_t i = 0; i < marker.size(); i += 2) {
    std::swap(marker[i], marker[i + 1]);
  }
  return marker;
}

}  // namespace tarvomi
