// The program file's own program: it needs nothing but the C library. The player itself, which
// needs Qt, travels inside it as a module; the launcher loads the module from memory and runs
// it. When the libraries the module needs are not installed (most GNOME desktops have no Qt),
// the dynamic loader's "error while loading shared libraries" would be all a user saw, and on a
// double click nothing at all: instead the launcher says what is missing and how to get it, on
// stderr and, where the desktop has a way to show one, in a message window, and exits with 1.

#include <dlfcn.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/linux/PlayerModule.h"

extern char** environ;

namespace {

// Writes the module into an anonymous file in memory; its descriptor, or -1.
int ModuleFile() {
  const int file = memfd_create("tarvomi-player", MFD_CLOEXEC);
  if (file < 0) return -1;
  const unsigned char* at = tarvomi_player_module;
  while (at < tarvomi_player_module_end) {
    const ssize_t written =
        write(file, at, static_cast<std::size_t>(tarvomi_player_module_end - at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      close(file);
      return -1;
    }
    at += written;
  }
  return file;
}

// Runs `program` with `arguments` (found on PATH, no shell) and waits for it; true when it ran
// and ended with status 0.
bool Run(const char* const* arguments) {
  pid_t child = 0;
  if (posix_spawnp(&child, arguments[0], nullptr, nullptr, const_cast<char* const*>(arguments),
                   environ) != 0) {
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Shows `text` in a message window with the first of the desktop's own message tools there is;
// none without a display.
void ShowMessageWindow(const char* text) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return;
  static char zenityText[4096];
  std::snprintf(zenityText, sizeof zenityText, "--text=%s", text);
  const char* const zenity[] = {"zenity",          "--error",  "--no-markup",
                                "--title=Tarvomi", zenityText, nullptr};
  const char* const kdialog[] = {"kdialog", "--title", "Tarvomi", "--error", text, nullptr};
  const char* const xmessage[] = {"xmessage", "-center", text, nullptr};
  if (!Run(zenity) && !Run(kdialog)) Run(xmessage);
}

[[noreturn]] void Missing(const char* cause) {
  static char text[3072];
  std::snprintf(text, sizeof text,
                "This animation's player needs the Qt 6 libraries, which cannot be loaded here:\n"
                "%.1000s\n\n"
                "Install them, then run the animation again:\n"
                "  Debian, Ubuntu: sudo apt install libqt6widgets6\n"
                "  Fedora: sudo dnf install qt6-qtbase-gui\n"
                "  Arch: sudo pacman -S qt6-base\n"
                "  openSUSE: sudo zypper install libQt6Widgets6\n\n"
                "Or, without installing anything, open it in a web browser: ask for it as a page\n"
                "(made with: tarvomi wrap NAME.kaf -o NAME.html), or open this file with the\n"
                "Tarvomi package's tarvomi-player.html.",
                cause);
  std::fprintf(stderr, "tarvomi-player: %s\n", text);
  ShowMessageWindow(text);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int file = ModuleFile();
  if (file < 0) {
    std::fprintf(stderr, "tarvomi-player: cannot prepare the player: %s\n", std::strerror(errno));
    return 1;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = dlerror();
    Missing(error != nullptr ? error : "the player module cannot be loaded");
  }
  close(file);  // the module stays mapped
  const auto entry = reinterpret_cast<TarvomiPlayerEntry>(dlsym(module, kPlayerEntryName));
  if (entry == nullptr) {
    std::fprintf(stderr, "tarvomi-player: the player module has no entry\n");
    return 1;
  }
  return entry(argc, argv);
}
