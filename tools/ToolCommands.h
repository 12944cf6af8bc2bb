#pragma once

#include "tools/CommandLine.h"

namespace tarvomi {

// Each command takes its own arguments (without the program and command names) and returns the
// exit status: 0 done, 1 failed (message on stderr), 2 a usage error.
int RunMakeCommand(const Arguments& arguments);
int RunDemoCommand(const Arguments& arguments);
int RunInfoCommand(const Arguments& arguments);
int RunExtractCommand(const Arguments& arguments);
int RunWrapCommand(const Arguments& arguments);
int RunUnwrapCommand(const Arguments& arguments);
int RunPlayCommand(const Arguments& arguments);

}  // namespace tarvomi
