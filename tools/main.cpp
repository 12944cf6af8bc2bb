// tarvomi: makes animation files from images and videos and inspects them.

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

#include "export/ReplacingFile.h"
#include "tools/CommandLine.h"
#include "tools/ToolCommands.h"
#include "tools/ToolError.h"

namespace {

constexpr char kUsage[] =
    "Usage: tarvomi COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  make     make an animation file from images and videos\n"
    "  demo     make the built-in demo animation\n"
    "  info     show what an animation file holds\n"
    "  extract  write every frame as numbered JPEG or bitmap files\n"
    "  play     play an animation file in the player window\n"
    "  wrap     make a program file from a bare stream\n"
    "  unwrap   take the stream out of a program file or a page\n"
    "\n"
    "'tarvomi COMMAND --help' describes a command; 'tarvomi --version' shows the version.\n";

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with an error that is reported, instead of the signal
  // ending the tool with a partial file on disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C or a termination leaves no hidden temporary file beside an output.
  tarvomi::RemoveTemporaryFilesOnSignals();
  tarvomi::Arguments arguments(argv + std::min(argc, 1), argv + argc);
  if (arguments.empty()) {
    std::fputs(kUsage, stderr);
    return tarvomi::kExitUsage;
  }
  const std::string command = arguments.front();
  arguments.erase(arguments.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("tarvomi %s\n", TARVOMI_VERSION);
    return 0;
  }
  try {
    if (command == "make") return tarvomi::RunMakeCommand(arguments);
    if (command == "demo") return tarvomi::RunDemoCommand(arguments);
    if (command == "info") return tarvomi::RunInfoCommand(arguments);
    if (command == "extract") return tarvomi::RunExtractCommand(arguments);
    if (command == "play") return tarvomi::RunPlayCommand(arguments);
    if (command == "wrap") return tarvomi::RunWrapCommand(arguments);
    if (command == "unwrap") return tarvomi::RunUnwrapCommand(arguments);
  } catch (const tarvomi::ToolError& error) {
    tarvomi::PrintError(error.what());
    return tarvomi::kExitFailure;
  } catch (const std::system_error& error) {
    tarvomi::PrintError(error.what());
    return tarvomi::kExitFailure;
  } catch (const std::bad_alloc&) {
    tarvomi::PrintError("not enough memory");
    return tarvomi::kExitFailure;
  }
  std::fprintf(stderr, "tarvomi: unknown command '%s'\n\n%s",
               tarvomi::PrintableText(command).c_str(), kUsage);
  return tarvomi::kExitUsage;
}
