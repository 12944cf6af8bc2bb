#pragma once

#include <cstdint>
#include <vector>

#include "frames/BitmapRecord.h"
#include "frames/Rgb32Conversion.h"

namespace tarvomi {

// The frame a window shows, as 32-bit 0xffRRGGBB pixels in lines of exactly the frame's width,
// top line first: a window draws or stretches it as it is. Made once at the playback start, so
// that presenting a frame needs no memory; converted again only when another frame is shown.
class ShownPicture {
 public:
  // Sizes the picture for frames of `width` x `height`; it holds no frame until the next Show.
  void Prepare(std::int32_t width, std::int32_t height);
  // Converts `frame` into the picture unless it holds that frame already.
  void Show(const BitmapRecord& frame);
  // Holds no frame any more: the frames are released.
  void Forget() { shown_ = nullptr; }
  // Whether the picture holds `frame` (false for none).
  bool Holds(const BitmapRecord* frame) const { return frame != nullptr && frame == shown_; }

  const std::uint32_t* Pixels() const { return pixels_.data(); }

 private:
  std::vector<std::uint32_t> pixels_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  const BitmapRecord* shown_ = nullptr;
  SharedBands helpers_;
};

}  // namespace tarvomi
