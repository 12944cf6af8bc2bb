/*
 * Converts names between UTF-8 and the system's wide text on Windows, asking the system for the
 * needed length first and then filling a string of exactly that size; on other platforms it
 * compiles to nothing.
 */
#include "base/NativePath.h"

#if defined(_WIN32)
#include <windows.h>

namespace tarvomi {

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring wide;
  // Empty text skips both calls, because the system treats a source length of zero as an error.
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string utf8;
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  }
  return utf8;
}

}  // namespace tarvomi
#endif
