/*
 * Computes where the player's window stands, where the picture lies in its view, and how a drag is
 * corrected to keep the frame's proportions. Everything works on plain integers and rectangles
 * passed in, without touching a window. TargetRectForView is the centre of it: its result is what
 * PlanViewPaint clips and surrounds with black, and CorrectSizingRect uses it to learn how large
 * the picture is before a drag. SizingEdgeOf supplies the edge code for CorrectSizingRect where
 * only the two rectangles are known.
 */
#include "playback/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frames/RoundHalfEven.h"
#include "playback/PlayBar.h"

namespace tarvomi {

WindowBounds PositionFormBounds(const WindowBounds& window, std::int32_t clientWidth,
                                std::int32_t clientHeight, std::int32_t panelHeight,
                                std::int32_t minimumViewWidth, std::int16_t frameWidth,
                                std::int16_t frameHeight, const Rect& workArea) {
  const std::int32_t centreX = window.Left + window.Width / 2;
  const std::int32_t centreY = window.Top + window.Height / 2;
  WindowBounds bounds;
  // Outer less client width is the border share, and the extra 1 is the view's last column, which
  // the picture leaves free. With 20 pixels of borders, a 320-pixel frame and a minimum view of
  // 380, the width is 20 + max(321, 380) = 400.
  bounds.Width = window.Width - clientWidth + std::max(frameWidth + 1, minimumViewWidth);
  bounds.Height = window.Height - clientHeight + frameHeight + panelHeight + 1;
  // Inside the work area where the window fits; a larger window keeps its left and top edges
  // (its caption and play bar) on it.
  bounds.Left = std::clamp(centreX - bounds.Width / 2, workArea.Left,
                           std::max(workArea.Left, workArea.Right - bounds.Width));
  // The upper limit never falls below the lower one, as std::clamp requires; for a window taller
  // than the work area both limits are its top edge.
  bounds.Top = std::clamp(centreY - bounds.Height / 2, workArea.Top,
                          std::max(workArea.Top, workArea.Bottom - bounds.Height));
  return bounds;
}

WindowBounds LoadingStripBounds(const Rect& workArea, std::int32_t outerHeight) {
  const std::int32_t centreX = workArea.Left + (workArea.Right - workArea.Left) / 2;
  const std::int32_t centreY = workArea.Top + (workArea.Bottom - workArea.Top) / 2;
  // Nothing is clamped here: a strip larger than the work area extends past it on both sides.
  return WindowBounds{centreX - kFormWidth / 2, centreY - outerHeight / 2, kFormWidth, outerHeight};
}

std::int16_t FrameSideFor16Bits(std::int32_t side) {
  // 40000 becomes 32767 and -5 becomes 0.
  constexpr std::int32_t kLargest = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(std::clamp(side, 0, kLargest));
}

namespace {

// `numerator` / `denominator` rounded to the nearest integer, halves away from zero (the
// arguments are not negative).
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  // Both terms are doubled so that half an odd denominator needs no fraction: 5 / 3 gives (10 + 3)
  // / 6 = 2, and 7 / 2 gives (14 + 2) / 4 = 4.
  return (2 * numerator + denominator) / (2 * denominator);
}

}  // namespace

Rect TargetRectForView(std::int32_t viewWidth, std::int32_t viewHeight, std::int32_t frameWidth,
                       std::int32_t frameHeight) {
  const std::int32_t width = viewWidth - 1;
  const std::int32_t height = viewHeight - 1;
  // This also keeps zero out of the divisions below. A view of width 0 yields a right edge of -1,
  // which PlanViewPaint clamps.
  if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) {
    return Rect{0, 0, width, height};
  }
  const std::int64_t heightByWidth = RoundedQuotient(std::int64_t{width} * frameHeight, frameWidth);
  // A 320 x 240 frame in a 641 x 482 view has an area of 640 x 481 and an ideal height of 480, so
  // it fills the area instead of leaving a one-pixel strip.
  if (heightByWidth >= height - 1 && heightByWidth <= height + 1) {
    return Rect{0, 0, width, height};  // the frame's proportions, within a pixel
  }
  // The width limits the picture, with black above and below: a 320 x 240 frame in an 801 x 701
  // view gets height 600 of 700 and top 50.
  if (heightByWidth < height) {
    const auto fitted = static_cast<std::int32_t>(std::max<std::int64_t>(heightByWidth, 1));
    const std::int32_t top = (height - fitted) / 2;
    return Rect{0, top, width, top + fitted};
  }
  // The height limits the picture, with black at the sides: the same frame in an 801 x 301 view
  // gets width 400 of 800 and left 200. The clamp keeps a very narrow frame at least one pixel
  // wide.
  const auto fitted = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      RoundedQuotient(std::int64_t{height} * frameWidth, frameHeight), 1, width));
  const std::int32_t left = (width - fitted) / 2;
  return Rect{left, 0, left + fitted, height};
}

ViewPaintPlan PlanViewPaint(const Rect& target, std::int32_t viewWidth, std::int32_t viewHeight) {
  const std::int32_t width = std::max(viewWidth, 0);
  const std::int32_t height = std::max(viewHeight, 0);
  const std::int32_t left = std::clamp(target.Left, 0, width);
  const std::int32_t top = std::clamp(target.Top, 0, height);
  // Right and bottom are clamped from the already clamped left and top, so no part gets a negative
  // size and the five parts tile the view without overlapping. A target of 200, 0 to 600, 300 in
  // an 801 x 301 view leaves 200 columns before, 201 beside, nothing above and one row below.
  const std::int32_t right = std::clamp(target.Right, left, width);
  const std::int32_t bottom = std::clamp(target.Bottom, top, height);
  return ViewPaintPlan{Rect{left, top, right, bottom}, Rect{0, 0, left, height},
                       Rect{right, 0, width, height}, Rect{left, 0, right, top},
                       Rect{left, bottom, right, height}};
}

int SizingEdgeOf(const Rect& before, const Rect& after) {
  const bool left = after.Left != before.Left;
  const bool right = after.Right != before.Right;
  const bool top = after.Top != before.Top;
  const bool bottom = after.Bottom != before.Bottom;
  // The resulting 0 makes CorrectSizingRect return its proposal unchanged.
  if ((left && right) || (top && bottom)) {
    return 0;
  }
  if (top) return left ? kSizingTopLeft : right ? kSizingTopRight : kSizingTop;
  if (bottom) return left ? kSizingBottomLeft : right ? kSizingBottomRight : kSizingBottom;
  if (left) return kSizingLeft;
  if (right) return kSizingRight;
  return 0;
}

namespace {

// The picture a window of outer size `width` x `height` shows under `lock`.
Rect PictureOf(std::int32_t width, std::int32_t height, const SizingLock& lock) {
  // The view's last column and row belong to the fixed parts, so the area is one larger.
  return TargetRectForView(width - lock.FixedWidth + 1, height - lock.FixedHeight + 1,
                           lock.FrameWidth, lock.FrameHeight);
}

}  // namespace

// Works in three steps: find the picture's proposed size, fit it to the frame's ratio according to
// the edge, then add the fixed parts and anchor the result. With a 320 x 240 frame, fixed parts of
// 21 x 81 and a window of 341 x 321, pulling the right border out by 80 proposes a picture of 400
// x 240; it becomes 400 x 300, and the window 421 x 381.
Rect CorrectSizingRect(int edge, Rect proposed, const Rect& current, const SizingLock& lock) {
  const std::int64_t dx = std::int64_t{proposed.Right} - proposed.Left;
  const std::int64_t dy = std::int64_t{proposed.Bottom} - proposed.Top;
  const std::int64_t currentWidth = std::int64_t{current.Right} - current.Left;
  const std::int64_t currentHeight = std::int64_t{current.Bottom} - current.Top;
  const bool sizeChanging = dx != currentWidth || dy != currentHeight;
  if (!sizeChanging || edge < kSizingLeft || edge > kSizingBottomRight || !lock.Locked()) {
    return proposed;
  }
  // The picture as the drag proposes it: the one shown now, plus what the drag added. (Taken
  // from the outer size alone, a window widened for its play bar would make a narrow picture
  // jump to the window's width at the first pixel of a drag.)
  const Rect shown = PictureOf(static_cast<std::int32_t>(currentWidth),
                               static_cast<std::int32_t>(currentHeight), lock);
  // At least 1, since a drag can take off more than the picture's whole width.
  const std::int64_t pictureWidth =
      std::max<std::int64_t>(1, std::int64_t{shown.Right} - shown.Left + dx - currentWidth);
  const std::int64_t pictureHeight =
      std::max<std::int64_t>(1, std::int64_t{shown.Bottom} - shown.Top + dy - currentHeight);

  // Locked() was checked above, so neither side is zero and the ratio can be divided by.
  const double ratio = static_cast<double>(lock.FrameHeight) / lock.FrameWidth;
  std::int64_t width = pictureWidth;
  std::int64_t height = pictureHeight;
  switch (edge) {
    case kSizingLeft:
    case kSizingRight:
      height = RoundHalfEven(static_cast<double>(pictureWidth) * ratio);
      break;
    case kSizingTop:
    case kSizingBottom:
      width = RoundHalfEven(static_cast<double>(pictureHeight) / ratio);
      break;
    default: {
      // 64-bit squares: a 32-bit sum overflows for sides above 46,340 pixels.
      const double diagonal = std::sqrt(static_cast<double>(pictureWidth * pictureWidth) +
                                        static_cast<double>(pictureHeight * pictureHeight));
      // The angle is that of the frame's own diagonal, so its cosine and sine split the dragged
      // length in the frame's proportions: 400 x 240 has a diagonal of about 466.5, which gives
      // 373 x 280 for a 4:3 frame.
      const double angle = std::atan2(ratio, 1.0);
      width = RoundHalfEven(std::cos(angle) * diagonal);
      height = RoundHalfEven(std::sin(angle) * diagonal);
      break;
    }
  }
  // Half the 32-bit range leaves room for adding the size to a window coordinate below.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max() / 2;
  // The minimum applies after the height was derived, so it widens the window without making the
  // picture taller.
  const auto outerWidth = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      std::max<std::int64_t>(width, 1) + lock.FixedWidth, lock.MinimumWidth, kLargest));
  const auto outerHeight = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::max<std::int64_t>(height, 1) + lock.FixedHeight, kLargest));

  // The borders the user did not drag stay where they are.
  const bool movesLeft = edge == kSizingLeft || edge == kSizingTopLeft || edge == kSizingBottomLeft;
  const bool movesTop = edge == kSizingTop || edge == kSizingTopLeft || edge == kSizingTopRight;
  Rect r = proposed;
  if (movesLeft) {
    // The new size is measured from the edge opposite the drag; measuring from the dragged edge
    // would make the window creep across the screen.
    r.Left = r.Right - outerWidth;
  } else {
    r.Right = r.Left + outerWidth;
  }
  if (movesTop) {
    r.Top = r.Bottom - outerHeight;
  } else {
    r.Bottom = r.Top + outerHeight;
  }
  return r;
}

Rect LargestLockedSize(std::int32_t width, std::int32_t height, const SizingLock& lock) {
  const std::int32_t areaWidth = width - lock.FixedWidth;
  const std::int32_t areaHeight = height - lock.FixedHeight;
  if (!lock.Locked() || areaWidth <= 0 || areaHeight <= 0) return Rect{0, 0, width, height};
  const double ratio = static_cast<double>(lock.FrameHeight) / lock.FrameWidth;
  std::int64_t pictureWidth = areaWidth;
  // The full width is tried first, and the height takes over if the result is too tall. For 421 x
  // 321 with fixed parts of 21 x 81 and a 4:3 frame, the area is 400 x 240; 300 rows do not fit,
  // so the picture is 320 x 240 and the window 341 x 321.
  std::int64_t pictureHeight = RoundHalfEven(areaWidth * ratio);
  if (pictureHeight > areaHeight) {
    pictureHeight = areaHeight;
    pictureWidth = std::clamp<std::int64_t>(RoundHalfEven(areaHeight / ratio), 1, areaWidth);
  }
  // A very flat frame can round to height 0; one row still fits, because the area is known to be
  // at least 1 high.
  pictureHeight = std::max<std::int64_t>(pictureHeight, 1);
  // The minimum width yields to the proposal, which must not be exceeded: a minimum of 380 widens
  // 341 to 380 when 421 is offered, but counts only as 350 when 350 is offered.
  const auto outerWidth = static_cast<std::int32_t>(
      std::max<std::int64_t>(pictureWidth + lock.FixedWidth, std::min(lock.MinimumWidth, width)));
  return Rect{0, 0, outerWidth, static_cast<std::int32_t>(pictureHeight + lock.FixedHeight)};
}

}  // namespace tarvomi
