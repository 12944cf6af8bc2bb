#pragma once

// How a page holds its stream: the element's tag and its forms, and base64 text. Shared by the
// page's reader (Page.cpp) and its writer (PageWriter.cpp).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvomi::page_form {

inline constexpr std::string_view kDocumentType = "<!DOCTYPE html";
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The element's opening tag, then one of the forms below, then the stream's text, then
// kStreamClose, before the page's closing kBodyClose.
inline constexpr std::string_view kStreamOpen =
    "<script id=\"tarvomi-stream\" type=\"application/octet-stream\"";
// Pages of the earliest versions: ">" and the stream's own bytes as base64 text.
inline constexpr std::string_view kPlain = ">";
// Pages of later versions: the stream compressed in zlib's format as base64 text, which a
// browser's DecompressionStream "deflate" reads.
inline constexpr std::string_view kCompressed = " data-compression=\"deflate\">";
// Pages written now (in windows-1252, which maps every byte to a character of its own): the
// stream packed (PackedStream.h); the packed bytes' start, which holds the stream's header and
// is rewritten in place once the frames are counted, as base64 text in an attribute; the rest as
// the element's text, byte for byte, except the bytes script text cannot hold as they are (NUL,
// CR, '<' and kEscape itself), each written as kEscape and the byte plus 64.
inline constexpr std::string_view kPacked = " data-compression=\"packed\" data-head=\"";
inline constexpr std::string_view kPackedTagEnd = "\">";
inline constexpr std::uint8_t kEscape = '=';
inline constexpr std::string_view kStreamClose = "</script>";
inline constexpr std::string_view kBodyClose = "</body>";

inline bool NeedsEscape(std::uint8_t byte) {
  return byte == 0 || byte == '\r' || byte == '<' || byte == kEscape;
}

// Base64 text of `bytes`; the last group padded with '='.
void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes);
// The bytes of base64 text (line breaks and spaces passed over); false when it is damaged.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace tarvomi::page_form
