// Decoding one frame from its run codes, and the progress it reports.

#include <gtest/gtest.h>

#include <vector>

#include "stream/DecodeFrame.h"
#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

using testing::StreamBytes;

constexpr std::uint16_t kSentinel = 0xDEAD;

class RecordingProgress final : public ProgressSink {
 public:
  void SetPosition(int position) override { Positions.push_back(position); }
  std::vector<int> Positions;
};

struct DecodeRun {
  FrameDecodeResult Result;
  std::vector<std::uint16_t> Pixels;  // every line, and one line of sentinels behind the frame
  std::int64_t BytesRead;
  std::vector<int> Positions;
};

// Decodes frame `frameNo` of a frame `width` x `height` from `words` into lines that lie back to
// back in one buffer, followed by one more line, so that a write past a line's end shows.
DecodeRun Decode(std::int32_t width, std::int32_t height, std::initializer_list<int> words,
                 std::int32_t frameNo = 0, std::int32_t totalFrames = 1) {
  StreamBytes stream;
  stream.Words(words);
  MemoryByteSource source(stream.Bytes);
  StreamReader reader(source);
  DecodeRun run;
  run.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height + 1),
                    kSentinel);
  ScanlineArray lines;
  for (std::int32_t y = 0; y < height; ++y) {
    lines.push_back(run.Pixels.data() + y * width);
  }
  RecordingProgress recording;
  ProgressTracker progress(&recording);
  run.Result =
      DecodeFrame(reader, frameNo, FrameGeometry{width, height, totalFrames}, lines, progress);
  run.BytesRead = reader.BytesRead();
  run.Positions = recording.Positions;

  // Scanning the frame and decoding the scanned bytes apart, as loading and showing do, ends
  // the same way, reads the same bytes, reports the same progress and makes the same picture.
  MemoryByteSource again(stream.Bytes);
  StreamReader scanner(again);
  RecordingProgress scanRecording;
  ProgressTracker scanProgress(&scanRecording);
  CodedFrame coded;
  const FrameDecodeResult scanned = ScanFrame(
      scanner, frameNo, FrameGeometry{width, height, totalFrames}, coded, scanProgress);
  EXPECT_EQ(scanned, run.Result);
  EXPECT_EQ(scanner.BytesRead(), run.BytesRead);
  EXPECT_EQ(scanRecording.Positions, run.Positions);
  if (scanned == FrameDecodeResult::Decoded) {
    std::vector<std::uint16_t> pixels(run.Pixels.size(), kSentinel);
    ScanlineArray scanLines;
    for (std::int32_t y = 0; y < height; ++y) scanLines.push_back(pixels.data() + y * width);
    EXPECT_TRUE(DecodeScannedFrame(coded.View(), width, height, scanLines));
    EXPECT_EQ(pixels, run.Pixels);
  }

  // Checking it alone, as loading from a file does, ends the same way too.
  MemoryByteSource third(stream.Bytes);
  StreamReader checker(third);
  RecordingProgress checkRecording;
  ProgressTracker checkProgress(&checkRecording);
  EXPECT_EQ(CheckFrame(checker, frameNo, FrameGeometry{width, height, totalFrames}, checkProgress),
            run.Result);
  EXPECT_EQ(checker.BytesRead(), run.BytesRead);
  EXPECT_EQ(checkRecording.Positions, run.Positions);
  return run;
}

constexpr int P0 = 0x0421, P1 = 0x0842, P2 = 0x7FFF, X = 0x1234;
constexpr int Minus(int n) {
  return 0x10000 - n;
}

TEST(DecodeFrameTest, RunCodes) {
  using std::vector;
  const std::uint16_t s = kSentinel;
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::initializer_list<int> words;
    FrameDecodeResult result;
    std::int64_t bytesRead;
    vector<std::uint16_t> pixels;  // the frame's lines and the line behind them
  };
  const auto decoded = FrameDecodeResult::Decoded;
  const auto invalid = FrameDecodeResult::RunPastLineEnd;
  const auto ended = FrameDecodeResult::DataEnded;
  const Case cases[] = {
      {"keep the whole line", 3, 2, {P0, P1, P2, 3}, decoded, 8, {P0, P1, P2, P0, P1, P2, s, s, s}},
      {"literal then keep",
       3,
       2,
       {P0, P1, P2, Minus(1), X, 2},
       decoded,
       12,
       {P0, P1, P2, X, P1, P2, s, s, s}},
      {"zero codes cover nothing",
       3,
       2,
       {P0, P1, P2, 1, 0, 2},
       decoded,
       12,
       {P0, P1, P2, P0, P1, P2, s, s, s}},
      {"raw line as one literal",
       3,
       2,
       {P0, P1, P2, Minus(3), P2, P1, P0},
       decoded,
       14,
       {P0, P1, P2, P2, P1, P0, s, s, s}},
      {"bit 15 kept", 1, 2, {0x8001, Minus(1), 0xFFFF}, decoded, 6, {0x8001, 0xFFFF, s}},
      {"keep one past the last line",
       3,
       2,
       {P0, P1, P2, 2, 2},
       invalid,
       10,
       {P0, P1, P2, P0, P1, P2, s, s, s}},
      {"literal longer than the line, no pixel word read",
       3,
       2,
       {P0, P1, P2, Minus(4), X, X, X, X},
       invalid,
       8,
       {P0, P1, P2, P0, P1, P2, s, s, s}},
      {"literal one past a middle line",
       2,
       3,
       {P0, P1, 1, Minus(2), X, X, 2},
       invalid,
       8,
       {P0, P1, P0, P1, s, s, s, s}},
      {"keep one past a middle line",
       2,
       3,
       {P0, P1, 3, 2},
       invalid,
       6,
       {P0, P1, P0, P1, s, s, s, s}},
      {"code -32768", 3, 2, {P0, P1, P2, 0x8000}, invalid, 8, {P0, P1, P2, P0, P1, P2, s, s, s}},
      {"zero codes until the data ends",
       3,
       2,
       {P0, P1, P2, 0, 0, 0},
       ended,
       12,
       {P0, P1, P2, P0, P1, P2, s, s, s}},
      {"cut inside line 0", 3, 2, {P0, P1}, ended, 4, {P0, P1, s, s, s, s, s, s, s}},
      {"cut inside a literal",
       3,
       2,
       {P0, P1, P2, Minus(2), X},
       ended,
       10,
       {P0, P1, P2, X, P1, P2, s, s, s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeRun run = Decode(c.width, c.height, c.words);
    EXPECT_EQ(run.Result, c.result);
    EXPECT_EQ(run.BytesRead, c.bytesRead);
    EXPECT_EQ(run.Pixels, c.pixels);
  }
}

// CheckFrame walks runs in place within the reader's block: code words and literal runs that
// cross from one block into the next, at every byte offset, end as the plain walk ends.
TEST(DecodeFrameTest, CheckingWalksRunsAcrossBlocks) {
  constexpr std::int32_t kWidth = 700;
  constexpr std::int32_t kHeight = 200;
  std::vector<int> words(kWidth, P1);
  std::uint32_t seed = 7;
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (std::int32_t y = 1; y < kHeight; ++y) {
    for (std::int32_t covered = 0; covered < kWidth;) {
      const auto length = static_cast<int>(
          1 + next(static_cast<std::uint32_t>(std::min(kWidth - covered, 90))));
      if (next(2) == 0) {
        words.push_back(length);
      } else {
        words.push_back(Minus(length));
        for (int i = 0; i < length; ++i) words.push_back(X);
      }
      covered += length;
    }
  }
  StreamBytes frame;
  for (const int word : words) frame.Words({word});
  ASSERT_GT(frame.Bytes.size(), 2 * StreamReader::kBlockSize);
  const std::size_t whole = frame.Bytes.size();
  for (const std::size_t cut : {whole, whole - 1, whole - 2, whole / 2 + 1}) {
    for (std::size_t lead = 0; lead < 4; ++lead) {
      SCOPED_TRACE(::testing::Message() << "lead " << lead << ", cut " << cut);
      std::vector<std::uint8_t> bytes(lead, 0);
      bytes.insert(bytes.end(), frame.Bytes.begin(),
                   frame.Bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      std::int64_t read[2];
      FrameDecodeResult results[2];
      for (const bool check : {false, true}) {
        MemoryByteSource source(bytes);
        StreamReader reader(source);
        ASSERT_TRUE(reader.Skip(lead));
        ProgressTracker progress(nullptr);
        const FrameGeometry geometry{kWidth, kHeight, 1};
        CodedFrame coded;
        results[check] = check ? CheckFrame(reader, 0, geometry, progress)
                               : ScanFrame(reader, 0, geometry, coded, progress);
        read[check] = reader.BytesRead();
      }
      EXPECT_EQ(results[1], results[0]);
      EXPECT_EQ(results[1], cut == whole ? FrameDecodeResult::Decoded
                                         : FrameDecodeResult::DataEnded);
      EXPECT_EQ(read[1], read[0]);
    }
  }
}

TEST(DecodeFrameTest, ReportsProgressAfterEveryLineButTheFirst) {
  // Two lines: one report per frame, also for a line that fails.
  EXPECT_EQ(Decode(3, 2, {P0, P1, P2, 3}, 0, 1).Positions, std::vector<int>{50});
  EXPECT_EQ(Decode(3, 2, {P0, P1, P2, 2, 2}, 0, 1).Positions, std::vector<int>{50});
  // Four lines, two frames after the first: 12.5 goes down to 12, 37.5 up to 38.
  EXPECT_EQ(Decode(1, 4, {P0, 1, 1, 1}, 0, 2).Positions, (std::vector<int>{12, 25, 38}));
}

TEST(DecodeFrameTest, ProgressPositions) {
  struct Case {
    std::int32_t line, height, frameNo, totalFrames;
    int expected;
  };
  const Case cases[] = {
      {1, 713, 0, 72, 0}, {712, 713, 0, 72, 1}, {712, 713, 72, 72, 101}, {1, 4, 0, 2, 12},
      {2, 4, 0, 2, 25},   {3, 4, 0, 2, 38},     {1, 2, 0, 1, 50},        {1, 2, 1, 1, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.line << "/" << c.height << " of frame " << c.frameNo);
    EXPECT_EQ(LoadProgressPosition(c.line, c.height, c.frameNo, c.totalFrames), c.expected);
  }
}

TEST(DecodeFrameTest, UnchangedPositionsAreNotPassedOn) {
  RecordingProgress recording;
  ProgressTracker progress(&recording);
  for (const int position : {0, 0, 1, 1, 1, 2, 2}) {
    progress.Report(position);
  }
  EXPECT_EQ(recording.Positions, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace tarvomi
