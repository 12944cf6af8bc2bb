#include "stream/StreamWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    std::int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out_),
                       _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8)));
      out_ += 16;
    }
#endif
    for (; i < count; ++i) {
      Put(pixels[i]);
    }
  }
  std::uint8_t* End() const {
    return out_;
  }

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

// Where the run of pixels that starts at `x` and are equal (`equal` true) or unequal to the line
// above ends. Compares 16 pixels at a time while it can: most of a rendered animation's lines
// repeat long stretches of the line above.
std::int32_t RunEnd(bool equal, const std::uint16_t* line, const std::uint16_t* above,
                    std::int32_t x, std::int32_t width) {
#if defined(__SSE2__)
  const std::uint32_t same = equal ? 0xffffffffu : 0;
  for (; x + 16 <= width; x += 16) {
    const auto* lineWords = reinterpret_cast<const __m128i*>(line + x);
    const auto* aboveWords = reinterpret_cast<const __m128i*>(above + x);
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(lineWords), _mm_loadu_si128(aboveWords));
    const __m128i high =
        _mm_cmpeq_epi16(_mm_loadu_si128(lineWords + 1), _mm_loadu_si128(aboveWords + 1));
    // Two bits per pixel, set where it equals the pixel above.
    const auto matches = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                         static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
    if (matches != same) {
      return x + std::countr_zero(matches ^ same) / 2;
    }
  }
#endif
  while (x < width && (line[x] == above[x]) == equal) {
    ++x;
  }
  return x;
}

void PutCodedLine(WordWriter& writer, const std::uint16_t* line, const std::uint16_t* above,
                  std::int32_t width) {
  std::int32_t x = 0;
  while (x < width) {
    const std::int32_t equalEnd = RunEnd(true, line, above, x, width);
    if (equalEnd > x) {
      PutKeepRun(writer, equalEnd - x);
      x = equalEnd;
      continue;
    }
    const std::int32_t start = x;
    for (;;) {
      x = RunEnd(false, line, above, x, width);
      if (x == width) break;
      const std::int32_t end = RunEnd(true, line, above, x, width);
      if (end == width || end - x >= 2) {
        break;
      }
      x = end;  // one equal pixel between two literal runs: cheaper inside the literal
    }
    PutLiteralRun(writer, line + start, x - start);
  }
}

// Appends lines [first, end) of `frame`, each coded against the line above. A coded line never
// takes more than 2 * width + 2 words (it takes about 1.5 * width at the most: runs of two
// differing and two equal pixels in turn); each line is coded into scratch memory of that size
// and appended, so the output grows by what the line really takes.
void AppendCodedLines(const FrameView& frame, std::int32_t first, std::int32_t end,
                      std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> scratch(4 * static_cast<std::size_t>(frame.Width) + 4);
  for (std::int32_t y = first; y < end; ++y) {
    // Asks for the next line while this one is coded: lines lie in ordinary pages, across whose
    // boundaries the processor does not read ahead by itself.
    if (y + 1 < frame.Height) {
      const auto* next = reinterpret_cast<const char*>(frame.Line(y + 1));
      for (std::int32_t offset = 0; offset < 2 * frame.Width; offset += 64) {
        __builtin_prefetch(next + offset);
      }
    }
    WordWriter writer(scratch.data());
    PutCodedLine(writer, frame.Line(y), frame.Line(y - 1), frame.Width);
    out.insert(out.end(), scratch.data(), writer.End());
  }
}

// Appends line 0 of `frame`: it goes raw, there being no line above it.
void AppendFirstLine(const FrameView& frame, std::vector<std::uint8_t>& out) {
  const auto first = out.size();
  out.resize(first + 2 * static_cast<std::size_t>(frame.Width));
  WordWriter(out.data() + first).PutPixels(frame.Line(0), frame.Width);
}

// Frames of fewer pixels are coded on one thread: waking the helpers would cost about what they
// save. Bands of lines are as large as those of a frame's conversion for the screen.
constexpr std::int64_t kSharedPixels = 256 * 1024;
constexpr std::int32_t kBandLines = 32;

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
  SetFrameDuration(block, std::min(settings.FrameDuration, kMaximumFrameDuration));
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
  AppendFirstLine(frame, out);
  AppendCodedLines(frame, 1, frame.Height, out);
}

void AppendFrame(const FrameView& frame, std::vector<std::uint8_t>& out, BandCoder& coder) {
  if (!coder.Helpers.Shared() || std::int64_t{frame.Width} * frame.Height < kSharedPixels) {
    AppendFrame(frame, out);
    return;
  }
  // Each line is coded against the line above in the picture, so bands of lines are coded
  // apart, each into memory of its own, and appended in order.
  const std::int32_t lines = frame.Height - 1;
  const std::int32_t bands = (lines + kBandLines - 1) / kBandLines;
  auto& coded = coder.Bands;
  coded.resize(static_cast<std::size_t>(bands));
  for (auto& band : coded) band.clear();
  auto codeBand = [&](std::int32_t band) {
    const std::int32_t start = 1 + band * kBandLines;
    AppendCodedLines(frame, start, std::min(start + kBandLines, frame.Height),
                     coded[static_cast<std::size_t>(band)]);
  };
  AppendFirstLine(frame, out);
  coder.Helpers.Run(bands, codeBand);
  for (std::int32_t band = 0; band < bands; ++band) {
    const auto& piece = coded[static_cast<std::size_t>(band)];
    out.insert(out.end(), piece.begin(), piece.end());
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
