#pragma once

// The module that holds `tarvomi make`: its file name and its one entry point, which takes the
// command's arguments and returns its exit status (it prints its own messages).

namespace tarvomi {

inline constexpr const char* kMakeModuleName = "tarvomi-make.so";
inline constexpr const char* kMakeModuleEntry = "tarvomi_make_main";
using MakeModuleEntry = int (*)(const char* const* arguments, int count);

}  // namespace tarvomi
