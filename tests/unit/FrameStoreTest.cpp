// The frame store: records, copies between records and bitmaps, back links, release.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "frames/BitmapRecord.h"
#include "frames/Rgb32Conversion.h"

namespace tarvomi {
namespace {

void FillRecord(BitmapRecord& record, std::int32_t width, std::uint16_t seed) {
  std::uint16_t value = seed;
  for (std::uint16_t* line : record.Lines) {
    for (std::int32_t x = 0; x < width; ++x) line[x] = value++;
  }
}

TEST(FrameStoreTest, TwoFrameListWithBackLinks) {
  auto first = CreateBitmapRecord(3, 2);
  first->Next = CreateBitmapRecord(3, 2);
  ASSERT_EQ(first->Lines.size(), 2u);
  EXPECT_EQ(first->Lines[1] - first->Lines[0], 4) << "lines start on 4-byte boundaries";
  EXPECT_EQ(first->BytesPerLine, 8);
  LinkPreviousFrames(first.get());
  EXPECT_EQ(first->Previous, nullptr);
  EXPECT_EQ(first->Next->Previous, first.get());
  EXPECT_EQ(first->Next->Next, nullptr);
  EXPECT_EQ(LastFrameRecord(first.get()), first->Next.get());
  EXPECT_EQ(CountFrameRecords(first.get()), 2);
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
  auto copy = CreateBitmapRecord(kWidth, 3);
  CopyFrameLines(*back, *copy, kWidth, 3);
  for (std::size_t y = 0; y < 3; ++y) {
    EXPECT_EQ(std::memcmp(copy->Lines[y], frame->Lines[y], kWidth * 2), 0);
  }
}

TEST(FrameStoreTest, CopyOfNoLinesChangesNothing) {
  auto source = CreateBitmapRecord(2, 2);
  auto destination = CreateBitmapRecord(2, 2);
  FillRecord(*source, 2, 1);
  FillRecord(*destination, 2, 50);
  CopyFrameLines(*source, *destination, 2, 0);
  CopyFrameLines(*source, *destination, 2, -3);
  EXPECT_EQ(destination->Lines[0][0], 50);
}

TEST(FrameStoreTest, ReleasesAListOfAnyLengthWithoutDeepNesting) {
  // A million records would overflow the stack if each released the next one recursively.
  std::unique_ptr<BitmapRecord> first = CreateBitmapRecord(1, 2);
  BitmapRecord* tail = first.get();
  for (int i = 0; i < 1'000'000; ++i) {
    tail->Next = CreateBitmapRecord(1, 2);
    tail = tail->Next.get();
  }
  FreeFrameList(first);
  EXPECT_EQ(first, nullptr);
  FreeFrameList(first);  // an empty list is no fault
}

}  // namespace
}  // namespace tarvomi

namespace tarvomi {
namespace {

TEST(FrameStoreTest, PooledFramesShareHugePageBlocksAndOutliveThePool) {
  std::unique_ptr<BitmapRecord> small;
  std::unique_ptr<BitmapRecord> other;
  std::unique_ptr<BitmapRecord> huge;
  {
    FramePool pool;
    small = CreateBitmapRecord(641, 480, &pool);  // odd width: padded lines; 616 KB
    other = CreateBitmapRecord(641, 480, &pool);
    huge = CreateBitmapRecord(4000, 3000, &pool);  // 24 MB: more than a block
  }
  // Small frames share one block; a large one has a block of its own, at least its size.
  EXPECT_EQ(small->Block, other->Block);
  EXPECT_NE(huge->Block, small->Block);
  EXPECT_GE(huge->Block->Size(), std::size_t{4000} * 3000 * 2);
  for (const BitmapRecord* record : {small.get(), other.get(), huge.get()}) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record->Block->Data()) % FrameBlock::kAlignment, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record->LineStorage) % 4, 0u);
  }
  // The frames do not overlap, and every line of each can be written after the pool is gone.
  EXPECT_GE(other->LineStorage, small->Lines.back() + 642);
  for (BitmapRecord* record : {small.get(), other.get()}) {
    for (std::uint16_t* line : record->Lines) std::memset(line, 0x5A, 641 * 2);
  }
  EXPECT_EQ(small->Lines[479][640], 0x5A5A);
  // Tiny frames share a plain block of eight.
  FramePool pool;
  const auto tiny = CreateBitmapRecord(8, 8, &pool);
  const auto next = CreateBitmapRecord(8, 8, &pool);
  EXPECT_EQ(tiny->Block, next->Block);
  EXPECT_EQ(tiny->Block->Size(), std::size_t{8} * 8 * 2 * 8);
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
