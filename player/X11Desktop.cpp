/*
 * Answers the X11 questions that window sizing asks: whether Qt runs on xcb, how wide the window
 * manager's frame is, whether an event reports a new frame, and whether a mouse button is down.
 * The queries go over Qt's own xcb connection and block until the server replies. Without that
 * connection they yield no frame or false, so callers need no platform check of their own.
 */
#include "player/X11Desktop.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <cstdlib>
#include <string_view>

namespace tarvomi::qt {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The atom of the window manager's frame extents, asked for once.
xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection) {
  // The 0 passed to the intern request creates the atom if nobody has named it yet, so a window
  // manager that starts later shares the same value.
  static const xcb_atom_t atom = [connection] {
    constexpr std::string_view kName = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kName.size()), kName.data()),
        nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
  }();
  return atom;
}

}  // namespace

bool OnX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::optional<FrameExtents> ReadFrameExtents(WId window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, static_cast<xcb_window_t>(window),
                       FrameExtentsAtom(connection), XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  // Stays empty unless the property holds exactly four 32-bit values, 16 bytes; empty thus means
  // the frame is not stated yet, unlike a frame of zeros.
  std::optional<FrameExtents> frame;
  // Left, right, top, bottom.
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The property's order differs from the struct's: 1, 2, 30, 4 becomes {1, 30, 2, 4}.
    frame =
        FrameExtents{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[2]),
                     static_cast<std::int32_t>(values[1]), static_cast<std::int32_t>(values[3])};
  }
  std::free(reply);
  return frame;
}

bool IsFrameExtentsChange(const QByteArray& eventType, const void* message) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client; masking it lets those count too.
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  xcb_connection_t* connection = Connection();
  return connection != nullptr && static_cast<const xcb_property_notify_event_t*>(message)->atom ==
                                      FrameExtentsAtom(connection);
}

bool PointerButtonHeld() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
  // The mask also carries modifier keys and the wheel's buttons 4 and 5, which must not pass for a
  // drag.
  const bool held =
      reply != nullptr &&
      (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
  std::free(reply);
  return held;
}

}  // namespace tarvomi::qt
