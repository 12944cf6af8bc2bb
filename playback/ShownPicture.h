#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "frames/BitmapRecord.h"
#include "frames/Rect.h"
#include "frames/Rgb32Conversion.h"

namespace tarvomi {

// The frame a window shows, as 32-bit pixels (in `order`) in lines of exactly the frame's width,
// top line first: a window draws or stretches it as it is. Made once at the playback start, so
// that presenting a frame needs no memory; converted again only when another frame is shown.
// With `Changes::Remembered`, where two neighbouring frames (a record and its Previous) differ
// is found the first time one is shown after the other (which takes memory then) and
// remembered: a step of an animation that changes a part of its picture then converts that
// part only, and says which part a window needs to draw again.
class ShownPicture {
 public:
  enum class Changes { Ignored, Remembered };
  explicit ShownPicture(PixelOrder order = PixelOrder::Argb32, Changes changes = Changes::Ignored)
      : order_(order), remember_(changes == Changes::Remembered) {}

  // Sizes the picture for frames of `width` x `height`; it holds no frame until the next Show.
  void Prepare(std::int32_t width, std::int32_t height);
  // Converts `frame` into the picture unless it holds that frame already (with changes
  // remembered: where it differs from the frame held). Returns the rectangle outside which the
  // picture did not change: empty for the frame held; else all of it, unless changes are
  // remembered and `frame` is a neighbour of the frame held.
  Rect Show(const BitmapRecord& frame);
  // Holds no frame any more, and forgets what it found: the frames are released.
  void Forget();
  // Whether the picture holds `frame` (false for none).
  bool Holds(const BitmapRecord* frame) const { return frame != nullptr && frame == shown_; }

  const std::uint32_t* Pixels() const { return pixels_.data(); }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

 private:
  // Pixels First to End - 1 of line Line differ.
  struct Span {
    std::int32_t Line;
    std::int32_t First;
    std::int32_t End;
  };
  struct Change {
    Rect Bounds;
    std::vector<Span> Spans;
  };
  Change Difference(const BitmapRecord& a, const BitmapRecord& b) const;
  const Change& ChangeFromPrevious(const BitmapRecord& frame);

  PixelOrder order_;
  bool remember_;
  std::vector<std::uint32_t> pixels_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  const BitmapRecord* shown_ = nullptr;
  std::unordered_map<const BitmapRecord*, Change> changes_;  // by the later frame of the two
  SharedBands helpers_;
};

}  // namespace tarvomi
