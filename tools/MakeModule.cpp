// `make` lives in a module of its own: it alone reads pictures, through Qt's image readers, and
// every other command starts without loading Qt's libraries.

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/MakeModule.h"
#include "tools/ToolCommands.h"

namespace tarvomi {

int RunMakeCommand(const Arguments& arguments) {
  std::error_code ignored;
  const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
  // Beside the tool in a build, in lib/tarvomi once installed.
  const std::filesystem::path candidates[] = {folder / kMakeModuleName,
                                              folder / ".." / "lib" / "tarvomi" / kMakeModuleName};
  std::string errors;
  for (const std::filesystem::path& candidate : candidates) {
    if (!std::filesystem::exists(candidate, ignored)) {
      continue;
    }
    void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      errors += std::string("; ") + ::dlerror();
      continue;
    }
    const auto run = reinterpret_cast<MakeModuleEntry>(::dlsym(module, kMakeModuleEntry));
    if (run == nullptr) {
      errors += "; " + candidate.string() + " has no " + kMakeModuleEntry;
      continue;
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    // The module stays loaded: Qt's libraries end with the process.
    return run(pointers.data(), static_cast<int>(pointers.size()));
  }
  PrintError("cannot load the picture reader " + candidates[0].string() +
             (errors.empty() ? ": not found" : errors));
  return kExitFailure;
}

}  // namespace tarvomi
