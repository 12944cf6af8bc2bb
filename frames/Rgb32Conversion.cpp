#include "frames/Rgb32Conversion.h"


namespace tarvomi {
namespace {

std::uint32_t Widen(std::uint32_t channel) {
  return channel << 3 | channel >> 2;
}

// Every 16-bit word, the unused top bit included, so that no pixel needs a mask. Made at the
// first use and kept for the program's life, rather than stored in the program file, which it
// would grow by 256 KB.
const std::uint32_t* Table() {
  static const std::uint32_t* const table = [] {
    auto* entries = new std::uint32_t[65536];
    for (std::uint32_t word = 0; word < 65536; ++word) {
      entries[word] = 0xff000000u | Widen(word >> 10 & 31) << 16 | Widen(word >> 5 & 31) << 8 |
                      Widen(word & 31);
    }
    return entries;
  }();
  return table;
}

}  // namespace

void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride) {
  const std::uint32_t* table = Table();
  auto* line = reinterpret_cast<std::byte*>(destination);
  for (std::int32_t y = 0; y < height; ++y, line += stride) {
    const std::uint16_t* in = frame.Lines[static_cast<std::size_t>(y)];
    auto* out = reinterpret_cast<std::uint32_t*>(line);
    for (std::int32_t x = 0; x < width; ++x) {
      out[x] = table[in[x]];
    }
  }
}

}  // namespace tarvomi
