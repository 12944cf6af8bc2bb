#pragma once

// The arithmetic of the view: sizing the window to a frame at 100 %, the target rectangle, and
// the correction that keeps the window's proportions while the user drags a border or corner.

#include <cstdint>

#include "frames/Rect.h"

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
// `panelHeight`, centred on the window's old centre and kept off negative coordinates.
// `clientWidth` and `clientHeight` are the window's current client size; the difference to the
// outer size is the frame the window manager adds.
WindowBounds PositionFormBounds(const WindowBounds& window, std::int32_t clientWidth,
                                std::int32_t clientHeight, std::int32_t panelHeight,
                                std::int16_t frameWidth, std::int16_t frameHeight);

// A frame side reduced to the 16 bits the window sizing takes; sides beyond 32767 pixels
// take the largest size instead of wrapping to a negative one.
std::int16_t FrameSideFor16Bits(std::int32_t side);

// The area of the view that receives the frame: all of it but its last column and row.
Rect TargetRectForView(std::int32_t viewWidth, std::int32_t viewHeight);

// How a window paints its view: the frame's area from the top-left corner, the target rectangle
// clipped to the view, and black margins right of it and below it (at 100 %, the view's last
// column and row). The frame's area shows the frame presented last, or black before one is.
struct ViewPaintPlan {
  Rect Frame;
  Rect Beside;  // black; empty when the frame reaches the right edge
  Rect Below;   // black, under the frame's area only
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

// Corrects the proposed outer rectangle of a drag so that the window keeps `aspectRatio`
// (outer height / outer width at the playback start; `aspectAngle` = atan2(aspectRatio, 1)).
// A border drag keeps the dragged dimension and moves the bottom (left or right border) or
// the right border (top or bottom border); a corner drag keeps the proposed diagonal's length
// and the opposite corner. The rectangle stays as proposed when its size equals the window's
// current outer size, when `edge` is not 1 to 8, or before the playback start (ratio 0).
Rect CorrectSizingRect(int edge, Rect proposed, std::int32_t currentWidth,
                       std::int32_t currentHeight, double aspectRatio, double aspectAngle);

// The largest size within `width` x `height` whose height / width is `aspectRatio` (each side
// at least 1, rounded to the nearest pixel), as Right and Bottom of a rectangle at 0, 0: where a
// compositor proposes the size during a resize and the window may only take less (Wayland).
// The size as proposed before the playback start (ratio 0).
Rect LargestWithRatio(std::int32_t width, std::int32_t height, double aspectRatio);

}  // namespace tarvomi
