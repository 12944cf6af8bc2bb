/*
 * Gets the animation stream out of an HTML page, or out of bare packed bytes, as a byte source
 * that a loader can read. A page is read whole, the text behind its opening marker is cut out, and
 * its form decides the way on: packed bytes are unescaped and decoded chunk by chunk as they are
 * read, compressed ones are inflated at once, plain ones are only turned back from base64. For the
 * packed and compressed forms the stream's header is checked early, and the longest stream it
 * could describe bounds the work. Failures come back as a Result with a text for the user or the
 * system's error.
 */
#include "container/Page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include "container/PackedStream.h"
#include "container/PageForm.h"
#include "frames/MemoryBudget.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {

namespace page_form {

// A character's place here is its six-bit value; DecodeBase64 builds its reverse table from the
// same string, so the two directions cannot drift apart.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make 24 bits, written as four characters from the highest six bits down. A rest of
// one or two bytes is filled with zero bits and padded: "Man" gives "TWFu", "Ma" gives "TWE=" and
// "M" gives "TQ==".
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

// Appends to what `bytes` already holds, which is how a packed page's head and body end up in one
// vector. When it returns false, `bytes` may already hold part of the decoded data. Empty text is
// valid and adds nothing.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes) {
  // -1 marks the characters outside the alphabet. The table is indexed by unsigned char, as a
  // plain char above 127 may be negative.
  std::array<int, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  bytes.reserve(bytes.size() + text.size() / 4 * 3);
  std::uint32_t group = 0;
  int held = 0;
  std::size_t padding = 0;
  for (const char character : text) {
    const auto c = static_cast<unsigned char>(character);
    if (c == '=') {
      ++padding;
      continue;
    }
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    // Once a '=' has been seen only blanks, line ends and further '=' may follow, so two padded
    // texts joined together are refused.
    if (values[c] < 0 || padding > 0) return false;
    group = group << 6 | static_cast<std::uint32_t>(values[c]);
    if (++held == 4) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      held = 0;
    }
  }
  // A single character left over carries six bits, too few for a byte. The padding is not
  // required: "TQ" gives the same byte as "TQ==". Two characters hold 12 bits, of which the low 4
  // are filling (1232 >> 4 is 77, 'M'); three hold 18, of which the low 2 are.
  if (held == 1 || padding > 2) return false;
  if (held == 2) bytes.push_back(static_cast<std::uint8_t>(group >> 4));
  if (held == 3) {
    bytes.push_back(static_cast<std::uint8_t>(group >> 10));
    bytes.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return true;
}

}  // namespace page_form

using namespace page_form;

namespace {

// The whole file as text; the page is read whole, as a browser reads it.
Result<std::string> ReadAll(ByteSource& file) {
  try {
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    file.Seek(0);
    std::size_t filled = 0;
    while (filled < text.size()) {
      const std::size_t count = file.Read(
          std::span(reinterpret_cast<std::uint8_t*>(text.data()) + filled, text.size() - filled));
      // Read may deliver less than was asked for, so the loop goes on until the text is full or
      // nothing more comes; the text is then cut to what really arrived.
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

// A stream held in memory of its own.
class OwnedByteSource final : public ByteSource {
 public:
  explicit OwnedByteSource(std::vector<std::uint8_t> bytes)
      : bytes_(std::move(bytes)), source_(bytes_) {}
  std::int64_t Size() override { return source_.Size(); }
  void Seek(std::int64_t offset) override { source_.Seek(offset); }
  std::size_t Read(std::span<std::uint8_t> buffer) override { return source_.Read(buffer); }

 private:
  // Must stay declared before source_: members are initialised in this order, and source_ is built
  // from bytes_.
  std::vector<std::uint8_t> bytes_;
  MemoryByteSource source_;
};

}  // namespace

namespace {

// The longest a stream with this header can be: its header and source path, every declared
// frame at its longest (line 0 raw, every further pixel a literal run of its own: two words a
// pixel; a writer emits no zero codes), the trailer, and the padding that makes a short file
// 417 bytes long.
std::int64_t LongestStream(const AnimationHeader& header, std::uint8_t headerWordCount) {
  // The header must have passed CheckStreamHeader, since the frame size worked out here is a
  // divisor below. A frame of 320 by 200 takes at most 2 * (320 + 199 * 640) = 255,360 bytes.
  const std::int64_t width = header.FrameWidth;
  const std::int64_t height = header.FrameHeight;
  const std::int64_t frameBytes = 2 * (width + (height - 1) * 2 * width);  // at most 2^33
  // A negative count is taken as zero, and one frame is added in any case, so that a header
  // declaring none still leaves room for a frame.
  const std::int64_t frames = std::max<std::int64_t>(header.FrameCount, 0) + 1;
  const std::int64_t fixed = 1 + 2 * std::min<std::int64_t>(headerWordCount, kHeaderWords) + 2 +
                             65535 + kHeaderBlockBytes + kMinimumFileSize;
  constexpr std::int64_t kEndless = std::int64_t{1} << 62;
  // Dividing first keeps the product from overflowing 64 bits; a count too large for that gives
  // 2^62, which leaves the caller's own limit to decide.
  return frames > (kEndless - fixed) / frameBytes ? kEndless : fixed + frames * frameBytes;
}

}  // namespace

namespace {

// A packed stream's header loads, and the stream is no longer than its frames can be: decoding
// goes no further than the header justifies.
Result<std::unique_ptr<ByteSource>> CheckedPackedStream(
    Result<std::unique_ptr<PackedStreamSource>> source) {
  if (!source) return source.Error();
  PackedStreamSource& stream = **source;
  AnimationHeader header;
  const LoadOutcome checked = CheckStreamHeader(stream, -1, header);
  // A first frame cut short passes too: what matters at this point is a header that can be relied
  // on for the bound below.
  if (checked.Status != LoadStatus::Loaded && checked.Status != LoadStatus::FirstFrameCutShort) {
    return Failure(std::string("the page's animation is not a stream that plays: ") +
                   DescribeLoadStatus(checked.Status));
  }
  std::uint8_t headerWordCount = 0;
  // The check has moved the source, so it goes back for the header's first byte, and once more to
  // hand the source over at its start. Size() is the sum of the lengths the chunks declare, so an
  // overlong stream is refused without decoding its frames.
  stream.Seek(0);
  stream.Read(std::span(&headerWordCount, 1));
  stream.Seek(0);
  if (stream.Size() > LongestStream(header, headerWordCount)) {
    return Failure("the page's animation is longer than its header's frames can be");
  }
  return std::unique_ptr<ByteSource>(std::move(*source));
}

}  // namespace

Result<std::vector<std::uint8_t>> InflateStream(std::span<const std::uint8_t> compressed,
                                                std::int64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Failure("zlib could not start");
  // Frees zlib's state on every way out, the early failures and exceptions included.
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
  // Lowers `justified` from the caller's limit to what the header allows. It reads bytes[0], so it
  // may be called only when something has been inflated.
  const auto checkHeader = [&]() -> Result<> {
    headerChecked = true;
    MemoryByteSource start(bytes);
    AnimationHeader header;
    const LoadOutcome checked = CheckStreamHeader(start, -1, header);
    // Only the beginning of the stream may be inflated by now, so a first frame that ends early is
    // expected here.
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
      // Comes before the bound is tested, because it may lower that bound.
      if (!headerChecked && static_cast<std::int64_t>(used) >= kHeaderPart) {
        if (const Result<> checked = checkHeader(); !checked) return checked.Error();
      }
      // Reaching the bound before the data has ended refuses the stream; it also keeps `room`
      // below above zero. The smaller bound decides which message is given.
      if (static_cast<std::int64_t>(used) >= std::min(limit, justified)) {
        if (justified < limit) {
          return Failure("the page's animation is longer than its header's frames can be");
        }
        return Failure(StreamTooLargeText(limit));
      }
      // The buffer doubles, from steps of at least 1 MiB, but never beyond the bound: with 10 MiB
      // inflated and 64 MiB allowed, 10 more are added; with 12 allowed, only 2. Until the header
      // is checked, a step is at most the header part. zlib counts its output in 32 bits, hence
      // the last cap.
      const std::int64_t room = std::min<std::int64_t>(
          {std::max<std::int64_t>(static_cast<std::int64_t>(used), 1 << 20),
           std::min(limit, justified) - static_cast<std::int64_t>(used),
           headerChecked ? std::int64_t{UINT32_MAX} : kHeaderPart, UINT32_MAX});
      bytes.resize(used + static_cast<std::size_t>(room));
      z.next_out = bytes.data() + used;
      z.avail_out = static_cast<uInt>(room);
      status = inflate(&z, Z_NO_FLUSH);
      // avail_out is what inflate left unfilled; cutting it off makes the size the count of
      // inflated bytes again, which the next round relies on.
      bytes.resize(bytes.size() - z.avail_out);
      // Z_BUF_ERROR means that no progress was possible. With no input left the data has ended too
      // early; otherwise the loop goes on with fresh room.
      if (status == Z_BUF_ERROR && z.avail_in == 0) {
        return Failure("the page's animation is cut short");
      }
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return Failure(std::string("the page's animation is damaged (") +
                       (z.msg != nullptr ? z.msg : "zlib") + ")");
      }
    }
    // A short stream can end before the loop's own check is reached, so its header is checked
    // here.
    if (!headerChecked && !bytes.empty()) {
      if (const Result<> checked = checkHeader(); !checked) return checked.Error();
    }
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory for the page's animation");
  }
  return bytes;
}

std::string StreamTooLargeText(std::int64_t limit) {
  // Whole units of 2^20 bytes, rounded down: a limit of 1,500,000 gives "over 1 MB".
  return "the page's animation takes more memory than there is (over " +
         std::to_string(limit >> 20) + " MB)";
}

// Looks only at the first 32 bytes, in which a byte order mark, if there is one, and the document
// type must both fit. A shorter or empty file is simply no page. The file is left moved.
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

Result<std::unique_ptr<ByteSource>> OpenPageStream(ByteSource& page, std::int64_t limit) {
  Result<std::string> text = ReadAll(page);
  if (!text) return text.Error();
  // `all` and `rest` only point into `text`, which therefore has to stay unchanged until the last
  // use of either.
  const std::string_view all = *text;
  const std::size_t open = all.find(kStreamOpen);
  if (open == std::string::npos) return Failure("a page without an animation inside");
  std::string_view rest = all.substr(open + kStreamOpen.size());
  try {
    std::vector<std::uint8_t> bytes;
    // This form has two parts: a head in base64, up to the end of the tag, then the body as
    // escaped bytes. Decoded one after the other into `bytes`, they make the packed stream.
    if (rest.starts_with(kPacked)) {
      rest.remove_prefix(kPacked.size());
      const std::size_t headEnd = rest.find(kPackedTagEnd);
      if (headEnd == std::string_view::npos || !DecodeBase64(rest.substr(0, headEnd), bytes)) {
        return Failure("the page's animation text is damaged");
      }
      rest.remove_prefix(headEnd + kPackedTagEnd.size());
      // The text holds no '<' but the one that closes it.
      const std::size_t close = rest.find('<');
      if (close == std::string_view::npos || !rest.substr(close).starts_with(kStreamClose)) {
        return Failure("the page's animation is cut short");
      }
      const std::string_view body = rest.substr(0, close);
      bytes.reserve(bytes.size() + body.size());
      for (std::size_t at = 0; at < body.size(); ++at) {
        auto byte = static_cast<std::uint8_t>(body[at]);
        // The byte after an escape is stored 64 higher, modulo 256: '|' (124) stands for '<' (60),
        // which would otherwise end the text, and 10 stands for 202. An escape with nothing behind
        // it is damage.
        if (byte == kEscape) {
          if (++at == body.size()) return Failure("the page's animation text is damaged");
          byte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(body[at]) - 64);
        }
        bytes.push_back(byte);
      }
      // The page's text is no longer needed, and letting it go first avoids holding it beside the
      // decoded bytes while the stream is in use.
      text->clear();
      text->shrink_to_fit();
      // Uses the default for cut data, so a chunk that is incomplete inside a closed page is
      // refused, unlike in OpenPackedStream.
      return CheckedPackedStream(PackedStreamSource::Open(std::move(bytes), limit));
    }
    const bool compressed = rest.starts_with(kCompressed);
    if (!compressed && !rest.starts_with(kPlain)) {
      return Failure("the page's animation is in a form this version does not read");
    }
    rest.remove_prefix(compressed ? kCompressed.size() : kPlain.size());
    const std::size_t close = rest.find(kStreamClose);
    if (close == std::string::npos) return Failure("the page's animation is cut short");
    if (!DecodeBase64(rest.substr(0, close), bytes)) {
      return Failure("the page's animation text is damaged");
    }
    if (compressed) {
      // The limit is enforced while inflating; plain bytes, already decoded, are only compared
      // with it afterwards.
      Result<std::vector<std::uint8_t>> stream = InflateStream(bytes, limit);
      if (!stream) return stream.Error();
      bytes = std::move(*stream);
    } else if (static_cast<std::int64_t>(bytes.size()) > limit) {
      return Failure(StreamTooLargeText(limit));
    }
    return std::unique_ptr<ByteSource>(std::make_unique<OwnedByteSource>(std::move(bytes)));
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory for the page's animation");
  }
}

// A success holding a null pointer means that the file is not a packed stream, so callers must
// test the pointer as well as the result.
Result<std::unique_ptr<ByteSource>> OpenPackedStream(ByteSource& file, std::int64_t limit) {
  // A page's script hands over what it holds: a page cut short plays the frames it holds.
  constexpr auto kCut = PackedStreamSource::WhenCut::KeepWholeChunks;
  try {
    // One byte more than the magic, because IsPackedStream wants something to follow it; a file
    // too short for that counts as not packed.
    std::array<std::uint8_t, kPackedMagic.size() + 1> start{};
    file.Seek(0);
    if (file.Read(start) != start.size() || !IsPackedStream(start)) {
      return std::unique_ptr<ByteSource>();
    }
    // Bytes in memory already (a page's) are read where they are; where they are shared, the
    // frames' codes stay there.
    if (const auto* shared = dynamic_cast<const SharedByteSource*>(&file)) {
      return CheckedPackedStream(PackedStreamSource::Open(shared->Bytes(), limit, kCut));
    }
    // The view copies nothing, so the memory behind `file` must outlive the returned source.
    if (const auto* memory = dynamic_cast<const MemoryByteSource*>(&file)) {
      return CheckedPackedStream(PackedStreamSource::OpenView(memory->Bytes(), limit, kCut));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    file.Seek(0);
    if (file.Read(bytes) != bytes.size()) return Failure("the animation is cut short");
    return CheckedPackedStream(PackedStreamSource::Open(std::move(bytes), limit, kCut));
  } catch (const std::system_error& error) {
    return Failure(error.code());
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory for the animation");
  }
}

Result<std::vector<std::uint8_t>> StreamOfPage(ByteSource& page, std::int64_t limit) {
  Result<std::unique_ptr<ByteSource>> source = OpenPageStream(page, limit);
  if (!source) return source.Error();
  ByteSource& stream = **source;
  try {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size()));
    stream.Seek(0);
    // Damage inside a chunk shows only when that chunk is decoded, so Damaged() means something
    // only after the whole stream was read. For the forms that are not packed the cast gives null
    // and the byte count alone decides.
    const std::size_t read = stream.Read(bytes);
    const auto* packed = dynamic_cast<PackedStreamSource*>(&stream);
    if (read != bytes.size() || (packed != nullptr && packed->Damaged())) {
      return Failure("the page's animation is damaged");
    }
    return bytes;
  } catch (const std::system_error& error) {
    return Failure(error.code());
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory for the page's animation");
  }
}

}  // namespace tarvomi
