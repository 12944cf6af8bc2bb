#include "stream/StreamWriter.h"

#include <algorithm>
#include <cstring>

namespace tarvomi {
namespace {

// Writes big-endian words into memory reserved beforehand.
class WordWriter {
 public:
  explicit WordWriter(std::uint8_t* out) : out_(out) {}
  void Put(std::uint16_t word) {
    out_[0] = static_cast<std::uint8_t>(word >> 8);
    out_[1] = static_cast<std::uint8_t>(word);
    out_ += 2;
  }
  void PutRun(std::int32_t code) {
    Put(static_cast<std::uint16_t>(static_cast<std::int16_t>(code)));
  }
  void PutPixels(const std::uint16_t* pixels, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
      Put(pixels[i]);
    }
  }
  std::uint8_t* End() const { return out_; }

 private:
  std::uint8_t* out_;
};

void PutKeepRun(WordWriter& writer, std::int32_t length) {
  for (; length > 0; length -= kMaximumRun) {
    writer.PutRun(std::min(length, kMaximumRun));
  }
}

void PutLiteralRun(WordWriter& writer, const std::uint16_t* pixels, std::int32_t length) {
  for (; length > 0; length -= kMaximumRun, pixels += kMaximumRun) {
    const std::int32_t chunk = std::min(length, kMaximumRun);
    writer.PutRun(-chunk);
    writer.PutPixels(pixels, chunk);
  }
}

// The end of the run of pixels equal to the line above that starts at `x`. Compares four
// pixels at a time while it can: most of a rendered animation's lines repeat the line above.
std::int32_t EqualRunEnd(const std::uint16_t* line, const std::uint16_t* above, std::int32_t x,
                         std::int32_t width) {
  for (; x + 4 <= width; x += 4) {
    std::uint64_t lineWords;
    std::uint64_t aboveWords;
    std::memcpy(&lineWords, line + x, sizeof lineWords);
    std::memcpy(&aboveWords, above + x, sizeof aboveWords);
    if (lineWords != aboveWords) {
      break;
    }
  }
  while (x < width && line[x] == above[x]) {
    ++x;
  }
  return x;
}

void PutCodedLine(WordWriter& writer, const std::uint16_t* line, const std::uint16_t* above,
                  std::int32_t width) {
  std::int32_t x = 0;
  while (x < width) {
    const std::int32_t equalEnd = EqualRunEnd(line, above, x, width);
    if (equalEnd > x) {
      PutKeepRun(writer, equalEnd - x);
      x = equalEnd;
      continue;
    }
    const std::int32_t start = x;
    while (x < width) {
      if (line[x] != above[x]) {
        ++x;
        continue;
      }
      const std::int32_t end = EqualRunEnd(line, above, x, width);
      if (end == width || end - x >= 2) {
        break;
      }
      x = end;  // one equal pixel between two literal runs: cheaper inside the literal
    }
    PutLiteralRun(writer, line + start, x - start);
  }
}

void AppendWordsOfBlock(const AnimationHeaderBlock& block, std::vector<std::uint8_t>& out) {
  for (int i = 0; i < kHeaderWords; ++i) {
    const std::uint16_t word = HeaderWord(block, i);
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word));
  }
}

}  // namespace

AnimationHeaderBlock MakeHeaderBlock(const StreamSettings& settings) {
  AnimationHeaderBlock block{};
  std::memcpy(block.Signature, kSignature.data(), kSignature.size());
  block.FormatVersion = kWrittenFormatVersion;
  block.FrameWidth = settings.FrameWidth;
  block.FrameHeight = settings.FrameHeight;
  block.FrameCount = settings.FrameCount;
  block.CycleMode = settings.Cycling ? 1 : 0;
  return block;
}

void AppendStreamHeader(const StreamSettings& settings, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(kHeaderWords));
  AppendWordsOfBlock(MakeHeaderBlock(settings), out);
  const std::size_t length = std::min(settings.SourcePath.size(), kMaximumSourcePath);
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), settings.SourcePath.begin(),
             settings.SourcePath.begin() + static_cast<std::ptrdiff_t>(length));
}

void AppendFrame(const FrameView& frame, std::vector<std::uint8_t>& out) {
  // A coded line never takes more than 2 * width + 2 words (it takes about 1.5 * width at the
  // most: runs of two differing and two equal pixels in turn); each line is coded into scratch
  // memory of that size and appended, so the output grows by what the line really takes.
  const auto width = static_cast<std::size_t>(frame.Width);
  std::vector<std::uint8_t> scratch(4 * width + 4);
  const auto appendScratch = [&](const WordWriter& writer) {
    out.insert(out.end(), scratch.data(), writer.End());
  };
  WordWriter firstLine(scratch.data());
  firstLine.PutPixels(frame.Line(0), frame.Width);
  appendScratch(firstLine);
  for (std::int32_t y = 1; y < frame.Height; ++y) {
    WordWriter writer(scratch.data());
    PutCodedLine(writer, frame.Line(y), frame.Line(y - 1), frame.Width);
    appendScratch(writer);
  }
}

void AppendStreamTrailer(const StreamSettings& settings, std::vector<std::uint8_t>& out) {
  AppendWordsOfBlock(MakeHeaderBlock(settings), out);
}

void AppendStream(const StreamSettings& settings, std::span<const FrameView> frames,
                  std::vector<std::uint8_t>& out) {
  AppendStreamHeader(settings, out);
  for (const FrameView& frame : frames) {
    AppendFrame(frame, out);
  }
  AppendStreamTrailer(settings, out);
}

}  // namespace tarvomi
