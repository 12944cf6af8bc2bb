#include "tools/CommandLine.h"

#include <cstdio>

namespace tarvomi {

std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QString& command,
                                    const QStringList& arguments) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  parser.addOption(help);
  if (!parser.parse(QStringList{QStringLiteral("tarvomi ") + command} + arguments)) {
    return UsageError(command, parser.errorText());
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  return std::nullopt;
}

int UsageError(const QString& command, const QString& message) {
  std::fprintf(stderr, "tarvomi %s: %s\nTry 'tarvomi %s --help'.\n", qPrintable(command),
               qPrintable(message), qPrintable(command));
  return kExitUsage;
}

void PrintError(const QString& message) {
  std::fprintf(stderr, "tarvomi: %s\n", qPrintable(message));
}

}  // namespace tarvomi
