/*
 * Hands `make` over to a separate program by replacing the current process, so on success nothing
 * after the exec runs and the program's exit status becomes the command's.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/MakeProgram.h"
#include "tools/ToolCommands.h"

namespace tarvomi {

int RunMakeCommand(const Arguments& arguments) {
  std::error_code ignored;
  const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
  const std::filesystem::path candidates[] = {folder / kMakeProgramName,
                                              folder / ".." / "lib" / "tarvomi" / kMakeProgramName};
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kMakeProgramName));
  // These pointers borrow the strings in `arguments`, which must stay unchanged until the exec;
  // execv does not write through them, so the casts are harmless.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::string errors;
  for (const std::filesystem::path& candidate : candidates) {
    if (!std::filesystem::exists(candidate, ignored)) continue;
    // The exec discards this process's memory, and output still buffered would be lost with it.
    std::fflush(nullptr);
    ::execv(candidate.c_str(), argv.data());  // returns only when it failed
    errors += "; " + candidate.string() + ": " + std::strerror(errno);
  }
  PrintError("cannot run the picture and video reader " + candidates[0].string() +
             (errors.empty() ? ": not found" : errors));
  return kExitFailure;
}

}  // namespace tarvomi
