// The frame store: frames kept as codes and decoded into pictures; copies between pictures and
// bitmaps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "frames/BitmapRecord.h"
#include "frames/Rgb32Conversion.h"
#include "stream/FrameStore.h"
#include "stream/StreamWriter.h"

namespace tarvomi {
namespace {

void FillRecord(BitmapRecord& record, std::int32_t width, std::uint16_t seed) {
  std::uint16_t value = seed;
  for (std::uint16_t* line : record.Lines) {
    for (std::int32_t x = 0; x < width; ++x) line[x] = value++;
  }
}

TEST(FrameStoreTest, PicturesHaveAlignedLines) {
  const auto picture = CreateBitmapRecord(3, 2);
  ASSERT_EQ(picture->Lines.size(), 2u);
  EXPECT_EQ(picture->Lines[1] - picture->Lines[0], 4) << "lines start on 4-byte boundaries";
  EXPECT_EQ(picture->BytesPerLine, 8);
  // A picture of a huge page or more lies in a block aligned for one.
  const auto large = CreateBitmapRecord(2000, 1000);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large->LineStorage) % FrameBlock::kAlignment, 0u);
}

TEST(FrameStoreTest, CopiesMoveTheFrameWidthNotTheBitmapPadding) {
  constexpr std::int32_t kWidth = 1393;
  auto frame = CreateBitmapRecord(kWidth, 3);
  FillRecord(*frame, kWidth, 100);
  Bitmap15 bitmap(kWidth, 3);
  ASSERT_EQ(bitmap.BytesPerLine(), 2788);
  bitmap.Fill(0x7777);
  FrameToBitmap(*frame, bitmap);
  for (std::int32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(std::memcmp(bitmap.Line(y), frame->Lines[static_cast<std::size_t>(y)], kWidth * 2),
              0);
    EXPECT_EQ(bitmap.Line(y)[kWidth], 0x7777) << "the padding pixel is not written";
  }
  auto back = CreateBitmapRecord(kWidth, 3);
  BitmapToFrame(bitmap, *back);
  for (std::size_t y = 0; y < 3; ++y) {
    EXPECT_EQ(std::memcmp(back->Lines[y], frame->Lines[y], kWidth * 2), 0);
  }
}

// The codes of one frame as a stream holds them.
std::vector<std::uint8_t> CodesOf(const std::vector<std::uint16_t>& pixels, std::int32_t width,
                                  std::int32_t height) {
  std::vector<std::uint8_t> codes;
  AppendFrame(FrameView{pixels.data(), width, height, width}, codes);
  return codes;
}

TEST(FrameStoreTest, KeepsCodesAndDecodesAnyFrameInAnyOrder) {
  // Odd widths and frames whose codes fill more than one block.
  for (const auto& [width, height, frames] :
       {std::tuple{1, 2, 3}, std::tuple{1393, 40, 4}, std::tuple{3001, 1200, 3}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    FrameStore store(width, height);
    std::vector<std::vector<std::uint16_t>> pixels;
    for (int f = 0; f < frames; ++f) {
      std::vector<std::uint16_t> frame(static_cast<std::size_t>(width) * height);
      for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint16_t>((i * 7919 + static_cast<std::size_t>(f) * 31) &
                                              (f % 2 == 0 ? 0x7fff : 0x7c00));
      }
      store.Append(CodesOf(frame, width, height));
      pixels.push_back(std::move(frame));
    }
    ASSERT_EQ(store.Count(), frames);
    EXPECT_GE(store.ReservedBytes(), store.CodedBytes());
    const auto picture = CreateBitmapRecord(width, height);
    for (int f = frames - 1; f >= 0; --f) {
      ASSERT_TRUE(store.Decode(f, *picture));
      for (std::int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(std::memcmp(picture->Lines[static_cast<std::size_t>(y)],
                              pixels[static_cast<std::size_t>(f)].data() +
                                  static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                              static_cast<std::size_t>(width) * 2),
                  0)
            << "frame " << f << ", line " << y;
      }
    }
  }
}

TEST(FrameStoreTest, ManySmallFramesShareBlocks) {
  // A million frames of a few bytes each take a few blocks, not a million allocations.
  const std::vector<std::uint16_t> frame{1, 2};
  const std::vector<std::uint8_t> codes = CodesOf(frame, 1, 2);
  FrameStore store(1, 2);
  for (int i = 0; i < 1'000'000; ++i) store.Append(codes);
  EXPECT_EQ(store.CodedBytes(), std::int64_t{1'000'000} * static_cast<std::int64_t>(codes.size()));
  EXPECT_LT(store.ReservedBytes(), store.CodedBytes() + (std::int64_t{16} << 20) * 2);
  const auto picture = CreateBitmapRecord(1, 2);
  ASSERT_TRUE(store.Decode(999'999, *picture));
  EXPECT_EQ(picture->Lines[1][0], 2);
}

}  // namespace
}  // namespace tarvomi

namespace tarvomi {
namespace {

TEST(FrameStoreTest, ConvertsFifteenBitPixelsToThirtyTwoBits) {
  // Each 5-bit channel widens by repeating its top three bits; the unused top bit is ignored.
  const std::pair<std::uint16_t, std::uint32_t> cases[] = {
      {0x0000, 0xff000000}, {0x7fff, 0xffffffff}, {0x8000, 0xff000000},
      {0x7c00, 0xffff0000}, {0x0421, 0xff080808}, {0x4210, 0xff848484},
  };
  auto frame = CreateBitmapRecord(3, 2);
  std::vector<std::uint32_t> out(4 * 2);  // a stride wider than the frame
  for (const auto& [pixel, expected] : cases) {
    SCOPED_TRACE(pixel);
    for (std::uint16_t* line : frame->Lines) std::fill(line, line + 3, pixel);
    ConvertFrameToRgb32(*frame, 3, 2, out.data(), 4 * sizeof(std::uint32_t));
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(out[6], expected);  // line 1, pixel 2
  }
}

TEST(FrameStoreTest, ConvertsEveryWordInEveryPositionOfALine) {
  // Lines are converted in groups of 16 and 8 pixels with a tail of single ones: 256 lines of
  // 275 pixels hold every 16-bit word at every position of a group and of the tail.
  constexpr std::int32_t kWidth = 275;
  constexpr std::int32_t kHeight = 256;
  auto frame = CreateBitmapRecord(kWidth, kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      frame->Lines[static_cast<std::size_t>(y)][x] = static_cast<std::uint16_t>(y * 256 + x);
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
  ConvertFrameToRgb32(*frame, kWidth, kHeight, out.data(), kWidth * sizeof(std::uint32_t));
  const auto widen = [](std::uint32_t channel) { return channel << 3 | channel >> 2; };
  int wrong = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t word = frame->Lines[i / kWidth][i % kWidth];
    const std::uint32_t expected =
        0xff000000u | widen(word >> 10 & 31) << 16 | widen(word >> 5 & 31) << 8 | widen(word & 31);
    if (out[i] != expected && ++wrong <= 5) {
      ADD_FAILURE() << "pixel " << i % kWidth << " of line " << i / kWidth << ": " << std::hex
                    << out[i] << " for word " << word << ", expected " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FrameStoreTest, SharedConversionMatchesConvertingAlone) {
  // Frames this large are converted in bands shared with helper threads; calls follow each
  // other without a pause, so a helper still busy with one call meets the next.
  constexpr std::int32_t kWidth = 700;
  constexpr std::int32_t kHeight = 450;
  std::unique_ptr<BitmapRecord> frames[2] = {CreateBitmapRecord(kWidth, kHeight),
                                             CreateBitmapRecord(kWidth, kHeight)};
  std::vector<std::uint32_t> expected[2];
  for (int f = 0; f < 2; ++f) {
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        frames[f]->Lines[static_cast<std::size_t>(y)][x] =
            static_cast<std::uint16_t>(x * 7 + y * 131 + f * 4099);
      }
    }
    expected[f].resize(static_cast<std::size_t>(kWidth) * kHeight);
    ConvertFrameToRgb32(*frames[f], kWidth, kHeight, expected[f].data(), kWidth * 4);
  }
  SharedBands helpers;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
  for (int round = 0; round < 40; ++round) {
    std::fill(out.begin(), out.end(), 0u);
    ConvertFrameToRgb32(*frames[round % 2], kWidth, kHeight, out.data(), kWidth * 4, helpers);
    ASSERT_EQ(out, expected[round % 2]) << "round " << round;
  }
}

}  // namespace
}  // namespace tarvomi
