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

}  // namespace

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
                             65535 + kHeaderBlockBytes + kMinimumFileSize;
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

namespace {

const auto AsBytes = [](std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
};

// The length of a stream's header and source path: the HeaderWordCount byte, the words it
// counts (80 at most), SourcePathLength and the path.
std::size_t HeaderLength(std::span<const std::uint8_t> header) {
  const std::size_t words = std::min<std::size_t>(header[0], kHeaderWords);
  const std::size_t at = 1 + 2 * words;
  return at + 2 + (std::size_t{header[at]} << 8 | header[at + 1]);
}

}  // namespace

struct PageStreamWriter::Deflater {
  z_stream Z{};
  bool Started = false;
  ~Deflater() {
    if (Started) deflateEnd(&Z);
  }
};

PageStreamWriter::PageStreamWriter(ByteWriter write) : write_(std::move(write)) {}
PageStreamWriter::~PageStreamWriter() = default;

Result<PageStreamWriter::HeaderText> PageStreamWriter::Start(std::span<const std::uint8_t> player,
                                                             std::span<const std::uint8_t> header) {
  const std::string_view page(reinterpret_cast<const char*>(player.data()), player.size());
  const std::size_t body = page.rfind(kBodyClose);
  if (!page.starts_with(kDocumentType) || body == std::string_view::npos ||
      page.find(kStreamOpen) != std::string_view::npos) {
    return Failure(
        "the player page is not one the build made (no place for a stream, or one there)");
  }
  deflater_ = std::make_unique<Deflater>();
  // Raw deflate: the zlib header, the stored blocks and the checksum are written here.
  if (deflateInit2(&deflater_->Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return Failure("zlib could not start");
  }
  deflater_->Started = true;
  suffix_.assign(page.substr(body));
  write_(AsBytes(page.substr(0, body)));
  written_ += static_cast<std::int64_t>(body);
  write_(AsBytes(kStreamOpen));
  write_(AsBytes(kCompressed));
  written_ += static_cast<std::int64_t>(kStreamOpen.size() + kCompressed.size());
  const HeaderText text{written_, HeadText(header)};
  write_(AsBytes(text.Text));
  written_ += static_cast<std::int64_t>(text.Text.size());
  base64_ = std::make_unique<Base64Writer>(write_);
  return text;
}

std::string PageStreamWriter::HeadText(std::span<const std::uint8_t> header) const {
  // zlib's header (deflate, a 32 KiB window, default level), empty stored blocks that bring
  // the head to a whole number of base64 groups, then the header in one stored block that is
  // not the last: 00, its length and the length's complement, low byte first.
  std::vector<std::uint8_t> head{0x78, 0x9C};
  const std::size_t stored = 2 + 5 + header.size();
  for (std::size_t empty = 0; empty < 3; ++empty) {
    if ((stored + 5 * empty) % 3 != 0) continue;
    for (std::size_t i = 0; i < empty; ++i) head.insert(head.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
    break;
  }
  const auto length = static_cast<std::uint16_t>(header.size());
  head.insert(head.end(),
              {0x00, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
  head.insert(head.end(), header.begin(), header.end());
  std::string text;
  AppendBase64(text, head);
  return text;
}

void PageStreamWriter::Append(std::span<const std::uint8_t> bytes) {
  bodyChecksum_ = static_cast<std::uint32_t>(adler32_z(bodyChecksum_, bytes.data(), bytes.size()));
  bodyLength_ += static_cast<std::int64_t>(bytes.size());
  Deflate(bytes, Z_NO_FLUSH);
}

void PageStreamWriter::Deflate(std::span<const std::uint8_t> bytes, int flush) {
  z_stream& z = deflater_->Z;
  std::array<std::uint8_t, 65536> out;
  std::size_t at = 0;
  do {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, UINT32_MAX);
    z.next_in = const_cast<Bytef*>(bytes.data() + at);
    z.avail_in = static_cast<uInt>(piece);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, at + piece == bytes.size() ? flush : Z_NO_FLUSH);
      const std::size_t produced = out.size() - z.avail_out;
      base64_->Append(std::span(out).first(produced));
    } while (z.avail_out == 0);
    at += piece;
  } while (at < bytes.size());
}

std::string PageStreamWriter::Finish(std::span<const std::uint8_t> header) {
  Deflate({}, Z_FINISH);
  const auto headerChecksum =
      static_cast<std::uint32_t>(adler32_z(1, header.data(), header.size()));
  const auto checksum = static_cast<std::uint32_t>(
      adler32_combine(headerChecksum, bodyChecksum_, static_cast<z_off_t>(bodyLength_)));
  const std::array<std::uint8_t, 4> trailer = {
      static_cast<std::uint8_t>(checksum >> 24), static_cast<std::uint8_t>(checksum >> 16),
      static_cast<std::uint8_t>(checksum >> 8), static_cast<std::uint8_t>(checksum)};
  base64_->Append(trailer);
  base64_->Finish();
  write_(AsBytes(kStreamClose));
  write_(AsBytes(suffix_));
  return HeadText(header);
}

Result<> WritePage(std::span<const std::uint8_t> player, ByteSource& stream,
                   const ByteWriter& write) {
  AnimationHeader header;
  if (const LoadOutcome checked = CheckStreamHeader(stream, -1, header);
      checked.Status != LoadStatus::Loaded) {
    if (checked.Status == LoadStatus::ReadError) {
      return Failure(checked.Error);
    }
    return Failure(std::string("not a bare stream: ") + DescribeLoadStatus(checked.Status));
  }
  try {
    std::vector<std::uint8_t> block(std::size_t{1} << 20);
    stream.Seek(0);
    std::size_t count = stream.Read(block);
    const std::size_t headerLength = HeaderLength(block);  // the header loaded: it is all there
    PageStreamWriter page(write);
    const std::vector<std::uint8_t> head(block.begin(),
                                         block.begin() + static_cast<std::ptrdiff_t>(headerLength));
    if (const auto started = page.Start(player, head); !started) return started.Error();
    page.Append(std::span(block).first(count).subspan(headerLength));
    while ((count = stream.Read(block)) > 0) page.Append(std::span(block).first(count));
    page.Finish(head);  // the header as it was: the text written at the start stands
  } catch (const std::system_error& error) {
    return Failure(error.code());
  }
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
