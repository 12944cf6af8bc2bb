// The picture a window shows: converted again only where the next frame differs.

#include "playback/ShownPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frames/BitmapRecord.h"
#include "frames/Rgb32Conversion.h"

namespace tarvomi {
namespace {

constexpr std::int32_t kWidth = 103;  // no multiple of 4 or 8: the tail pixels are compared alone
constexpr std::int32_t kHeight = 9;

std::vector<std::uint32_t> Converted(const BitmapRecord& frame, PixelOrder order) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    ConvertLineToRgb32(frame.Lines[static_cast<std::size_t>(y)],
                       pixels.data() + static_cast<std::size_t>(y) * kWidth, kWidth, order);
  }
  return pixels;
}

TEST(ShownPictureTest, HoldsEachFrameShownAndSaysWhereThePictureChanged) {
  // Five frames, each its predecessor with a few pixels changed: single pixels far apart and
  // close together, the last pixel of a line, whole lines, and nothing at all (frame 4).
  std::vector<std::unique_ptr<BitmapRecord>> frames;
  frames.push_back(CreateBitmapRecord(kWidth, kHeight));
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      frames[0]->Lines[static_cast<std::size_t>(y)][x] =
          static_cast<std::uint16_t>(x * 31 + y * 977);
    }
  }
  const std::vector<std::vector<std::pair<int, int>>> changes = {
      {{1, 0}, {1, 90}, {5, 40}, {5, 52}},  // two spans on line 1, one joined span on line 5
      {{8, kWidth - 1}, {0, 3}},
      {},
      {},
  };
  for (const auto& change : changes) {
    const BitmapRecord& previous = *frames.back();
    auto next = CreateBitmapRecord(kWidth, kHeight);
    for (std::size_t y = 0; y < kHeight; ++y) {
      std::copy(previous.Lines[y], previous.Lines[y] + kWidth, next->Lines[y]);
    }
    for (const auto& [y, x] : change) next->Lines[static_cast<std::size_t>(y)][x] ^= 0x5555;
    frames.push_back(std::move(next));
  }
  // Frame 3 changes a whole line; frame 4 keeps it: nothing differs between them.
  for (std::int32_t x = 0; x < kWidth; ++x) frames[3]->Lines[4][x] ^= 0x1234;
  for (std::int32_t x = 0; x < kWidth; ++x) frames[4]->Lines[4][x] ^= 0x1234;

  for (const PixelOrder order : {PixelOrder::Argb32, PixelOrder::Rgba}) {
    ShownPicture picture(order, ShownPicture::Changes::Tracked);
    picture.Prepare(kWidth, kHeight);
    std::vector<std::uint32_t> before(static_cast<std::size_t>(kWidth) * kHeight, 0);
    // Forwards, the same frame, backwards, jumps, and the same neighbours again.
    for (const int f : {0, 1, 2, 2, 3, 4, 3, 2, 1, 0, 3, 0, 1, 2, 1, 4, 3}) {
      SCOPED_TRACE(testing::Message() << "frame " << f << ", order " << static_cast<int>(order));
      const BitmapRecord& frame = *frames[static_cast<std::size_t>(f)];
      const Rect changed = picture.Show(frame, f);
      EXPECT_TRUE(picture.Holds(f));
      const std::vector<std::uint32_t> expected = Converted(frame, order);
      ASSERT_EQ(std::vector<std::uint32_t>(picture.Pixels(), picture.Pixels() + expected.size()),
                expected);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto x = static_cast<std::int32_t>(i % kWidth);
        const auto y = static_cast<std::int32_t>(i / kWidth);
        if (before[i] != expected[i]) {
          EXPECT_TRUE(x >= changed.Left && x < changed.Right && y >= changed.Top &&
                      y < changed.Bottom)
              << "pixel " << x << ", " << y << " changed outside the rectangle";
        }
      }
      before = expected;
    }
    // The frame held: nothing changes. After Forget the next frame is converted whole.
    EXPECT_EQ(picture.Show(*frames[3], 3), Rect{});
    picture.Forget();
    EXPECT_FALSE(picture.Holds(3));
    EXPECT_EQ(picture.Show(*frames[3], 3), (Rect{0, 0, kWidth, kHeight}));
  }
}

TEST(ShownPictureTest, CanvasOrderHoldsRedGreenBlueAlphaBytes) {
  auto frame = CreateBitmapRecord(kWidth, 2);
  for (std::uint16_t* line : frame->Lines) std::fill(line, line + kWidth, std::uint16_t{0x7c1f});
  ShownPicture picture(PixelOrder::Rgba);
  picture.Prepare(kWidth, 2);
  picture.Show(*frame, 0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.Pixels());
  for (const std::size_t pixel : {std::size_t{0}, std::size_t{kWidth + 101}}) {
    EXPECT_EQ(bytes[pixel * 4 + 0], 0xff) << "red";
    EXPECT_EQ(bytes[pixel * 4 + 1], 0x00) << "green";
    EXPECT_EQ(bytes[pixel * 4 + 2], 0xff) << "blue";
    EXPECT_EQ(bytes[pixel * 4 + 3], 0xff) << "alpha";
  }
}

}  // namespace
}  // namespace tarvomi
