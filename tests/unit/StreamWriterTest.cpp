// The writer: the run codes it chooses, and round trips through the loader.

#include <gtest/gtest.h>

#include <random>

#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

using testing::EncodeStream;
using testing::LoadStream;
using testing::Settings;

// The words of the second line of a two-line frame, coded against the first.
std::vector<int> CodedLine(const std::vector<std::uint16_t>& above,
                           const std::vector<std::uint16_t>& line) {
  std::vector<std::uint16_t> pixels = above;
  pixels.insert(pixels.end(), line.begin(), line.end());
  const auto width = static_cast<std::int32_t>(above.size());
  std::vector<std::uint8_t> bytes;
  AppendFrame(FrameView{pixels.data(), width, 2, width}, bytes);
  std::vector<int> words;
  for (std::size_t i = 2 * above.size(); i < bytes.size(); i += 2) {
    words.push_back(static_cast<std::int16_t>(bytes[i] << 8 | bytes[i + 1]));
  }
  return words;
}

TEST(StreamWriterTest, ChoosesTheFewestWords) {
  constexpr std::uint16_t A = 1, X = 2, Y = 3;
  struct Case {
    const char* name;
    std::vector<std::uint16_t> above, line;
    std::vector<int> words;  // codes as signed values, pixel words as they are
  };
  const Case cases[] = {
      {"equal line: one keep run", {A, A, A}, {A, A, A}, {3}},
      {"new line: one literal run", {A, A, A}, {X, Y, X}, {-3, X, Y, X}},
      {"keep, literal, keep", {A, A, A, A, A}, {A, X, Y, A, A}, {1, -2, X, Y, 2}},
      {"one equal pixel joins two literals", {A, A, A, A, A}, {X, A, Y, A, A}, {-3, X, A, Y, 2}},
      {"two equal pixels between literals stay a keep run",
       {A, A, A, A},
       {X, A, A, Y},
       {-1, X, 2, -1, Y}},
      {"equal pixel at the end stays a keep run", {A, A}, {X, A}, {-1, X, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodedLine(c.above, c.line), c.words);
  }
}

TEST(StreamWriterTest, FindsRunEndsAnywhereInALongLine) {
  // Lines are compared 16 pixels at a time: runs that end at every position of such a group
  // must end where they do on their own.
  constexpr std::uint16_t A = 1, X = 2, Y = 3;
  const std::vector<std::uint16_t> above(80, A);
  for (int start = 0; start < 40; ++start) {
    SCOPED_TRACE(start);
    std::vector<std::uint16_t> line = above;
    line[static_cast<std::size_t>(start)] = X;  // X, A, Y: one literal run of three
    line[static_cast<std::size_t>(start) + 2] = Y;
    for (int i = start + 5; i < start + 25; ++i) line[static_cast<std::size_t>(i)] = X;
    std::vector<int> words;
    if (start > 0) words.push_back(start);
    for (int w : {-3, int{X}, int{A}, int{Y}, 2, -20}) words.push_back(w);
    words.insert(words.end(), 20, X);
    words.push_back(80 - (start + 25));
    EXPECT_EQ(CodedLine(above, line), words);
  }
}

TEST(StreamWriterTest, TheWidestLineTakesOneRun) {
  // 32767 pixels, the widest line: one run of each kind covers it whole.
  const std::vector<std::uint16_t> above(32767, 1);
  EXPECT_EQ(CodedLine(above, above), std::vector<int>{32767});
  EXPECT_EQ(CodedLine(above, std::vector<std::uint16_t>(32767, 2)).front(), -32767);
}

// Frames that mix the cases a real animation has: lines equal to the one above, lines that
// change in short and long stretches, lone changed and unchanged pixels, and bit 15.
std::vector<std::vector<std::uint16_t>> MixedFrames(std::int32_t width, std::int32_t height,
                                                    int count) {
  std::mt19937 random(width * 31 + height);
  std::vector<std::vector<std::uint16_t>> frames;
  for (int f = 0; f < count; ++f) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
      const int kind = static_cast<int>(random() % 4);
      for (std::int32_t x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x);
        const std::uint16_t noise = static_cast<std::uint16_t>(random() & 0xFFFF);
        if (y == 0 || kind == 0) {
          pixels[i] = noise;
        } else if (kind == 1) {
          pixels[i] = pixels[i - static_cast<std::size_t>(width)];
        } else {
          const bool change = kind == 2 ? random() % 3 == 0 : (x / 7) % 2 == 0;
          pixels[i] = change ? noise : pixels[i - static_cast<std::size_t>(width)];
        }
      }
    }
    frames.push_back(std::move(pixels));
  }
  return frames;
}

TEST(StreamWriterTest, RoundTripsAtOddSizes) {
  struct Size {
    std::int32_t width, height;
  };
  for (const Size size : {Size{1, 2}, Size{3, 2}, Size{2, 3}, Size{1393, 713}}) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    const auto frames = MixedFrames(size.width, size.height, 3);
    const auto loaded = LoadStream(EncodeStream(Settings(size.width, size.height, 2), frames));
    ASSERT_TRUE(loaded.Accepted());
    ASSERT_EQ(loaded.LastFrameIndex(), 2);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(loaded.Pixels(static_cast<std::int32_t>(i)), frames[i]) << "frame " << i;
    }
  }
}

TEST(StreamWriterTest, CodingInBandsGivesTheSameBytes) {
  // A large frame's lines are coded in bands on several threads, one after the other here so
  // that the helpers meet calls still in progress.
  const auto frames = MixedFrames(1393, 713, 3);
  BandCoder coder;  // its band buffers kept from one frame to the next
  for (const auto& frame : frames) {
    const FrameView view{frame.data(), 1393, 713, 1393};
    std::vector<std::uint8_t> alone{7};  // appended behind what is there
    std::vector<std::uint8_t> shared{7};
    AppendFrame(view, alone);
    AppendFrame(view, shared, coder);
    EXPECT_EQ(shared, alone);
  }
}

TEST(StreamWriterTest, WritesThePaddedLinesOfAStride) {
  // Lines 4 pixels apart of which 3 belong to the frame.
  const std::vector<std::uint16_t> padded{1, 2, 3, 0xEEEE, 4, 5, 6, 0xEEEE};
  std::vector<std::uint8_t> viaStride;
  AppendFrame(FrameView{padded.data(), 3, 2, 4}, viaStride);
  const std::vector<std::uint16_t> tight{1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> viaTight;
  AppendFrame(FrameView{tight.data(), 3, 2, 3}, viaTight);
  EXPECT_EQ(viaStride, viaTight);
}

}  // namespace
}  // namespace tarvomi
