#include "app/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "stream/PrintableText.h"

namespace tarvomi {
namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// Qt chooses X11 when it is asked for, or by default unless a Wayland compositor is there.
bool QtWillUseX11() {
  const std::string_view platform = Environment("QT_QPA_PLATFORM");
  if (!platform.empty()) {
    return platform == "xcb" || platform.starts_with("xcb:");
  }
  return Environment("WAYLAND_DISPLAY").empty();
}

}  // namespace

std::optional<std::string> DisplayProblem() {
  if (!QtWillUseX11()) {
    return std::nullopt;
  }
  const std::string_view display = Environment("DISPLAY");
  if (display.empty()) {
    return "no display: DISPLAY is not set";
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) {
    // The name comes from the environment: its control characters reach the terminal escaped.
    return "cannot open the display \"" + PrintableText(display) + "\"";
  }
  return std::nullopt;
}

}  // namespace tarvomi
