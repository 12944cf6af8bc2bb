#pragma once

// The stream's texts (the source path) are 8-bit: one byte a character, in the Windows-1252 code
// page, as the players that first wrote and read them did. The tool writes them from UTF-8 and
// everything that shows them reads them back into UTF-8.

#include <string>
#include <string_view>

namespace tarvomi {

// The UTF-8 text of Windows-1252 bytes. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same numbers, as Windows reads
// them.
std::string Utf8FromWindows1252(std::string_view bytes);

struct Windows1252Text {
  std::string Bytes;
  bool Complete = true;  // false: a character the code page lacks (or a byte that is no UTF-8)
                         // was written as '?'
};

// The Windows-1252 bytes of UTF-8 text.
Windows1252Text Windows1252FromUtf8(std::string_view utf8);

}  // namespace tarvomi
