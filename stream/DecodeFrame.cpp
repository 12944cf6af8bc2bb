#include "stream/DecodeFrame.h"

#include <algorithm>
#include <cstring>

namespace tarvomi {

namespace {

// Walks the codes of one frame (line 0 raw, every later line in runs against the line above),
// checking every run against what is left of its line before the target sees it, and reports the
// progress after every line from line 1 on, also after a line that turned out invalid. The target
// takes what the walk reads:
//   bool FirstLine(StreamReader&, width)             line 0's words
//   void BeginLine(y)                                 before line y's codes
//   void Code(word)                                   each code word
//   bool Literal(StreamReader&, covered, length)      the words of a literal run
template <typename Target>
FrameDecodeResult WalkFrame(StreamReader& reader, std::int32_t frameNo,
                            const FrameGeometry& geometry, ProgressTracker& progress,
                            Target& target) {
  const std::int32_t width = geometry.Width;
  if (!target.FirstLine(reader, width)) {
    return FrameDecodeResult::DataEnded;
  }
  FrameProgress lineProgress(progress, frameNo, geometry);
  for (std::int32_t y = 1; y < geometry.Height; ++y) {
    target.BeginLine(y);
    // `covered` counts the pixels the runs have covered so far.
    std::int32_t covered = 0;
    bool valid = true;
    while (covered < width) {
      std::uint16_t word;
      if (!reader.ReadWord(word)) {
        return FrameDecodeResult::DataEnded;
      }
      target.Code(word);
      const std::int32_t code = static_cast<std::int16_t>(word);
      const std::int32_t length = code < 0 ? -code : code;
      if (length > width - covered) {
        valid = false;
        break;
      }
      if (code < 0 && !target.Literal(reader, covered, length)) {
        return FrameDecodeResult::DataEnded;
      }
      covered += length;
    }
    lineProgress.AfterLine(y);
    if (!valid) {
      return FrameDecodeResult::RunPastLineEnd;
    }
  }
  return FrameDecodeResult::Decoded;
}

// Decodes into the frame's lines: each line starts as a copy of the one above.
class LineTarget {
 public:
  explicit LineTarget(const ScanlineArray& lines, std::int32_t width)
      : lines_(lines), lineBytes_(static_cast<std::size_t>(width) * 2) {}

  bool FirstLine(StreamReader& reader, std::int32_t width) {
    line_ = lines_[0];
    return reader.ReadWords(line_, static_cast<std::size_t>(width));
  }
  void BeginLine(std::int32_t y) {
    line_ = lines_[static_cast<std::size_t>(y)];
    std::memcpy(line_, lines_[static_cast<std::size_t>(y) - 1], lineBytes_);
  }
  void Code(std::uint16_t) {}
  bool Literal(StreamReader& reader, std::int32_t covered, std::int32_t length) {
    return reader.ReadWords(line_ + covered, static_cast<std::size_t>(length));
  }

 private:
  const ScanlineArray& lines_;
  const std::size_t lineBytes_;
  std::uint16_t* line_ = nullptr;
};

// Keeps the frame's coded bytes as they lie.
class CodedTarget {
 public:
  explicit CodedTarget(CodedFrame& coded) : coded_(coded) { coded_.Used = 0; }

  bool FirstLine(StreamReader& reader, std::int32_t width) {
    return Append(reader, static_cast<std::size_t>(width) * 2);
  }
  void BeginLine(std::int32_t) {}
  void Code(std::uint16_t word) {
    std::uint8_t* at = Room(2);
    at[0] = static_cast<std::uint8_t>(word >> 8);
    at[1] = static_cast<std::uint8_t>(word & 0xFF);
    coded_.Used += 2;
  }
  bool Literal(StreamReader& reader, std::int32_t, std::int32_t length) {
    return Append(reader, static_cast<std::size_t>(length) * 2);
  }

 private:
  // Room for `count` more bytes; the buffer doubles when it must grow.
  std::uint8_t* Room(std::size_t count) {
    if (coded_.Bytes.size() - coded_.Used < count) {
      coded_.Bytes.resize(std::max(coded_.Bytes.size() * 2, coded_.Used + count));
    }
    return coded_.Bytes.data() + coded_.Used;
  }
  bool Append(StreamReader& reader, std::size_t count) {
    const bool read = reader.ReadBytes(Room(count), count);
    coded_.Used += count;
    return read;
  }

  CodedFrame& coded_;
};

}  // namespace

FrameDecodeResult DecodeFrame(StreamReader& reader, std::int32_t frameNo,
                              const FrameGeometry& geometry, const ScanlineArray& lines,
                              ProgressTracker& progress) {
  LineTarget target(lines, geometry.Width);
  return WalkFrame(reader, frameNo, geometry, progress, target);
}

FrameDecodeResult ScanFrame(StreamReader& reader, std::int32_t frameNo,
                            const FrameGeometry& geometry, CodedFrame& coded,
                            ProgressTracker& progress) {
  CodedTarget target(coded);
  return WalkFrame(reader, frameNo, geometry, progress, target);
}

// The walk of WalkFrame that keeps nothing, and so can look at the codes where the reader holds
// them: the runs that lie whole in the reader's block are walked on a pointer, and only a code
// word or literal run that crosses into the next block goes through the reader's calls. This is
// the whole cost of opening a file beyond reading it.
FrameDecodeResult CheckFrame(StreamReader& reader, std::int32_t frameNo,
                             const FrameGeometry& geometry, ProgressTracker& progress) {
  const std::int32_t width = geometry.Width;
  if (!reader.Skip(static_cast<std::size_t>(width) * 2)) {
    return FrameDecodeResult::DataEnded;
  }
  FrameProgress lineProgress(progress, frameNo, geometry);
  for (std::int32_t y = 1; y < geometry.Height; ++y) {
    std::int32_t covered = 0;
    bool valid = true;
    while (valid && covered < width) {
      const std::span<const std::uint8_t> block = reader.Buffered();
      const std::uint8_t* at = block.data();
      const std::uint8_t* const end = at + block.size();
      while (covered < width && end - at >= 2) {
        const std::int32_t code = static_cast<std::int16_t>(at[0] << 8 | at[1]);
        const std::int32_t length = code < 0 ? -code : code;
        if (length > width - covered) {
          valid = false;
          at += 2;
          break;
        }
        const std::ptrdiff_t literal = code < 0 ? 2 * std::ptrdiff_t{length} : 0;
        if (end - at - 2 < literal) break;  // the run's words go on in the next block
        at += 2 + literal;
        covered += length;
      }
      reader.Advance(static_cast<std::size_t>(at - block.data()));
      if (!valid || covered == width) break;
      std::uint16_t word;
      if (!reader.ReadWord(word)) {
        return FrameDecodeResult::DataEnded;
      }
      const std::int32_t code = static_cast<std::int16_t>(word);
      const std::int32_t length = code < 0 ? -code : code;
      if (length > width - covered) {
        valid = false;
      } else if (code < 0 && !reader.Skip(static_cast<std::size_t>(length) * 2)) {
        return FrameDecodeResult::DataEnded;
      } else {
        covered += length;
      }
    }
    lineProgress.AfterLine(y);
    if (!valid) {
      return FrameDecodeResult::RunPastLineEnd;
    }
  }
  return FrameDecodeResult::Decoded;
}

namespace {

// Copies `count` big-endian words into host order.
void CopyWords(const std::uint8_t* bytes, std::uint16_t* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
}

}  // namespace

bool DecodeScannedFrame(std::span<const std::uint8_t> coded, std::int32_t width,
                        std::int32_t height, const ScanlineArray& lines) {
  // Every run is checked again: bytes read again from a file may have changed since the scan.
  // A frame that no longer decodes leaves the lines partly written.
  const auto lineWords = static_cast<std::size_t>(width);
  if (coded.size() / 2 < lineWords) return false;
  const std::uint8_t* in = coded.data();
  const std::uint8_t* const end = in + coded.size();
  CopyWords(in, lines[0], lineWords);
  in += lineWords * 2;
  for (std::int32_t y = 1; y < height; ++y) {
    std::uint16_t* line = lines[static_cast<std::size_t>(y)];
    std::memcpy(line, lines[static_cast<std::size_t>(y) - 1], lineWords * 2);
    std::int32_t covered = 0;
    while (covered < width) {
      if (end - in < 2) return false;
      const std::int32_t code = static_cast<std::int16_t>(in[0] << 8 | in[1]);
      in += 2;
      const std::int32_t length = code < 0 ? -code : code;
      if (length > width - covered) return false;
      if (code < 0) {
        if ((end - in) / 2 < length) return false;
        CopyWords(in, line + covered, static_cast<std::size_t>(length));
        in += static_cast<std::size_t>(length) * 2;
      }
      covered += length;
    }
  }
  return true;
}

}  // namespace tarvomi
