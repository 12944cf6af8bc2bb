#pragma once

#include <optional>
#include <string>

namespace tarvomi {

// Why no window can be shown: the X display that Qt would connect to cannot be opened. Empty
// when it can, and when Qt will use a platform other than X11 (Wayland, offscreen), which
// reports its own failures. Qt itself ends the process with an abort in that case; asking first
// turns it into a message and an orderly exit.
std::optional<std::string> DisplayProblem();

}  // namespace tarvomi
