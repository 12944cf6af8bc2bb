#include "tools/PictureCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "tools/LittleEndian.h"

namespace tarvomi {
namespace {

bool HasText(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, std::uint8_t byte) { return static_cast<std::uint8_t>(c) == byte; });
}

// RIFF, its length, WEBP, then the first chunk (its type and length, 8 bytes) at offset 12:
// VP8X: flags (1 byte), 3 reserved, canvas width - 1 and height - 1 (3 bytes each, low first);
// VP8L: the signature byte 2F, then width - 1 and height - 1 in 14 bits each, low bits first;
// "VP8 ": a 3-byte frame tag, the start code 9D 01 2A, width and height in the low 14 bits of a
// 16-bit word each.
std::optional<CanvasSize> WebpCanvas(std::span<const std::uint8_t> head) {
  constexpr std::size_t kData = 20;  // the first chunk's data
  if (HasText(head, 12, "VP8X") && head.size() >= kData + 10) {
    return CanvasSize{Little(head, kData + 4, 3) + std::int64_t{1},
                      Little(head, kData + 7, 3) + std::int64_t{1}};
  }
  if (HasText(head, 12, "VP8L") && head.size() >= kData + 5 && head[kData] == 0x2F) {
    const std::uint32_t bits = Little(head, kData + 1, 4);
    return CanvasSize{(bits & 0x3FFF) + std::int64_t{1}, ((bits >> 14) & 0x3FFF) + std::int64_t{1}};
  }
  if (HasText(head, 12, "VP8 ") && head.size() >= kData + 10 && head[kData + 3] == 0x9D &&
      head[kData + 4] == 0x01 && head[kData + 5] == 0x2A) {
    return CanvasSize{Little(head, kData + 6, 2) & 0x3FFF, Little(head, kData + 8, 2) & 0x3FFF};
  }
  return std::nullopt;
}

}  // namespace

std::optional<CanvasSize> ContainerCanvas(std::span<const std::uint8_t> head) {
  if (HasText(head, 0, "RIFF") && HasText(head, 8, "WEBP")) return WebpCanvas(head);
  // GIF87a or GIF89a, then the logical screen's width and height, 16 bits each.
  if ((HasText(head, 0, "GIF87a") || HasText(head, 0, "GIF89a")) && head.size() >= 10) {
    return CanvasSize{Little(head, 6, 2), Little(head, 8, 2)};
  }
  // "BM" and a 12-byte file header, then the information header's length: 12 (OS/2: 16-bit
  // width and height) or 40 and more (32-bit, signed: a negative height stores the lines top
  // down).
  if (HasText(head, 0, "BM") && head.size() >= 26) {
    const std::uint32_t headerSize = Little(head, 14, 4);
    if (headerSize == 12) return CanvasSize{Little(head, 18, 2), Little(head, 20, 2)};
    if (headerSize >= 40) {
      return CanvasSize{static_cast<std::int32_t>(Little(head, 18, 4)),
                        std::llabs(static_cast<std::int32_t>(Little(head, 22, 4)))};
    }
  }
  return std::nullopt;
}

std::int64_t PictureMemoryLimit(std::int64_t fileBytes, std::int64_t budget) {
  constexpr std::int64_t kAlways = std::int64_t{256} << 20;
  constexpr std::int64_t kRatio = 1032;  // deflate's longest expansion of one byte
  const std::int64_t justified =
      fileBytes > (std::int64_t{1} << 50) / kRatio ? std::int64_t{1} << 50 : fileBytes * kRatio;
  return std::min(std::max(justified, kAlways), budget);
}

}  // namespace tarvomi
