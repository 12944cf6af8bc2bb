#include "container/Page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include "frames/MemoryBudget.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {
namespace {

constexpr std::string_view kDocumentType = "<!DOCTYPE html";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The element's opening tag, then either ">" (the stream's own bytes: pages of earlier versions)
// or kCompressed (the stream compressed in zlib's format, which a browser's DecompressionStream
// "deflate" reads).
constexpr std::string_view kStreamOpen =
    "<script id=\"tarvomi-stream\" type=\"application/octet-stream\"";
constexpr std::string_view kPlain = ">";
constexpr std::string_view kCompressed = " data-compression=\"deflate\">";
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

// Base64 text of bytes handed over in pieces of any length, written in blocks.
class Base64Writer {
 public:
  explicit Base64Writer(const ByteWriter& write) : write_(write) {}
  void Append(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    if (pending_.size() < kBlock) return;
    const std::size_t whole = pending_.size() / 3 * 3;  // only the last group is padded
    Write(std::span(pending_).first(whole));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  }
  void Finish() {
    Write(pending_);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 3 * 65536;
  void Write(std::span<const std::uint8_t> bytes) {
    text_.clear();
    AppendBase64(text_, bytes);
    write_(std::span(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()));
  }
  const ByteWriter& write_;
  std::vector<std::uint8_t> pending_;
  std::string text_;
};

// Compresses the whole of `stream` into the writer, in zlib's format.
Result<> Compress(ByteSource& stream, Base64Writer& out) {
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return Failure("zlib could not start");
  struct End {
    z_stream& z;
    ~End() { deflateEnd(&z); }
  } end{z};
  std::vector<std::uint8_t> in(65536);
  std::vector<std::uint8_t> compressed(65536);
  try {
    stream.Seek(0);
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
      const std::size_t count = stream.Read(in);
      flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(count);
      do {
        z.next_out = compressed.data();
        z.avail_out = static_cast<uInt>(compressed.size());
        deflate(&z, flush);
        out.Append(std::span(compressed).first(compressed.size() - z.avail_out));
      } while (z.avail_out == 0);
    }
  } catch (const std::system_error& error) {
    return Failure(error.code());
  }
  return {};
}

}  // namespace

namespace {

// The longest a stream with this header can be: its header and source path, every declared
// frame at its longest (line 0 raw, every further pixel a literal run of its own: two words a
// pixel; a writer emits no zero codes), the trailer, and the padding that makes a short file
// 417 bytes long.
std::int64_t LongestStream(const AnimationHeader& header, std::uint8_t headerWordCount) {
  const std::int64_t width = header.FrameWidth;
  const std::int64_t height = header.FrameHeight;
  const std::int64_t frameBytes = 2 * (width + (height - 1) * 2 * width);  // at most 2^33
  const std::int64_t frames = std::max<std::int64_t>(header.FrameCount, 0) + 1;
  const std::int64_t fixed = 1 + 2 * std::min<std::int64_t>(headerWordCount, kHeaderWords) + 2 +
                             kMaximumSourcePath + 65535 + kHeaderBlockBytes + kMinimumFileSize;
  constexpr std::int64_t kEndless = std::int64_t{1} << 62;
  return frames > (kEndless - fixed) / frameBytes ? kEndless : fixed + frames * frameBytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> InflateStream(std::span<const std::uint8_t> compressed,
                                                std::int64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Failure("zlib could not start");
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  // The stream's header is checked as soon as it is inflated (with the longest source path a
  // stream may hold): the inflating goes no further than the header can justify.
  constexpr std::int64_t kHeaderPart = 1 + kHeaderBlockBytes + 2 + 65535;
  bool headerChecked = false;
  std::int64_t justified = limit;
  std::vector<std::uint8_t> bytes;
  const auto checkHeader = [&]() -> Result<> {
    headerChecked = true;
    MemoryByteSource start(bytes);
    AnimationHeader header;
    const LoadOutcome checked = CheckStreamHeader(start, -1, header);
    if (checked.Status != LoadStatus::Loaded && checked.Status != LoadStatus::FirstFrameCutShort) {
      return Failure(std::string("the page's animation is not a stream that plays: ") +
                     DescribeLoadStatus(checked.Status));
    }
    justified = LongestStream(header, bytes[0]);
    return {};
  };
  try {
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), UINT32_MAX));
    for (int status = Z_OK; status != Z_STREAM_END;) {
      const std::size_t used = bytes.size();
      if (!headerChecked && static_cast<std::int64_t>(used) >= kHeaderPart) {
        if (const Result<> checked = checkHeader(); !checked) return checked.Error();
      }
      if (static_cast<std::int64_t>(used) >= std::min(limit, justified)) {
        if (justified < limit) {
          return Failure("the page's animation is longer than its header's frames can be");
        }
        return Failure(StreamTooLargeText(limit));
      }
      const std::int64_t room = std::min<std::int64_t>(
          {std::max<std::int64_t>(static_cast<std::int64_t>(used), 1 << 20),
           std::min(limit, justified) - static_cast<std::int64_t>(used),
           headerChecked ? std::int64_t{UINT32_MAX} : kHeaderPart, UINT32_MAX});
      bytes.resize(used + static_cast<std::size_t>(room));
      z.next_out = bytes.data() + used;
      z.avail_out = static_cast<uInt>(room);
      status = inflate(&z, Z_NO_FLUSH);
      bytes.resize(bytes.size() - z.avail_out);
      if (status == Z_BUF_ERROR && z.avail_in == 0) {
        return Failure("the page's animation is cut short");
      }
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return Failure(std::string("the page's animation is damaged (") +
                       (z.msg != nullptr ? z.msg : "zlib") + ")");
      }
    }
    if (!headerChecked && !bytes.empty()) {
      if (const Result<> checked = checkHeader(); !checked) return checked.Error();
    }
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory for the page's animation");
  }
  return bytes;
}

std::string StreamTooLargeText(std::int64_t limit) {
  return "the page's animation takes more memory than there is (over " +
         std::to_string(limit >> 20) + " MB)";
}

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
  write(bytes(kCompressed));
  Base64Writer text(write);
  if (const Result<> compressed = Compress(stream, text); !compressed) return compressed;
  text.Finish();
  write(bytes(kStreamClose));
  write(bytes(page.substr(body)));
  return {};
}

Result<std::vector<std::uint8_t>> StreamOfPage(ByteSource& page, std::int64_t limit) {
  Result<std::string> text = ReadAll(page);
  if (!text) return text.Error();
  const std::size_t open = text->find(kStreamOpen);
  if (open == std::string::npos) return Failure("a page without an animation inside");
  std::size_t start = open + kStreamOpen.size();
  const std::string_view tagEnd = std::string_view(*text).substr(start);
  const bool compressed = tagEnd.starts_with(kCompressed);
  if (!compressed && !tagEnd.starts_with(kPlain)) {
    return Failure("the page's animation is in a form this version does not read");
  }
  start += compressed ? kCompressed.size() : kPlain.size();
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
  if (compressed) return InflateStream(bytes, limit);
  if (static_cast<std::int64_t>(bytes.size()) > limit) {
    return Failure(StreamTooLargeText(limit));
  }
  return bytes;
}

}  // namespace tarvomi
