#include "stream/PrintableText.h"

namespace tarvomi {
namespace {

// `text` with every control character, and every byte that is not part of well-formed UTF-8,
// written as an escape sequence; with `backslashes`, a backslash doubled so that the escapes can
// be told from the text.
std::string Escaped(std::string_view text, bool backslashes) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\' && backslashes) {
      out += "\\\\";
      ++i;
    } else if (byte == '\n' || byte == '\t' || byte == '\r') {
      out += byte == '\n' ? "\\n" : byte == '\t' ? "\\t" : "\\r";
      ++i;
    } else if (byte < 0x20 || byte == 0x7f) {
      escape(byte);
      ++i;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
    } else {
      // A well-formed UTF-8 sequence (no C1 controls, no overlong forms) passes as it is.
      const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
      bool valid = length != 0 && byte <= 0xf4 && i + length <= text.size();
      for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
      }
      if (valid && length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
        valid = false;  // U+0080 to U+009F, the C1 control characters
      }
      if (valid && length == 3 && byte == 0xe0 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
        valid = false;
      }
      if (valid && length == 4 && byte == 0xf0 && static_cast<unsigned char>(text[i + 1]) < 0x90) {
        valid = false;
      }
      if (valid) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        escape(byte);
        ++i;
      }
    }
  }
  return out;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  return Escaped(text, true);
}

std::string TerminalSafe(std::string_view text) {
  return Escaped(text, false);
}

}  // namespace tarvomi
