#pragma once

#include "base/Result.h"

namespace tarvomi {

// Chooses the window system before Qt starts, and says why no window can be shown. X11 is taken
// whenever DISPLAY is set (under Wayland that is XWayland, where the player places and sizes its
// window itself), native Wayland when only a Wayland display is there; QT_QPA_PLATFORM set by
// the user is kept. Qt ends the process with an abort when its platform cannot start; asking
// first turns that into a message and an orderly exit. A failure says why the chosen platform
// cannot show a window; one such as offscreen reports its own failures.
Result<> ChooseDisplay();

}  // namespace tarvomi
