#include "playback/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frames/RoundHalfEven.h"

namespace tarvomi {

WindowBounds PositionFormBounds(const WindowBounds& window, std::int32_t clientWidth,
                                std::int32_t clientHeight, std::int32_t panelHeight,
                                std::int16_t frameWidth, std::int16_t frameHeight) {
  const std::int32_t centreX = window.Left + window.Width / 2;
  const std::int32_t centreY = window.Top + window.Height / 2;
  WindowBounds bounds;
  bounds.Width = window.Width - clientWidth + frameWidth + 1;
  bounds.Height = window.Height - clientHeight + frameHeight + panelHeight + 1;
  bounds.Left = std::max(centreX - bounds.Width / 2, 0);
  bounds.Top = std::max(centreY - bounds.Height / 2, 0);
  return bounds;
}

std::int16_t FrameSideFor16Bits(std::int32_t side) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(std::clamp(side, 0, kLargest));
}

Rect TargetRectForView(std::int32_t viewWidth, std::int32_t viewHeight) {
  return Rect{0, 0, viewWidth - 1, viewHeight - 1};
}

ViewPaintPlan PlanViewPaint(const Rect& target, std::int32_t viewWidth, std::int32_t viewHeight) {
  const std::int32_t right = std::clamp(target.Right, 0, std::max(viewWidth, 0));
  const std::int32_t bottom = std::clamp(target.Bottom, 0, std::max(viewHeight, 0));
  return ViewPaintPlan{Rect{0, 0, right, bottom}, Rect{right, 0, viewWidth, viewHeight},
                       Rect{0, bottom, right, viewHeight}};
}

int SizingEdgeOf(const Rect& before, const Rect& after) {
  const bool left = after.Left != before.Left;
  const bool right = after.Right != before.Right;
  const bool top = after.Top != before.Top;
  const bool bottom = after.Bottom != before.Bottom;
  if ((left && right) || (top && bottom)) {
    return 0;
  }
  if (top) return left ? kSizingTopLeft : right ? kSizingTopRight : kSizingTop;
  if (bottom) return left ? kSizingBottomLeft : right ? kSizingBottomRight : kSizingBottom;
  if (left) return kSizingLeft;
  if (right) return kSizingRight;
  return 0;
}

Rect CorrectSizingRect(int edge, Rect proposed, std::int32_t currentWidth,
                       std::int32_t currentHeight, double aspectRatio, double aspectAngle) {
  const std::int64_t dx = std::int64_t{proposed.Right} - proposed.Left;
  const std::int64_t dy = std::int64_t{proposed.Bottom} - proposed.Top;
  const bool sizeChanging = dx != currentWidth || dy != currentHeight;
  if (!sizeChanging || edge < kSizingLeft || edge > kSizingBottomRight || !(aspectRatio > 0)) {
    return proposed;
  }
  // 64-bit squares: a 32-bit sum overflows for sides above 46,340 pixels.
  const double diagonal = std::sqrt(static_cast<double>(dy * dy + dx * dx));
  const auto heightByDiagonal =
      static_cast<std::int32_t>(RoundHalfEven(std::sin(aspectAngle) * diagonal));
  const auto widthByDiagonal =
      static_cast<std::int32_t>(RoundHalfEven(std::cos(aspectAngle) * diagonal));
  const auto widthByHeight =
      static_cast<std::int32_t>(RoundHalfEven(static_cast<double>(dy) / aspectRatio));
  const auto heightByWidth =
      static_cast<std::int32_t>(RoundHalfEven(static_cast<double>(dx) * aspectRatio));

  Rect r = proposed;
  switch (edge) {
    case kSizingLeft:
    case kSizingRight:
      r.Bottom = r.Top + heightByWidth;
      break;
    case kSizingTop:
    case kSizingBottom:
      r.Right = r.Left + widthByHeight;
      break;
    case kSizingTopLeft:
      r.Top = r.Bottom - heightByDiagonal;
      r.Left = r.Right - widthByDiagonal;
      break;
    case kSizingTopRight:
      r.Top = r.Bottom - heightByDiagonal;
      r.Right = r.Left + widthByDiagonal;
      break;
    case kSizingBottomLeft:
      r.Bottom = r.Top + heightByDiagonal;
      r.Left = r.Right - widthByDiagonal;
      break;
    case kSizingBottomRight:
      r.Bottom = r.Top + heightByDiagonal;
      r.Right = r.Left + widthByDiagonal;
      break;
    default:
      break;
  }
  return r;
}

Rect LargestWithRatio(std::int32_t width, std::int32_t height, double aspectRatio) {
  if (aspectRatio <= 0 || width <= 0 || height <= 0) return Rect{0, 0, width, height};
  const std::int64_t fullHeight = RoundHalfEven(width * aspectRatio);
  if (fullHeight <= height) {
    return Rect{0, 0, width, static_cast<std::int32_t>(std::max<std::int64_t>(1, fullHeight))};
  }
  const std::int64_t fittedWidth = RoundHalfEven(height / aspectRatio);
  return Rect{0, 0, static_cast<std::int32_t>(std::clamp<std::int64_t>(fittedWidth, 1, width)),
              height};
}

}  // namespace tarvomi
