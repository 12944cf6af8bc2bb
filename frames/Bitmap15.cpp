#include "frames/Bitmap15.h"

#include <algorithm>
#include <stdexcept>

namespace tarvomi {

Bitmap15::Bitmap15(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) {
    throw std::length_error("bitmap side is negative");
  }
  width_ = width;
  height_ = height;
  stride_ = AlignedLinePixels(width);
  // Left uninitialised, as every caller writes the pixels it reads.
  pixels_.reset(new std::uint16_t[stride_ * static_cast<std::size_t>(height)]);
}

void Bitmap15::Fill(std::uint16_t color) {
  std::fill_n(pixels_.get(), stride_ * static_cast<std::size_t>(height_), color);
}

}  // namespace tarvomi
