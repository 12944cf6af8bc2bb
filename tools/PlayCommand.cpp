// play: shows an animation file in the player window.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "stream/ByteSource.h"
#include "tools/PlayerPrefix.h"
#include "tools/ToolCommands.h"
#include "tools/ToolError.h"

namespace tarvomi {

int RunPlayCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "play", "FILE",
      "Plays the animation file FILE, a program file or a bare stream (.kaf), in the player "
      "window, as if it were run; nothing is written. The exit status is the player's.");
  commandLine.AddValue("player", 0, "PATH",
                       "The Linux player program (default: the installed one).");
  if (const auto exit = commandLine.Parse(arguments)) {
    return *exit;
  }
  if (commandLine.Operands().size() != 1) {
    return commandLine.UsageError("give exactly one FILE");
  }
  std::string file = commandLine.Operands().front();
  // Refused here, on the terminal, rather than in a message box: a missing file, a folder, a pipe.
  ::close(ValueOrFail(OpenRegularFileForReading(file), file));
  // The player's toolkit reads options from its arguments; a file name is never taken for one.
  if (file.front() == '-') file.insert(0, "./");
  const std::string player = PlayerPath(commandLine.Value("player"), "animation").string();
  char* const argv[] = {const_cast<char*>(player.c_str()), file.data(), nullptr};
  ::execv(player.c_str(), argv);
  throw ToolError(PrintableText(player) + ": cannot start the player: " + std::strerror(errno) +
                  "; give the player with --player");
}

}  // namespace tarvomi
