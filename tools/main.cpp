// tarvomi: makes animation files from images and inspects them.

#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "tools/CommandLine.h"
#include "tools/ToolCommands.h"

namespace {

constexpr char kUsage[] =
    "Usage: tarvomi COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  make     make an animation file from images\n"
    "  demo     make the built-in demo animation\n"
    "  info     show what an animation file holds\n"
    "  extract  write every frame as numbered JPEG or bitmap files\n"
    "\n"
    "'tarvomi COMMAND --help' describes a command.\n";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  if (arguments.isEmpty()) {
    std::fputs(kUsage, stderr);
    return tarvomi::kExitUsage;
  }
  const QString command = arguments.takeFirst();
  if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
      command == QLatin1String("help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (command == QLatin1String("make")) return tarvomi::RunMakeCommand(arguments);
    if (command == QLatin1String("demo")) return tarvomi::RunDemoCommand(arguments);
    if (command == QLatin1String("info")) return tarvomi::RunInfoCommand(arguments);
    if (command == QLatin1String("extract")) return tarvomi::RunExtractCommand(arguments);
  } catch (const std::exception& error) {
    tarvomi::PrintError(QString::fromLocal8Bit(error.what()));
    return 1;
  }
  std::fprintf(stderr, "tarvomi: unknown command '%s'\n\n%s", qPrintable(command), kUsage);
  return tarvomi::kExitUsage;
}
