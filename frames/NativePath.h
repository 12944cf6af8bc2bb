#pragma once

// A file name as the system takes it: a path on Linux; on Windows the wide name, handed to the
// system's wide file calls as it is (std::filesystem there would bring the C++ library's whole
// locale machinery into a program that never converts a name through it).

#if defined(_WIN32)
#include <string>
#else
#include <filesystem>
#endif

namespace tarvomi {

#if defined(_WIN32)
using NativePath = std::wstring;
#else
using NativePath = std::filesystem::path;
#endif

}  // namespace tarvomi
