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
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  width_ = width;
  height_ = height;
  Forget();
}

void ShownPicture::Forget() {
  shown_ = nullptr;
  changes_.clear();
}

Rect ShownPicture::Show(const BitmapRecord& frame) {
  if (&frame == shown_ || pixels_.empty()) return Rect{};
  const Change* change = nullptr;
  if (remember_ && shown_ != nullptr) {
    if (frame.Previous == shown_) {
      change = &ChangeFromPrevious(frame);
    } else if (shown_->Previous == &frame) {
      change = &ChangeFromPrevious(*shown_);
    }
  }
  shown_ = &frame;
  if (change == nullptr) {
    ConvertFrameToRgb32(frame, width_, height_, pixels_.data(),
                        static_cast<std::ptrdiff_t>(width_) * 4, helpers_, order_);
    return Rect{0, 0, width_, height_};
  }
  for (const Span& span : change->Spans) {
    const std::size_t line = static_cast<std::size_t>(span.Line);
    ConvertLineToRgb32(frame.Lines[line] + span.First,
                       pixels_.data() + line * static_cast<std::size_t>(width_) + span.First,
                       span.End - span.First, order_);
  }
  return change->Bounds;
}

const ShownPicture::Change& ShownPicture::ChangeFromPrevious(const BitmapRecord& frame) {
  const auto [known, added] = changes_.try_emplace(&frame);
  if (added) known->second = Difference(frame, *frame.Previous);
  return known->second;
}

ShownPicture::Change ShownPicture::Difference(const BitmapRecord& a, const BitmapRecord& b) const {
  Change change;
  Rect& bounds = change.Bounds;
  bounds = Rect{width_, height_, 0, 0};
  for (std::int32_t y = 0; y < height_; ++y) {
    const std::uint16_t* lineA = a.Lines[static_cast<std::size_t>(y)];
    const std::uint16_t* lineB = b.Lines[static_cast<std::size_t>(y)];
    Span run{y, -1, -1};
    const auto differ = [&](std::int32_t first, std::int32_t end) {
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
      if (FourDiffer(lineA, lineB, x)) differ(x, x + 4);
    }
    for (; x < width_; ++x) {
      if (lineA[x] != lineB[x]) differ(x, x + 1);
    }
    if (run.First < 0) continue;
    change.Spans.push_back(run);
    bounds.Top = std::min(bounds.Top, y);
    bounds.Bottom = y + 1;
  }
  if (change.Spans.empty()) return Change{};
  for (const Span& span : change.Spans) {
    bounds.Left = std::min(bounds.Left, span.First);
    bounds.Right = std::max(bounds.Right, span.End);
  }
  return change;
}

}  // namespace tarvomi
