#pragma once

// The arithmetic of the view: sizing the window to a frame at 100 %, the target rectangle, and
// the correction that keeps the picture's proportions while the user drags a border or corner.

#include <array>
#include <cstdint>

#include "base/Rect.h"

namespace tarvomi {

// A window's outer rectangle (borders and caption included) as position and size.
struct WindowBounds {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;

  friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// The outer bounds that show a `frameWidth` x `frameHeight` frame at scale 1 below a panel of
// `panelHeight`, centred on the window's old centre. The view is at least `minimumViewWidth`
// wide, so that the play bar above it shows whole. The window is kept inside `workArea` where it
// fits there, else at its left and top edges.
// `clientWidth` and `clientHeight` are the window's current client size; the difference to the
// outer size is the frame the window manager adds.
WindowBounds PositionFormBounds(const WindowBounds& window, std::int32_t clientWidth,
                                std::int32_t clientHeight, std::int32_t panelHeight,
                                std::int32_t minimumViewWidth, std::int16_t frameWidth,
                                std::int16_t frameHeight, const Rect& workArea);

// The loading strip's outer bounds: the form's width and `outerHeight`, centred on `workArea`.
WindowBounds LoadingStripBounds(const Rect& workArea, std::int32_t outerHeight);

// A frame side reduced to the 16 bits the window sizing takes; sides beyond 32767 pixels
// take the largest size instead of wrapping to a negative one.
std::int16_t FrameSideFor16Bits(std::int32_t side);

// The area of the view that receives the frame: all of it but its last column and row when
// that area has the frame's proportions (within a pixel), as at 100 % and after every sizing;
// else the largest area of the frame's proportions within it, centred (a view widened for the
// play bar, a maximised window). Before a frame is known, the whole area.
Rect TargetRectForView(std::int32_t viewWidth, std::int32_t viewHeight, std::int32_t frameWidth,
                       std::int32_t frameHeight);

// How a window paints its view: the frame's area, the target rectangle clipped to the view, and
// black everywhere else (at 100 %, the view's last column and row). The frame's area shows the
// frame presented last, or black before one is.
struct ViewPaintPlan {
  Rect Frame;
  Rect Before;  // black, left of the frame, the view's whole height
  Rect Beside;  // black, right of the frame, the view's whole height
  Rect Above;   // black, above the frame's area only
  Rect Below;   // black, under the frame's area only
  // The black parts; an empty one has no area.
  std::array<Rect, 4> Margins() const { return {Before, Beside, Above, Below}; }
};
ViewPaintPlan PlanViewPaint(const Rect& target, std::int32_t viewWidth, std::int32_t viewHeight);

// Which border or corner a drag moves.
enum SizingEdge : int {
  kSizingLeft = 1,
  kSizingRight = 2,
  kSizingTop = 3,
  kSizingTopLeft = 4,
  kSizingTopRight = 5,
  kSizingBottom = 6,
  kSizingBottomLeft = 7,
  kSizingBottomRight = 8,
};

// The edge code of a drag that turned `before` into `after` (outer rectangles): the borders
// that moved. 0 when none moved, or when opposite borders moved alike (a move, not a drag).
int SizingEdgeOf(const Rect& before, const Rect& after);

// What the proportions of a window's picture are locked to while the user sizes it: the frame's
// size, and the parts of the outer window that do not scale with the picture.
struct SizingLock {
  std::int32_t FrameWidth = 0;  // 0 before the playback start: nothing is locked
  std::int32_t FrameHeight = 0;
  std::int32_t FixedWidth = 0;    // outer width less the picture's: borders, the last column
  std::int32_t FixedHeight = 0;   // outer height less the picture's: caption, play bar, borders
  std::int32_t MinimumWidth = 0;  // the outer width that shows the whole play bar
  bool Locked() const { return FrameWidth > 0 && FrameHeight > 0; }
};

// Corrects the proposed outer rectangle of a drag so that the picture keeps the frame's
// proportions. The picture's size as the drag proposes it is the size it had in `current` plus
// what the drag added; a border drag keeps the dragged dimension and moves the bottom (left or
// right border) or the right border (top or bottom border); a corner drag keeps the length of
// the picture's proposed diagonal and the opposite corner. The window never gets narrower than
// the lock's minimum width (the picture is then centred in a wider view). The rectangle stays as
// proposed when its size equals `current`'s, when `edge` is not 1 to 8, or when nothing is
// locked.
Rect CorrectSizingRect(int edge, Rect proposed, const Rect& current, const SizingLock& lock);

// The largest outer size within `width` x `height` whose picture keeps the frame's proportions,
// as Right and Bottom of a rectangle at 0, 0: where a compositor proposes the size during a
// resize and the window may only take less (Wayland). The size as proposed when nothing is
// locked, or when the proposal is too small for any picture.
Rect LargestLockedSize(std::int32_t width, std::int32_t height, const SizingLock& lock);

}  // namespace tarvomi
