// Checking a file's frames on several threads ends every frame exactly as checking them one after
// the other does: the same result, the same length, the same progress, for streams whose codes
// cross the blocks anywhere, whose pixels have bit 15 set, and that are damaged or cut anywhere.

#include "stream/ParallelFrameCheck.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

// Codes in memory, read as a file's are.
class MemoryCodes final : public KeptCodes {
 public:
  explicit MemoryCodes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Holds(std::int64_t, std::int64_t) const override { return true; }
  bool HoldsAll() const override { return true; }
  bool Decode(std::int64_t offset, std::size_t length, std::size_t, std::int32_t width,
              std::int32_t height, const ScanlineArray& lines) const override {
    return DecodeScannedFrame(std::span(bytes_).subspan(static_cast<std::size_t>(offset), length),
                              width, height, lines);
  }
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes) const override {
    MemoryByteSource source(bytes_);
    source.Seek(offset);
    return source.Read(bytes);
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class RecordingProgress final : public ProgressSink {
 public:
  void SetPosition(int position) override { Positions.push_back(position); }
  std::vector<int> Positions;
};

struct Frames {
  std::vector<FrameDecodeResult> Results;
  std::vector<std::int64_t> Lengths;
  std::vector<int> Positions;
  bool operator==(const Frames&) const = default;
};

constexpr std::int32_t kMostFrames = 40;

// The frames from `start` on, checked one after the other on one reader, as far as the first
// that is not Decoded.
Frames OneAfterTheOther(const std::vector<std::uint8_t>& bytes, std::int64_t start,
                        const FrameGeometry& geometry) {
  MemoryByteSource source(bytes);
  source.Seek(start);
  StreamReader reader(source);
  RecordingProgress recording;
  ProgressTracker progress(&recording);
  Frames frames;
  for (std::int32_t frameNo = 0; frameNo < kMostFrames; ++frameNo) {
    const std::int64_t before = reader.BytesRead();
    frames.Results.push_back(CheckFrame(reader, frameNo, geometry, progress));
    if (frames.Results.back() != FrameDecodeResult::Decoded) break;
    frames.Lengths.push_back(reader.BytesRead() - before);
  }
  frames.Positions = recording.Positions;
  return frames;
}

Frames OnThreads(const MemoryCodes& codes, std::int64_t start, const FrameGeometry& geometry,
                 std::size_t blockBytes, unsigned workers) {
  ParallelFrameCheck check(codes, start, static_cast<std::int64_t>(codes.Bytes().size()),
                           geometry.Width, geometry.Height, blockBytes, workers);
  RecordingProgress recording;
  ProgressTracker progress(&recording);
  Frames frames;
  for (std::int32_t frameNo = 0; frameNo < kMostFrames; ++frameNo) {
    const ParallelFrameCheck::Checked checked = check.Next(frameNo, geometry, progress);
    frames.Results.push_back(checked.Result);
    if (checked.Result != FrameDecodeResult::Decoded) break;
    frames.Lengths.push_back(checked.Length);
  }
  frames.Positions = recording.Positions;
  return frames;
}

void ExpectTheSame(const std::vector<std::uint8_t>& bytes, std::int64_t start,
                   const FrameGeometry& geometry) {
  const Frames expected = OneAfterTheOther(bytes, start, geometry);
  const MemoryCodes codes(bytes);
  for (const std::size_t blockBytes : {2, 4, 6, 10, 30, 256, 65536}) {
    for (const unsigned workers : {0u, 1u, 3u}) {
      SCOPED_TRACE("blocks of " + std::to_string(blockBytes) + " bytes, " +
                   std::to_string(workers) + " workers");
      EXPECT_TRUE(OnThreads(codes, start, geometry, blockBytes, workers) == expected);
    }
  }
}

// Frames of random pixels coded as the writer codes them, some lines left as they are, some with
// long literal runs; `bit15` sets bit 15 in some pixels (which the writer keeps).
std::vector<std::uint8_t> CodedFrames(std::int32_t width, std::int32_t height, int count,
                                      bool bit15, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> picture(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height));
  for (int frame = 0; frame < count; ++frame) {
    for (std::int32_t y = 0; y < height; ++y) {
      std::uint16_t* line = picture.data() + static_cast<std::size_t>(y) * width;
      const bool copy = y > 0 && random() % 3 == 0;
      for (std::int32_t x = 0; x < width; ++x) {
        const bool same = copy || (y > 0 && random() % 2 == 0);
        line[x] = same ? line[x - width] : static_cast<std::uint16_t>(random() & 0x7FFF);
        if (bit15 && random() % 7 == 0) line[x] = static_cast<std::uint16_t>(line[x] | 0x8000);
      }
    }
    AppendFrame(FrameView{picture.data(), width, height, width}, bytes);
  }
  return bytes;
}

TEST(ParallelFrameCheckTest, WholeFramesAsOneAfterTheOther) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    bool bit15;
  };
  const Case cases[] = {
      {"one pixel wide", 1, 5, false},      {"three wide", 3, 4, false},
      {"odd width", 7, 3, false},           {"wide", 300, 3, false},
      {"bit 15 set in pixels", 5, 4, true}, {"bit 15, wide", 300, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An odd start, as a stream's source path may leave it, and what follows the frames.
    std::vector<std::uint8_t> bytes{0xAB};
    const std::vector<std::uint8_t> frames = CodedFrames(c.width, c.height, 9, c.bit15, 7);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    bytes.insert(bytes.end(), {0x12, 0x34, 0x80, 0x00, 0x7F});
    ExpectTheSame(bytes, 1, FrameGeometry{c.width, c.height, 8});
  }
}

// Every cut of a stream ends where the serial check ends: inside line 0, inside a code word,
// inside a literal run, between frames.
TEST(ParallelFrameCheckTest, CutAnywhere) {
  for (const bool bit15 : {false, true}) {
    const std::vector<std::uint8_t> whole = CodedFrames(4, 3, 4, bit15, 11);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      SCOPED_TRACE("cut to " + std::to_string(length) + (bit15 ? " bytes, bit 15" : " bytes"));
      ExpectTheSame(std::vector(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)),
                    0, FrameGeometry{4, 3, 3});
    }
  }
}

// Hand-made codes the writer never makes: zero codes, a run past the line in a later frame, the
// code -32768, literal runs longer than a block, a pixel word with bit 15 set in line 0.
TEST(ParallelFrameCheckTest, CodesTheWriterNeverMakes) {
  using testing::StreamBytes;
  constexpr int P = 0x0421;
  const auto minus = [](int n) { return 0x10000 - n; };
  struct Case {
    const char* name;
    std::vector<int> words;
  };
  const std::vector<int> frame = {P, P, P, 1, minus(2), P, P};  // 3 x 2
  const auto frames = [&](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> words;
    for (const auto& part : parts) words.insert(words.end(), part.begin(), part.end());
    return words;
  };
  const Case cases[] = {
      {"zero codes", frames({frame, {P, P, P, 0, 0, 3, 0}, {P, P, P, 0, 3}})},
      {"run past the line in the third frame", frames({frame, frame, {P, P, P, 2, 2}, frame})},
      {"-32768", frames({frame, {P, P, P, 0x8000}, frame})},
      {"bit 15 in line 0", frames({frame, {0x8001, P, 0xFFFF, 3}, frame, frame})},
      {"bit 15 in line 0 after a long literal", frames({frame,
                                                        {P, P, P, minus(3), P, P, P},
                                                        {P, 0x8005, P, minus(3), 0x8000, 0x8000, 1},
                                                        frame})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBytes stream;
    for (const int word : c.words) stream.Words({word});
    ExpectTheSame(stream.Bytes, 0, FrameGeometry{3, 2, 4});
  }
}

// A literal run far longer than a block, in a wide frame: the walk steps over whole blocks.
TEST(ParallelFrameCheckTest, LiteralRunsLongerThanABlock) {
  const std::vector<std::uint8_t> bytes = CodedFrames(2000, 3, 5, false, 3);
  ExpectTheSame(bytes, 0, FrameGeometry{2000, 3, 4});
}

// A read error in a block a frame needs is thrown as the file's error when that frame is checked,
// not before, though the workers met it earlier.
TEST(ParallelFrameCheckTest, AReadErrorWhereTheFramesLie) {
  class FailingCodes final : public KeptCodes {
   public:
    FailingCodes(std::vector<std::uint8_t> bytes, std::int64_t failAt)
        : memory_(std::move(bytes)), failAt_(failAt) {}
    bool Holds(std::int64_t, std::int64_t) const override { return true; }
    bool HoldsAll() const override { return true; }
    bool Decode(std::int64_t, std::size_t, std::size_t, std::int32_t, std::int32_t,
                const ScanlineArray&) const override {
      return false;
    }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes) const override {
      if (offset + static_cast<std::int64_t>(bytes.size()) > failAt_) {
        throw std::system_error(EIO, std::generic_category(), "read");
      }
      return memory_.ReadAt(offset, bytes);
    }

   private:
    MemoryCodes memory_;
    std::int64_t failAt_;
  };
  const std::vector<std::uint8_t> bytes = CodedFrames(16, 4, 6, false, 5);
  const FrameGeometry geometry{16, 4, 5};
  const std::int64_t firstTwo = OneAfterTheOther(bytes, 0, geometry).Lengths[0] +
                                OneAfterTheOther(bytes, 0, geometry).Lengths[1];
  for (const unsigned workers : {0u, 2u}) {
    // Bytes from the first block boundary after frame 1 on cannot be read.
    const FailingCodes codes(bytes, (firstTwo / 16 + 1) * 16);
    ParallelFrameCheck check(codes, 0, static_cast<std::int64_t>(bytes.size()), 16, 4, 16, workers);
    ProgressTracker progress(nullptr);
    EXPECT_EQ(check.Next(0, geometry, progress).Result, FrameDecodeResult::Decoded);
    EXPECT_EQ(check.Next(1, geometry, progress).Result, FrameDecodeResult::Decoded);
    try {
      check.Next(2, geometry, progress);
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::error_code(EIO, std::generic_category()));
    }
  }
}

}  // namespace
}  // namespace tarvomi
