#pragma once

#include <optional>
#include <string>

namespace tarvomi {

// Chooses the window system before Qt starts, and says why no window can be shown. X11 is taken
// whenever DISPLAY is set (under Wayland that is XWayland, where the player places and sizes its
// window itself), native Wayland when only a Wayland display is there; QT_QPA_PLATFORM set by
// the user is kept. Qt ends the process with an abort when its platform cannot start; asking
// first turns that into a message and an orderly exit. Empty when the chosen platform can show
// a window (or is one, such as offscreen, that reports its own failures).
std::optional<std::string> ChooseDisplay();

}  // namespace tarvomi
