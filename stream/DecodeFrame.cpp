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
    progress.Report(LoadProgressPosition(y, geometry.Height, frameNo, geometry.TotalFrames));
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

namespace {

// Copies `count` big-endian words into host order.
void CopyWords(const std::uint8_t* bytes, std::uint16_t* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
}

}  // namespace

void DecodeScannedFrame(std::span<const std::uint8_t> coded, std::int32_t width,
                        std::int32_t height, const ScanlineArray& lines) {
  // The runs were checked when the frame was scanned: no run reaches past its line, and the
  // bytes hold every word the frame reads.
  const std::uint8_t* in = coded.data();
  const auto lineWords = static_cast<std::size_t>(width);
  CopyWords(in, lines[0], lineWords);
  in += lineWords * 2;
  for (std::int32_t y = 1; y < height; ++y) {
    std::uint16_t* line = lines[static_cast<std::size_t>(y)];
    std::memcpy(line, lines[static_cast<std::size_t>(y) - 1], lineWords * 2);
    std::int32_t covered = 0;
    while (covered < width) {
      const std::int32_t code = static_cast<std::int16_t>(in[0] << 8 | in[1]);
      in += 2;
      if (code < 0) {
        CopyWords(in, line + covered, static_cast<std::size_t>(-code));
        in += static_cast<std::size_t>(-code) * 2;
        covered -= code;
      } else {
        covered += code;
      }
    }
  }
}

}  // namespace tarvomi
