#include "playback/ShownPicture.h"

namespace tarvomi {

void ShownPicture::Prepare(std::int32_t width, std::int32_t height) {
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  width_ = width;
  height_ = height;
  shown_ = nullptr;
}

void ShownPicture::Show(const BitmapRecord& frame) {
  if (&frame == shown_ || pixels_.empty()) return;
  ConvertFrameToRgb32(frame, width_, height_, pixels_.data(),
                      static_cast<std::ptrdiff_t>(width_) * 4, helpers_);
  shown_ = &frame;
}

}  // namespace tarvomi
