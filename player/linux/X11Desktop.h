#pragma once

// What the Linux player asks the X server itself, where Qt offers nothing: the frame the window
// manager puts around a window, and whether a mouse button is held while the window manager
// sizes a window for the user. Off X11 (offscreen, Wayland) there is no frame and no drag.

#include <QByteArray>
#include <QWindow>
#include <optional>

#include "playback/WindowPlacement.h"

namespace tarvomi::qt {

// Whether the program runs on X11.
bool OnX11();

// The window manager's frame around `window` as it states it in _NET_FRAME_EXTENTS; empty
// while it has not framed the window. (The frame Qt derives from the window tree is of no use:
// just after reparenting it is a 1 x 1 window, with negative margins.)
std::optional<FrameExtents> ReadFrameExtents(WId window);

// Whether the window manager states `window` maximised (both ways) or full screen in
// _NET_WM_STATE. It may state the new frame and size before that, and Qt reports the state
// to the window only after them; the property itself is set by then.
bool WindowManagerEnlarged(WId window);

// Asks the window manager to take `window` out of the maximised and full-screen states, as a pager
// does (an _NET_WM_STATE message to the root window): for a window it has enlarged before Qt
// reports the state to the window, which Qt then has no state to leave.
void AskWindowManagerToRestore(WId window);

// Whether a native event says that a window's frame extents changed.
bool IsFrameExtentsChange(const QByteArray& eventType, const void* message);

// Whether a mouse button is held down now: while the window manager resizes a window for the
// user it holds the pointer, and the program sees no button events.
bool PointerButtonHeld();

// Asks the X server for the mouse buttons' raw events (XInput 2.1), which reach the program
// while the window manager holds the pointer as well, among the program's other events and in
// their order: a button let go before a resize was reported is known to be up when the resize
// is handled, however late. False where the server has none to give.
bool WatchPointerButtons();

// The raw event of buttons 1 to 3 that a native event is: the button's bit (1, 2 or 4) and
// whether it went down; nothing for any other event.
struct PointerButtonChange {
  unsigned Button = 0;
  bool Pressed = false;
};
std::optional<PointerButtonChange> PointerButtonChangeOf(const QByteArray& eventType,
                                                         const void* message);

}  // namespace tarvomi::qt
