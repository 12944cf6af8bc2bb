#pragma once

// A file name as the system takes it: a path on Linux; on Windows the wide name, handed to the
// system's wide file calls as it is (std::filesystem there would bring the C++ library's whole
// locale machinery into a program that never converts a name through it).

#if defined(_WIN32)
#include <string>
#include <string_view>
#else
#include <filesystem>
#endif

namespace tarvomi {

#if defined(_WIN32)
using NativePath = std::wstring;

// UTF-8 text as the system's wide text, and back.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
#else
using NativePath = std::filesystem::path;
#endif

}  // namespace tarvomi
