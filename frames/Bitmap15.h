#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvomi {

// Pixels per line of a picture `width` pixels wide whose lines start on 4-byte boundaries:
// two pixels make four bytes, so the count is rounded up to an even number.
constexpr std::size_t AlignedLinePixels(std::int32_t width) {
  return (static_cast<std::size_t>(width) + 1) & ~std::size_t{1};
}

// A picture of 15-bit pixels: one 16-bit word per pixel in host byte order, red in bits 14-10,
// green in bits 9-5, blue in bits 4-0, bit 15 unused. Lines run top to bottom and start on
// 4-byte boundaries, so the memory can be handed to a toolkit image of the same layout
// (QImage::Format_RGB555 on a little-endian host) without a copy.
class Bitmap15 {
 public:
  Bitmap15() = default;
  // Throws std::bad_alloc when the picture does not fit in memory, std::length_error when a
  // side is negative.
  Bitmap15(std::int32_t width, std::int32_t height);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Distance between the starts of two lines, in bytes; a multiple of 4.
  std::ptrdiff_t BytesPerLine() const { return static_cast<std::ptrdiff_t>(stride_) * 2; }

  std::uint16_t* Line(std::int32_t y) {
    return pixels_.get() + static_cast<std::size_t>(y) * stride_;
  }
  const std::uint16_t* Line(std::int32_t y) const {
    return pixels_.get() + static_cast<std::size_t>(y) * stride_;
  }
  std::uint8_t* Bits() { return reinterpret_cast<std::uint8_t*>(pixels_.get()); }
  const std::uint8_t* Bits() const { return reinterpret_cast<const std::uint8_t*>(pixels_.get()); }

  void Fill(std::uint16_t color);

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t stride_ = 0;  // pixels per line including the padding
  std::unique_ptr<std::uint16_t[]> pixels_;
};

}  // namespace tarvomi
