#include "player/linux/DisplayCheck.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "stream/PrintableText.h"

namespace tarvomi {
namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// Qt's platform plugin, loaded as Qt would load it: a plugin whose libraries are missing (Qt's
// X11 plugin needs a dozen xcb libraries that other programs rarely do) would end Qt's start with
// an abort and a text that names no package.
Result<> PlatformPluginUsable(const char* file, const char* system) {
  const QString folder =
      QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  const QString path = folder + QLatin1Char('/') + QLatin1String(file);
  const std::string described = std::string("Qt's ") + system + " support (" + file + ")";
  constexpr const char* kInstall =
      "\nInstall it, then run the animation again:\n"
      "  Debian, Ubuntu: sudo apt install --reinstall libqt6gui6\n"
      "  Fedora: sudo dnf install qt6-qtbase-gui\n"
      "  Arch: sudo pacman -S qt6-base\n"
      "  openSUSE: sudo zypper install libQt6Gui6";
  if (!QFileInfo(path).isFile()) {
    return Failure(described + " is not installed: no " + PrintableText(path.toStdString()) +
                   kInstall);
  }
  // Loaded and kept: Qt loads the same file again when it starts.
  if (::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL) == nullptr) {
    const char* error = ::dlerror();
    return Failure(described + " cannot be loaded: " +
                   PrintableText(error != nullptr ? error : "the library does not load") +
                   kInstall);
  }
  return {};
}

Result<> X11Usable() {
  const std::string_view display = Environment("DISPLAY");
  if (display.empty()) {
    return Failure("no display: DISPLAY is not set");
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) {
    // The name comes from the environment: its control characters reach the terminal escaped.
    return Failure("cannot open the display \"" + PrintableText(display) + "\"");
  }
  return PlatformPluginUsable("libqxcb.so", "X11");
}

// The compositor's socket: WAYLAND_DISPLAY, a name in XDG_RUNTIME_DIR or an absolute path.
std::string WaylandSocketPath() {
  const std::string display(Environment("WAYLAND_DISPLAY").empty()
                                ? std::string_view("wayland-0")
                                : Environment("WAYLAND_DISPLAY"));
  if (display.starts_with('/')) return display;
  return std::string(Environment("XDG_RUNTIME_DIR")) + "/" + display;
}

bool WaylandSocketAnswers(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool connected =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

bool WaylandPluginInstalled() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms"));
  return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

Result<> WaylandUsable() {
  const std::string path = WaylandSocketPath();
  if (!WaylandSocketAnswers(path)) {
    return Failure("cannot connect to the Wayland display \"" + PrintableText(path) + "\"");
  }
  if (!WaylandPluginInstalled()) {
    return Failure(
        "a Wayland display without X11 needs Qt's Wayland support (the package qt6-wayland)");
  }
  return {};
}

}  // namespace

Result<> ChooseDisplay() {
  const std::string_view platform = Environment("QT_QPA_PLATFORM");
  if (!platform.empty()) {
    if (platform == "xcb" || platform.starts_with("xcb:")) return X11Usable();
    if (platform.starts_with("wayland")) return WaylandUsable();
    return {};  // offscreen, vnc and the like report their own failures
  }
  if (!Environment("DISPLAY").empty() || Environment("WAYLAND_DISPLAY").empty()) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return X11Usable();
  }
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  return WaylandUsable();
}

}  // namespace tarvomi
