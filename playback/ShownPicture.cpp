/*
 * Keeps a 32-bit picture in step with the 15-bit frame shown and reports the rectangle that
 * changed. Prepare has to size the buffers before Show does anything. With tracking, the first
 * frame is converted whole and its 15-bit pixels are copied; for later frames, Difference finds
 * the spans that differ from that copy, and Convert updates picture and copy together. Spans
 * between neighbouring frames are remembered and used in both playing directions.
 */
#include "playback/ShownPicture.h"

#include <algorithm>
#include <cstring>

namespace tarvomi {
namespace {

// Differing pixels closer than this are converted as one span: converting a few equal pixels
// costs less than beginning another span.
constexpr std::int32_t kJoinedGap = 32;

// Whether pixels x to x + 3 differ, compared as one 64-bit word.
bool FourDiffer(const std::uint16_t* a, const std::uint16_t* b, std::int32_t x) {
  // memcpy reads the words at whatever alignment the 16-bit pixels have; a cast pointer would need
  // 8-byte alignment.
  std::uint64_t wordA = 0;
  std::uint64_t wordB = 0;
  std::memcpy(&wordA, a + x, sizeof wordA);
  std::memcpy(&wordB, b + x, sizeof wordB);
  return wordA != wordB;
}

}  // namespace

void ShownPicture::Prepare(std::int32_t width, std::int32_t height) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  pixels_.assign(pixels, 0);
  held_.assign(track_ ? pixels : 0, 0);
  width_ = width;
  height_ = height;
  // Remembered spans are positions in lines of the old size, so they must go when the size
  // changes.
  Forget();
}

Rect ShownPicture::Show(const BitmapRecord& frame, std::int32_t index) {
  // Only the index is compared: other pixels under the index already shown are ignored until
  // Forget or Prepare is called.
  if (index == shown_ || pixels_.empty()) return Rect{};
  const std::int32_t before = shown_;
  shown_ = index;
  if (track_ && before >= 0) {
    // Neighbours differ where they differed before; any other frame is compared afresh.
    const bool neighbours = index == before + 1 || index == before - 1;
    // The later index is the key for both directions: steps from 7 to 8 and from 8 to 7 share
    // entry 8, as the same pixels differ either way.
    const std::int32_t later = std::max(index, before);
    if (!neighbours) return Convert(frame, Difference(frame));
    auto known = changes_.find(later);
    if (known == changes_.end()) known = changes_.emplace(later, Difference(frame)).first;
    return Convert(frame, known->second);
  }
  ConvertFrameToRgb32(frame, width_, height_, pixels_.data(),
                      static_cast<std::ptrdiff_t>(width_) * 4, helpers_, order_);
  if (track_) {
    const auto lineBytes = static_cast<std::size_t>(width_) * 2;
    for (std::int32_t y = 0; y < height_; ++y) {
      std::memcpy(held_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
                  frame.Lines[static_cast<std::size_t>(y)], lineBytes);
    }
  }
  return Rect{0, 0, width_, height_};
}

// Where `frame` differs from the pixels held.
ShownPicture::Change ShownPicture::Difference(const BitmapRecord& frame) const {
  Change change;
  Rect& bounds = change.Bounds;
  // The bounds start inside out, so that the first span found sets each side through min and max.
  bounds = Rect{width_, height_, 0, 0};
  for (std::int32_t y = 0; y < height_; ++y) {
    const std::uint16_t* line = frame.Lines[static_cast<std::size_t>(y)];
    const std::uint16_t* held =
        held_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    Span run{y, -1, -1};
    const auto differ = [&](std::int32_t first, std::int32_t end) {
      // A run ending at 40 absorbs a difference at 72 (gap 32), but one at 76 starts a new span.
      if (run.First >= 0 && first - run.End <= kJoinedGap) {
        run.End = end;
        return;
      }
      if (run.First >= 0) change.Spans.push_back(run);
      run.First = first;
      run.End = end;
    };
    std::int32_t x = 0;
    for (; x + 4 <= width_; x += 4) {
      // One differing pixel marks all four; converting the equal ones again changes nothing.
      if (FourDiffer(line, held, x)) differ(x, x + 4);
    }
    for (; x < width_; ++x) {
      if (line[x] != held[x]) differ(x, x + 1);
    }
    if (run.First < 0) continue;
    change.Spans.push_back(run);
    bounds.Top = std::min(bounds.Top, y);
    bounds.Bottom = y + 1;
  }
  // Equal frames return a zero rectangle here, not the inside-out bounds.
  if (change.Spans.empty()) return Change{};
  for (const Span& span : change.Spans) {
    bounds.Left = std::min(bounds.Left, span.First);
    bounds.Right = std::max(bounds.Right, span.End);
  }
  return change;
}

// Converts the spans of `change` from `frame`, and keeps their 15-bit pixels.
Rect ShownPicture::Convert(const BitmapRecord& frame, const Change& change) {
  for (const Span& span : change.Spans) {
    const std::size_t start =
        static_cast<std::size_t>(span.Line) * static_cast<std::size_t>(width_) +
        static_cast<std::size_t>(span.First);
    const std::uint16_t* line = frame.Lines[static_cast<std::size_t>(span.Line)] + span.First;
    ConvertLineToRgb32(line, pixels_.data() + start, span.End - span.First, order_);
    // The copy must follow the picture: the next comparison, and the remembered spans, rely on it
    // holding exactly the frame shown.
    std::memcpy(held_.data() + start, line, static_cast<std::size_t>(span.End - span.First) * 2);
  }
  return change.Bounds;
}

}  // namespace tarvomi
