#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "frames/BitmapRecord.h"
#include "base/Rect.h"
#include "frames/Rgb32Conversion.h"

namespace tarvomi {

// The frame a window shows, as 32-bit pixels (in `order`) in lines of exactly the frame's width,
// top line first: a window draws or stretches it as it is. Made once at the playback start, so
// that presenting a frame needs no memory; converted again only when another frame is shown.
// With `Changes::Tracked` the picture also keeps the 15-bit pixels it shows, and a new frame is
// compared with them: only where it differs is it converted, and only there must a window draw
// again (an animation that changes a part of its picture draws that part). Where two
// neighbouring frames differ is remembered, so that playing them again converts those spans
// without comparing the frames once more.
class ShownPicture {
 public:
  enum class Changes { Ignored, Tracked };
  explicit ShownPicture(PixelOrder order = PixelOrder::Argb32, Changes changes = Changes::Ignored)
      : order_(order), track_(changes == Changes::Tracked) {}

  // Sizes the picture for frames of `width` x `height`; it holds no frame until the next Show.
  void Prepare(std::int32_t width, std::int32_t height);
  // Converts `frame`, the animation's frame `index`, into the picture unless it holds that frame
  // already. Returns the rectangle outside which the picture did not change: empty for the frame
  // held; else all of it, unless changes are tracked.
  Rect Show(const BitmapRecord& frame, std::int32_t index);
  // Holds no frame any more, and forgets where frames differ.
  void Forget() {
    shown_ = -1;
    changes_.clear();
  }
  // Whether the picture holds frame `index` (false for none, -1).
  bool Holds(std::int32_t index) const { return index >= 0 && index == shown_; }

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
  Change Difference(const BitmapRecord& frame) const;
  Rect Convert(const BitmapRecord& frame, const Change& change);

  PixelOrder order_;
  bool track_;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint16_t> held_;  // with changes tracked: the 15-bit pixels shown
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t shown_ = -1;  // the frame held; -1 for none
  // Where frame i differs from frame i - 1, by i; with changes tracked.
  std::unordered_map<std::int32_t, Change> changes_;
  SharedBands helpers_;
};

}  // namespace tarvomi
