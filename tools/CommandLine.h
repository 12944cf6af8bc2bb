#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvomi {

inline constexpr int kExitUsage = 2;

// Parses a command's arguments. Returns the exit status when the command must end here: 0 after
// --help, 2 after a usage error (both printed).
std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QString& command,
                                    const QStringList& arguments);

// Prints "tarvomi <command>: <message>" and the hint to --help on stderr; returns 2.
int UsageError(const QString& command, const QString& message);

// Prints "tarvomi: <message>" on stderr.
void PrintError(const QString& message);

}  // namespace tarvomi
