#include "container/Page.h"

#include <array>
#include <string>
#include <system_error>

#include "stream/ReadAnimation.h"

namespace tarvomi {
namespace {

constexpr std::string_view kDocumentType = "<!DOCTYPE html";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kStreamOpen =
    "<script id=\"tarvomi-stream\" type=\"application/octet-stream\">";
constexpr std::string_view kStreamClose = "</script>";
constexpr std::string_view kBodyClose = "</body>";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The whole file as text; the page is read whole, as a browser reads it.
Result<std::string> ReadAll(ByteSource& file) {
  try {
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    file.Seek(0);
    std::size_t filled = 0;
    while (filled < text.size()) {
      const std::size_t count = file.Read(
          std::span(reinterpret_cast<std::uint8_t*>(text.data()) + filled, text.size() - filled));
      if (count == 0) break;
      filled += count;
    }
    text.resize(filled);
    return text;
  } catch (const std::system_error& error) {
    return Failure(error.code());
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory to read the page");
  }
}

// Base64 of three bytes at a time; the last group padded with '='.
void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group =
        std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 63];
  }
  if (at < bytes.size()) {
    std::uint32_t group = std::uint32_t{bytes[at]} << 16;
    if (at + 1 < bytes.size()) group |= std::uint32_t{bytes[at + 1]} << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += at + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace

Result<bool> IsPage(ByteSource& file) {
  try {
    std::array<std::uint8_t, 32> start{};
    file.Seek(0);
    const std::size_t count = file.Read(start);
    std::string_view text(reinterpret_cast<const char*>(start.data()), count);
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text.starts_with(kDocumentType);
  } catch (const std::system_error& error) {
    return Failure(error.code());
  }
}

Result<> WritePage(std::span<const std::uint8_t> player, ByteSource& stream,
                   const ByteWriter& write) {
  const std::string_view page(reinterpret_cast<const char*>(player.data()), player.size());
  const std::size_t body = page.rfind(kBodyClose);
  if (!page.starts_with(kDocumentType) || body == std::string_view::npos ||
      page.find(kStreamOpen) != std::string_view::npos) {
    return Failure(
        "the player page is not one the build made (no place for a stream, or one there)");
  }
  AnimationHeader header;
  if (const LoadOutcome checked = CheckStreamHeader(stream, -1, header);
      checked.Status != LoadStatus::Loaded) {
    if (checked.Status == LoadStatus::ReadError) {
      return Failure(checked.Error);
    }
    return Failure(std::string("not a bare stream: ") + DescribeLoadStatus(checked.Status));
  }
  const auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  write(bytes(page.substr(0, body)));
  write(bytes(kStreamOpen));
  // Blocks of a multiple of three bytes, so that only the last group is padded.
  std::vector<std::uint8_t> block(3 * 65536);
  std::string text;
  try {
    stream.Seek(0);
    for (;;) {
      std::size_t filled = 0;
      while (filled < block.size()) {
        const std::size_t count = stream.Read(std::span(block).subspan(filled));
        if (count == 0) break;
        filled += count;
      }
      if (filled == 0) break;
      text.clear();
      AppendBase64(text, std::span(block).first(filled));
      write(bytes(text));
      if (filled < block.size()) break;
    }
  } catch (const std::system_error& error) {
    return Failure(error.code());
  }
  write(bytes(kStreamClose));
  write(bytes(page.substr(body)));
  return {};
}

Result<std::vector<std::uint8_t>> StreamOfPage(ByteSource& page) {
  Result<std::string> text = ReadAll(page);
  if (!text) return text.Error();
  const std::size_t open = text->find(kStreamOpen);
  if (open == std::string::npos) return Failure("a page without an animation inside");
  const std::size_t start = open + kStreamOpen.size();
  const std::size_t close = text->find(kStreamClose, start);
  if (close == std::string::npos) return Failure("the page's animation is cut short");
  std::array<int, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve((close - start) / 4 * 3);
  std::uint32_t group = 0;
  int held = 0;
  std::size_t padding = 0;
  for (std::size_t at = start; at < close; ++at) {
    const auto c = static_cast<unsigned char>((*text)[at]);
    if (c == '=') {
      ++padding;
      continue;
    }
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (values[c] < 0 || padding > 0) return Failure("the page's animation text is damaged");
    group = group << 6 | static_cast<std::uint32_t>(values[c]);
    if (++held == 4) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      held = 0;
    }
  }
  if (held == 1 || padding > 2) return Failure("the page's animation text is damaged");
  if (held == 2) bytes.push_back(static_cast<std::uint8_t>(group >> 4));
  if (held == 3) {
    bytes.push_back(static_cast<std::uint8_t>(group >> 10));
    bytes.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return bytes;
}

}  // namespace tarvomi
