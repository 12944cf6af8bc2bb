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
  Forget();
}

Rect ShownPicture::Show(const BitmapRecord& frame, std::int32_t index) {
  if (index == shown_ || pixels_.empty()) return Rect{};
  const bool fromScratch = shown_ < 0 || !track_;
  shown_ = index;
  if (!fromScratch) return ConvertChanges(frame);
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

// Compares each line with the one held and converts (and keeps) the spans that differ.
Rect ShownPicture::ConvertChanges(const BitmapRecord& frame) {
  Rect bounds{width_, height_, 0, 0};
  for (std::int32_t y = 0; y < height_; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    const std::uint16_t* line = frame.Lines[static_cast<std::size_t>(y)];
    std::uint16_t* held = held_.data() + start;
    std::int32_t first = -1;
    std::int32_t end = -1;
    const auto flush = [&] {
      if (first < 0) return;
      const auto length = static_cast<std::size_t>(end - first);
      ConvertLineToRgb32(line + first, pixels_.data() + start + static_cast<std::size_t>(first),
                         end - first, order_);
      std::memcpy(held + first, line + first, length * 2);
      bounds.Left = std::min(bounds.Left, first);
      bounds.Right = std::max(bounds.Right, end);
      bounds.Top = std::min(bounds.Top, y);
      bounds.Bottom = y + 1;
      first = -1;
    };
    const auto differ = [&](std::int32_t from, std::int32_t to) {
      if (first >= 0 && from - end > kJoinedGap) flush();
      if (first < 0) first = from;
      end = to;
    };
    std::int32_t x = 0;
    for (; x + 4 <= width_; x += 4) {
      if (FourDiffer(line, held, x)) differ(x, x + 4);
    }
    for (; x < width_; ++x) {
      if (line[x] != held[x]) differ(x, x + 1);
    }
    flush();
  }
  return bounds.Left < bounds.Right ? bounds : Rect{};
}

}  // namespace tarvomi
