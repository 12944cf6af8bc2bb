/*
 * Talks to the X server over the xcb connection that Qt already holds, to read and change window
 * manager state and to follow the mouse buttons. Queries send a request, wait for its reply, copy
 * out what they need and free the reply; without a connection or a usable reply they give the
 * empty or false answer. The property atoms are kept in function statics. WatchPointerButtons has
 * to succeed before PointerButtonChangeOf recognises anything, since the extension opcode it
 * stores is what raw events are matched against.
 */
#include "player/linux/X11Desktop.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <QGuiApplication>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace tarvomi::qt {
namespace {

xcb_connection_t* Connection() {
  // The interface is null when Qt runs on another platform plugin, which is how the functions
  // below notice that there is no X server to ask.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  // The 0 in the request (only_if_exists) makes the server create a name it does not know yet, so
  // the atom is valid even before a window manager has used it. Each call waits for the server,
  // hence the callers' statics.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return found;
}

// The atom of the window manager's frame extents, asked for once.
xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection) {
  static const xcb_atom_t atom = InternAtom(connection, "_NET_FRAME_EXTENTS");
  return atom;
}

// The window manager's state property and the states of an enlarged window, asked for once.
struct WindowStateAtoms {
  xcb_atom_t State;
  xcb_atom_t Horizontal;
  xcb_atom_t Vertical;
  xcb_atom_t FullScreen;
};

const WindowStateAtoms& StateAtoms(xcb_connection_t* connection) {
  static const WindowStateAtoms atoms{InternAtom(connection, "_NET_WM_STATE"),
                                      InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                                      InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                      InternAtom(connection, "_NET_WM_STATE_FULLSCREEN")};
  return atoms;
}

// The XInput extension's opcode, once it answered for raw events; 0 before or without it.
std::uint8_t gInputOpcode = 0;

}  // namespace

bool OnX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::optional<FrameExtents> ReadFrameExtents(WId window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  // The length is counted in 32-bit units: 4 of them are the 16 bytes checked below. A property
  // that is not set is answered with format 0, so the result stays empty instead of becoming a
  // frame of zeros.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, static_cast<xcb_window_t>(window),
                       FrameExtentsAtom(connection), XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  std::optional<FrameExtents> frame;
  // Left, right, top, bottom.
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The middle two values change places on the way: a property of 4, 6, 30, 5 is handed on as 4,
    // 30, 6, 5.
    frame =
        FrameExtents{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[2]),
                     static_cast<std::int32_t>(values[1]), static_cast<std::int32_t>(values[3])};
  }
  std::free(reply);
  return frame;
}

bool WindowManagerEnlarged(WId window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return false;
  const WindowStateAtoms& atoms = StateAtoms(connection);
  // In 32-bit units, so up to 256 bytes are fetched; states listed beyond the 64th are not seen.
  constexpr std::uint32_t kMostStates = 64;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, static_cast<xcb_window_t>(window),
                                              atoms.State, XCB_ATOM_ATOM, 0, kMostStates),
                             nullptr);
  bool wide = false;
  bool tall = false;
  bool full = false;
  if (reply != nullptr && reply->format == 32) {
    const auto* stated = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) {
      wide = wide || stated[i] == atoms.Horizontal;
      tall = tall || stated[i] == atoms.Vertical;
      full = full || stated[i] == atoms.FullScreen;
    }
  }
  std::free(reply);
  // A window enlarged in one direction only does not count.
  return (wide && tall) || full;
}

void AskWindowManagerToRestore(WId window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  const WindowStateAtoms& atoms = StateAtoms(connection);
  constexpr std::uint32_t kRemove = 0;
  constexpr std::uint32_t kFromApplication = 1;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  // One message has room for two states, so three states take two messages; the unused place in
  // the second holds no atom.
  for (const auto& [first, second] : {std::pair{atoms.Horizontal, atoms.Vertical},
                                      std::pair{atoms.FullScreen, xcb_atom_t{XCB_ATOM_NONE}}}) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atoms.State;
    message.data.data32[0] = kRemove;
    message.data.data32[1] = first;
    message.data.data32[2] = second;
    message.data.data32[3] = kFromApplication;
    // The message is about `window` but is sent to the root, where the window manager listens with
    // these two masks.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  }
  // Requests are only buffered by xcb, and nothing here waits for a reply that would push them
  // out.
  xcb_flush(connection);
}

bool IsFrameExtentsChange(const QByteArray& eventType, const void* message) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client; masking it off accepts 28 and 156 alike as
  // a property change.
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
  // Buttons 4 and up, such as the wheel's, are left out, in line with the range
  // PointerButtonChangeOf accepts.
  const bool held =
      reply != nullptr &&
      (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
  std::free(reply);
  return held;
}

bool WatchPointerButtons() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return false;
  // This reply belongs to xcb's own cache and must not be freed, unlike the others here.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
  if (extension == nullptr || !extension->present) return false;
  // Raw events reach every client that asks for them, grabs or not, from version 2.1 on. Qt may
  // have stated a version of its own on this connection: from 2.2 on, a server answers any
  // later statement of 2.2 or more and keeps the highest, so 2.2 leaves Qt's version as it was.
  xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
      connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
  const bool raw =
      version != nullptr &&
      (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
  std::free(version);
  if (!raw) return false;
  // The server reads the mask words straight after the head, so both sit in one struct; the 1 in
  // the head is the number of mask words that follow.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } selection{
      {XCB_INPUT_DEVICE_ALL_MASTER, 1},
      XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  // The checked request waits for the server's verdict; a null error means that the selection was
  // accepted.
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_input_xi_select_events_checked(connection, screen->root, 1, &selection.head));
  const bool selected = error == nullptr;
  std::free(error);
  // Stored only after the selection succeeded, so that a failed attempt does not switch on the
  // recognition of raw events.
  if (selected) gInputOpcode = extension->major_opcode;
  return selected;
}

std::optional<PointerButtonChange> PointerButtonChangeOf(const QByteArray& eventType,
                                                         const void* message) {
  if (gInputOpcode == 0 || eventType != "xcb_generic_event_t") return std::nullopt;
  const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
  // Extensions share the generic event type and number their events separately, so the opcode has
  // to match before event_type means anything.
  if ((event->response_type & 0x7F) != XCB_GE_GENERIC || event->extension != gInputOpcode) {
    return std::nullopt;
  }
  if (event->event_type != XCB_INPUT_RAW_BUTTON_PRESS &&
      event->event_type != XCB_INPUT_RAW_BUTTON_RELEASE) {
    return std::nullopt;
  }
  // Press and release events have the same layout, so the press type reads both.
  const auto* raw = static_cast<const xcb_input_raw_button_press_event_t*>(message);
  // The range check also keeps the shift below valid, as a detail of 0 would shift by a huge
  // count. Buttons 1, 2 and 3 become 1, 2 and 4.
  if (raw->detail < 1 || raw->detail > 3) return std::nullopt;
  return PointerButtonChange{1u << (raw->detail - 1),
                             event->event_type == XCB_INPUT_RAW_BUTTON_PRESS};
}

}  // namespace tarvomi::qt
