// The packed stream a page carries: every stream comes back byte for byte whichever way its
// frames are packed, a reader may seek anywhere, and damaged or hostile data ends or refuses
// the stream without reading or allocating past what it holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "container/LocatePayload.h"
#include "container/Page.h"
#include "container/PackedStream.h"
#include "container/StreamPacker.h"
#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

// The stream packed as a page's writer packs it, handed over in pieces of `piece` bytes.
std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& stream, std::size_t piece = 7) {
  const std::size_t header = StreamHeaderLength(stream);
  const std::span<const std::uint8_t> head = std::span(stream).first(header);
  std::vector<std::uint8_t> packed = StreamPacker::Prefix(head);
  {
    StreamPacker packer([&packed](auto bytes) { packed.insert(packed.end(), bytes.begin(), bytes.end()); },
                        head);
    for (std::size_t at = header; at < stream.size(); at += piece) {
      packer.Append(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
    }
    packer.Finish();
  }
  return packed;
}

// The kind of the packed stream's second chunk, the first after the header's.
PackedChunk FramesChunkKind(const std::vector<std::uint8_t>& packed, std::size_t header) {
  std::size_t at = kPackedMagic.size() + 1 + 1;
  while (packed[at] & 0x80) ++at;  // the header chunk's raw length
  ++at;
  while (packed[at] & 0x80) ++at;  // ... and its payload's
  ++at;
  return static_cast<PackedChunk>(packed[at + header]);
}

std::vector<std::vector<std::uint16_t>> Pictures(std::int32_t frames, std::size_t pixels,
                                                 int colours, std::uint16_t flag = 0) {
  std::mt19937 random(7);
  std::vector<std::vector<std::uint16_t>> pictures;
  for (std::int32_t frame = 0; frame < frames; ++frame) {
    std::vector<std::uint16_t> picture(pixels);
    for (std::uint16_t& pixel : picture) {
      pixel = static_cast<std::uint16_t>((random() % static_cast<unsigned>(colours)) * 0x0421 |
                                         flag);
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

struct PackCase {
  const char* Name;
  std::vector<std::uint8_t> Stream;
  PackedChunk FramesKind;
};

std::vector<PackCase> PackCases() {
  const StreamSettings settings = testing::Settings(37, 11, 5);
  std::vector<PackCase> cases;
  cases.push_back({"two colours", testing::EncodeStream(settings, Pictures(6, 37 * 11, 2)),
                   PackedChunk::Palette});
  cases.push_back({"sixteen colours, bit 15 set",
                   testing::EncodeStream(settings, Pictures(6, 37 * 11, 16, 0x8000)),
                   PackedChunk::Palette});
  cases.push_back({"many colours", testing::EncodeStream(settings, Pictures(6, 37 * 11, 32)),
                   PackedChunk::Lzma});
  // Codes no writer makes (a zero code before each line's runs) give the same pictures; only
  // the stream's own bytes give it back.
  std::vector<std::uint8_t> zeroCodes = testing::EncodeStream(
      testing::Settings(2, 2, 0), {std::vector<std::uint16_t>{1, 1, 1, 1}});
  const std::size_t header = StreamHeaderLength(zeroCodes);
  const std::vector<std::uint8_t> frame = {0, 1, 0, 1, 0, 0, 0, 2};  // line 0, then 0 and keep 2
  std::copy(frame.begin(), frame.end() - 2, zeroCodes.begin() + static_cast<std::ptrdiff_t>(header));
  zeroCodes.insert(zeroCodes.begin() + static_cast<std::ptrdiff_t>(header + 6), {0, 2});
  cases.push_back({"codes no writer makes", zeroCodes, PackedChunk::Stored});  // too short to pack
  // A frame whose run reaches past its line: it and all after it are packed as they are.
  std::vector<std::uint8_t> damaged = cases[0].Stream;
  damaged[StreamHeaderLength(damaged) + 2 * 37 + 1] = 0x7F;
  cases.push_back({"damaged frame", damaged, PackedChunk::Lzma});
  return cases;
}

TEST(PackedStreamTest, EveryStreamComesBackByteForByte) {
  for (const PackCase& test : PackCases()) {
    SCOPED_TRACE(test.Name);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      const std::vector<std::uint8_t> packed = Pack(test.Stream, piece);
      EXPECT_EQ(FramesChunkKind(packed, StreamHeaderLength(test.Stream)), test.FramesKind);
      const Result<std::vector<std::uint8_t>> back = UnpackStream(packed, 1 << 30);
      ASSERT_TRUE(back) << back.Message();
      EXPECT_EQ(*back, test.Stream);
    }
  }
}

TEST(PackedStreamTest, ReadsFromAnyPlaceInAnyOrder) {
  const std::vector<std::uint8_t> stream =
      testing::EncodeStream(testing::Settings(37, 11, 5), Pictures(6, 37 * 11, 2));
  Result<std::unique_ptr<PackedStreamSource>> opened =
      PackedStreamSource::Open(Pack(stream), 1 << 30);
  ASSERT_TRUE(opened) << opened.Message();
  PackedStreamSource& source = **opened;
  ASSERT_EQ(source.Size(), static_cast<std::int64_t>(stream.size()));
  // Forward within a chunk, back into an earlier one, across chunks, and the end.
  for (const std::size_t at : {std::size_t{500}, std::size_t{900}, std::size_t{3},
                               std::size_t{150}, stream.size() - 10, std::size_t{0}}) {
    SCOPED_TRACE(at);
    source.Seek(static_cast<std::int64_t>(at));
    std::vector<std::uint8_t> read(std::min<std::size_t>(333, stream.size() - at));
    ASSERT_EQ(source.Read(read), read.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), stream.begin() + static_cast<std::ptrdiff_t>(at)));
  }
  source.Seek(source.Size());
  std::array<std::uint8_t, 4> none{};
  EXPECT_EQ(source.Read(none), 0u);
  EXPECT_FALSE(source.Damaged());
}

TEST(PackedStreamTest, DamagedOrHostileDataEndsOrRefusesTheStream) {
  const std::vector<std::uint8_t> stream =
      testing::EncodeStream(testing::Settings(37, 11, 5), Pictures(6, 37 * 11, 32));
  const std::vector<std::uint8_t> packed = Pack(stream);
  // Compressed data changed in its middle: the stream ends where the damage is found.
  std::vector<std::uint8_t> changed = packed;
  changed[packed.size() / 2] ^= 0x55;
  Result<std::unique_ptr<PackedStreamSource>> source =
      PackedStreamSource::Open(changed, 1 << 30);
  ASSERT_TRUE(source) << source.Message();
  std::vector<std::uint8_t> read(stream.size());
  const std::size_t count = (*source)->Read(read);
  EXPECT_TRUE(count < read.size() || read != stream);
  if (count < read.size()) {
    EXPECT_TRUE((*source)->Damaged());
  }
  // Cut short, longer than the memory allows, an unknown chunk, a palette chunk claiming the
  // largest frames: refused at once, or ended without a crash or a huge allocation.
  const std::vector<std::uint8_t> cut(packed.begin(), packed.end() - 3);
  EXPECT_FALSE(PackedStreamSource::Open(cut, 1 << 30));
  // ... unless the whole chunks before the cut are wanted, as a page's script hands them over.
  for (const std::size_t kept : {packed.size() - 1, packed.size() - 3, std::size_t{5}}) {
    const std::vector<std::uint8_t> front(packed.begin(),
                                          packed.begin() + static_cast<std::ptrdiff_t>(kept));
    const Result<std::unique_ptr<PackedStreamSource>> whole = PackedStreamSource::Open(
        front, 1 << 30, PackedStreamSource::WhenCut::KeepWholeChunks);
    ASSERT_TRUE(whole) << whole.Message();
    EXPECT_TRUE((*whole)->CutShort());
    std::vector<std::uint8_t> start(static_cast<std::size_t>((*whole)->Size()));
    ASSERT_EQ((*whole)->Read(start), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), stream.begin()));
    EXPECT_LE(start.size(), stream.size());
  }
  const Result<std::unique_ptr<PackedStreamSource>> tooLong =
      PackedStreamSource::Open(packed, static_cast<std::int64_t>(stream.size()) - 1);
  ASSERT_FALSE(tooLong);
  EXPECT_NE(tooLong.Message().find("more memory"), std::string::npos) << tooLong.Message();
  std::vector<std::uint8_t> unknown(kPackedMagic.begin(), kPackedMagic.end());
  unknown.insert(unknown.end(), {kPackedVersion, 9, 1, 1, 0, 0xFF});
  EXPECT_FALSE(PackedStreamSource::Open(unknown, 1 << 30));
  std::vector<std::uint8_t> huge(kPackedMagic.begin(), kPackedMagic.end());
  huge.insert(huge.end(), {kPackedVersion, 2, 0x80, 0x80, 0x80, 0x01, 14, 1, 1, 0, 0,
                           0xFF, 0xFF, 0x01, 0x80, 0x80, 0x02, 1, 20, 0, 0, 0xFF});
  Result<std::unique_ptr<PackedStreamSource>> hostile = PackedStreamSource::Open(huge, 1 << 30);
  ASSERT_TRUE(hostile) << hostile.Message();
  std::vector<std::uint8_t> some(64);
  EXPECT_EQ((*hostile)->Read(some), 0u);
  EXPECT_TRUE((*hostile)->Damaged());
  EXPECT_FALSE(UnpackStream(changed, 1 << 30) && *UnpackStream(changed, 1 << 30) == stream);
  // A few bytes that unpack to far more than the header's frames can be (zero codes without
  // end) are refused before they are unpacked.
  std::vector<std::uint8_t> zeros = testing::EncodeStream(
      testing::Settings(3, 2, 0), {std::vector<std::uint16_t>(6, 1)});
  zeros.resize(StreamHeaderLength(zeros));
  zeros.resize(zeros.size() + (std::size_t{4} << 20), 0);
  const std::vector<std::uint8_t> small = Pack(zeros, std::size_t{1} << 20);
  EXPECT_LT(small.size(), std::size_t{64} << 10);
  MemoryByteSource smallSource(small);
  const Result<std::unique_ptr<ByteSource>> endless = OpenPackedStream(smallSource);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.Message(), "the page's animation is longer than its header's frames can be");
}

// A page's packed bytes, shared with the player, keep its frames' codes: the store copies none,
// and every frame decodes to its picture in any order, across the groups both ways.
TEST(PackedStreamTest, ASharedPackedStreamKeepsTheFramesCodes) {
  constexpr std::int32_t kWidth = 640;
  constexpr std::int32_t kHeight = 480;
  std::vector<std::vector<std::uint16_t>> pictures;
  for (int frame = 0; frame < 12; ++frame) {  // about 600 KB of codes each: two groups
    std::vector<std::uint16_t> picture(kWidth * kHeight);
    for (std::size_t i = 0; i < picture.size(); ++i) {
      picture[i] = static_cast<std::uint16_t>((i % kWidth + i / kWidth * 3 + frame * 7) & 0x7FFF);
    }
    pictures.push_back(std::move(picture));
  }
  const std::vector<std::uint8_t> stream =
      testing::EncodeStream(testing::Settings(kWidth, kHeight, 11), pictures);
  ASSERT_GT(stream.size(), std::size_t{6} << 20);
  SharedByteSource source(
      std::make_shared<const std::vector<std::uint8_t>>(Pack(stream, std::size_t{1} << 20)));
  const AnimationFile file = LoadAnimationFile(source, nullptr);
  ASSERT_EQ(file.Frames.Count(), 12);
  EXPECT_EQ(file.Frames.ReservedBytes(), 0);
  const auto picture = CreateBitmapRecord(kWidth, kHeight);
  for (const std::int32_t index : {11, 0, 6, 5, 7, 1, 10, 10}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(file.Frames.Decode(index, *picture));
    for (std::int32_t y = 0; y < kHeight; y += 97) {
      ASSERT_TRUE(std::equal(picture->Lines[static_cast<std::size_t>(y)],
                             picture->Lines[static_cast<std::size_t>(y)] + kWidth,
                             pictures[static_cast<std::size_t>(index)].begin() + y * kWidth));
    }
  }
}

// A page holds the packed bytes as windows-1252 text: no byte that would end or change the
// script element's text (NUL, CR, '<') appears between its tags.
TEST(PackedStreamTest, APageHoldsThePackedBytesAsScriptText) {
  const std::string player = "<!DOCTYPE html><html><body></body></html>";
  const std::vector<std::uint8_t> stream =
      testing::EncodeStream(testing::Settings(64, 64, 3), Pictures(4, 64 * 64, 32));
  MemoryByteSource source(stream);
  std::vector<std::uint8_t> page;
  ASSERT_TRUE(WritePage(std::span(reinterpret_cast<const std::uint8_t*>(player.data()),
                                  player.size()),
                        source, [&page](auto bytes) { page.insert(page.end(), bytes.begin(), bytes.end()); }));
  const std::string text(page.begin(), page.end());
  const std::size_t open = text.find("\">", text.find("data-head=")) + 2;
  const std::size_t close = text.find("</script>", open);
  ASSERT_NE(close, std::string::npos);
  const std::string_view body = std::string_view(text).substr(open, close - open);
  EXPECT_EQ(body.find_first_of(std::string_view("\0\r<", 3)), std::string_view::npos);
  EXPECT_GT(std::count_if(body.begin(), body.end(), [](char c) { return c & 0x80; }), 0);
  MemoryByteSource pageSource(page);
  const Result<std::vector<std::uint8_t>> back = StreamOfPage(pageSource);
  ASSERT_TRUE(back) << back.Message();
  EXPECT_EQ(*back, stream);
}

}  // namespace
}  // namespace tarvomi
