#pragma once

#include <QStringList>

namespace tarvomi {

// Each command takes its own arguments (without the program and command names) and returns the
// exit status: 0 done, 1 failed (message on stderr), 2 a usage error.
int RunMakeCommand(const QStringList& arguments);
int RunDemoCommand(const QStringList& arguments);
int RunInfoCommand(const QStringList& arguments);
int RunExtractCommand(const QStringList& arguments);

}  // namespace tarvomi
