#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/Rect.h"
#include "playback/PlayerWindow.h"
#include "playback/ViewGeometry.h"

namespace tarvomi {

// The frame a window manager puts around a window's client area (X11's _NET_FRAME_EXTENTS).
struct FrameExtents {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// Where a window stands on a desktop whose window manager places and frames windows on its own
// time (X11): what the program asked for, what the window system has confirmed, and the user's
// drags of a border. Every decision is a function of rectangles, the frame and what the face
// reports; the face reads the frame and the pointer, sets geometries and runs the poll timer.
//
// A placement stands from the moment it is asked for until the window system reports the client
// rectangle it asked for (Qt takes a requested geometry at once and may report an older one in
// between) or the user acts on the window, and while the frame is another than the one it
// assumed. While it stands, the size
// and position the program asked for are the window's. A user's drag is a run of spontaneous
// moves and resizes while a mouse button is held; it ends once the button is let go and the
// window's rectangle has stayed the same for one poll, so that the window manager's last change
// is in before the drag is corrected, once, from the rectangle the window had before it.
class WindowPlacement {
 public:
  // The program places the window at `outer` assuming `frame` (none while the window manager
  // has not stated one: the outer bounds are then taken as the client's own). Returns the client
  // rectangle to ask the window system for.
  Rect Place(const WindowBounds& outer, std::optional<FrameExtents> frame);

  // The window system reports the client rectangle `client` (a move or a resize); `spontaneous`
  // when it comes from the window system rather than from the program's own request.
  void Reported(const Rect& client, bool spontaneous);

  // The user acts on the window (a click on the play bar): the window manager has long answered
  // what the program asked for before, wherever it put the window (back on the screen after a
  // correction past its edge, say): the rectangle reported is the window's.
  void UserActs();

  bool Stands(std::optional<FrameExtents> frame) const;
  // The client size and the outer bounds to take: those asked for while the placement stands,
  // else those reported (`client`, `outer`).
  ClientSize ClientArea(std::optional<FrameExtents> frame, ClientSize client) const;
  WindowBounds OuterBounds(std::optional<FrameExtents> frame, const Rect& outer) const;

  // What to do when the frame may have become known or changed since the last placement.
  struct FrameAdoption {
    bool NewFrame = false;                // the minimum size depends on the frame: set it again
    std::optional<WindowBounds> PlaceAt;  // place again around the centre asked for
  };
  // A window the user has moved or sized stays where it is, and so does one the window manager
  // states maximised or full screen (`enlarged`): it decides the size, and the frame it takes
  // away is no reason to place the window again.
  FrameAdoption AdoptFrame(std::optional<FrameExtents> frame, bool enlarged = false);

  // A move or a resize to the outer rectangle `outer`. True when it begins a user's drag (the
  // face then polls PollDrag until it ends). `buttonHeld` is asked only for a spontaneous change
  // while the animation plays in a window that is not maximised.
  bool TrackChange(const Rect& outer, bool spontaneous, bool playing, bool maximised,
                   const std::function<bool()>& buttonHeld);
  // A poll while a drag runs; once the drag has ended, the outer rectangle it started from.
  std::optional<Rect> PollDrag(const Rect& outer, bool buttonHeld);
  // A mouse button went down, in the order of the window system's events (where the face can
  // tell): a drag that still runs ended with the release before it, however soon the user took
  // hold of the window again. Returns the outer rectangle that drag started from.
  std::optional<Rect> ButtonPressed();
  // The window was maximised (or restored): that is no drag, the window manager decides, and a
  // frame that changes with the state does not place the window again; a place the program asks
  // for after the maximising takes the restored frame all the same.
  void StateChanged(const Rect& outer, bool maximised);
  // The outer rectangle a drag was corrected to.
  void Settled(const Rect& outer) { settledOuter_ = outer; }

 private:
  // The client size asked for with `frame` around it, around the centre asked for.
  WindowBounds RequestedOuter(std::optional<FrameExtents> frame) const;

  // The placement.
  bool placed_ = false;       // the program has placed the window
  bool pending_ = false;      // the window system has not yet confirmed it
  Rect requestedClient_;      // the client rectangle it asked for
  std::int32_t centreX_ = 0;  // the outer centre it asked for
  std::int32_t centreY_ = 0;
  std::optional<FrameExtents> placedWith_;  // the frame it assumed
  bool userPlaced_ = false;  // the user has dragged, maximised or restored the window
  // The drag.
  Rect settledOuter_;  // outer rectangle while no drag runs
  Rect dragStart_;     // outer rectangle before the running drag
  Rect dragLast_;      // outer rectangle at the last poll after the button was let go
  bool dragging_ = false;
  bool dragSettling_ = false;  // the button was let go; waiting for the rectangle to rest
};

}  // namespace tarvomi
