// The header block: where every field lies, and which streams are accepted.

#include <gtest/gtest.h>

#include <cstring>

#include "stream/AnimationStreamFormat.h"
#include "stream/Windows1252.h"
#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

using testing::LoadStream;
using testing::Settings;
using testing::StreamBytes;

// The header of a 1393 x 713, 73-frame cycling animation, written out by hand.
std::vector<std::uint8_t> ExampleHeaderBytes() {
  std::vector<std::uint8_t> bytes(161, 0);
  bytes[0] = 0x50;
  // The signature as it lies on disk, each pair of characters swapped; spelled by its bytes so
  // that no program of ours holds the payload marker.
  const std::uint8_t onDisk[] = {'O', 'K', 'V', 'R', 'L', 'E', '-', 'D', 'N', 'A', 'M', 'I',
                                 'T', 'A', 'O', 'I', '-', 'N', 'I', 'F', 'E', 'L', '0', '-'};
  std::copy(std::begin(onDisk), std::end(onDisk), bytes.begin() + 1);
  const std::uint8_t fields[] = {0x1B, 0x5E, 0x05, 0x71, 0x00, 0x00, 0x02,
                                 0xC9, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00};
  std::copy(std::begin(fields), std::end(fields), bytes.begin() + 25);
  bytes[48] = 0x01;
  return bytes;
}

TEST(AnimationHeaderTest, FieldsReadFromTheirPlacesInTheBlock) {
  const std::vector<std::uint8_t> bytes = ExampleHeaderBytes();
  ASSERT_EQ(bytes.size(), 161u);
  AnimationHeaderBlock block{};
  for (int i = 0; i < kHeaderWords; ++i) {
    SetHeaderWord(block, i, static_cast<std::uint16_t>(bytes[1 + 2 * i] << 8 | bytes[2 + 2 * i]));
  }
  EXPECT_EQ(std::string_view(block.Signature, 24), "KORVELD-ANIMATION-FILE-0");
  EXPECT_EQ(block.FormatVersion, 7006);
  EXPECT_EQ(block.FrameWidth, 1393);
  EXPECT_EQ(block.FrameHeight, 713);
  EXPECT_EQ(block.FrameCount, 72);
  EXPECT_EQ(block.CycleMode, 1);
}

TEST(AnimationHeaderTest, WriterProducesTheSameHeaderBytes) {
  StreamSettings settings = Settings(1393, 713, 72);
  settings.SourcePath.clear();
  std::vector<std::uint8_t> written;
  AppendStreamHeader(settings, written);
  std::vector<std::uint8_t> expected = ExampleHeaderBytes();
  expected.resize(163, 0);  // SourcePathLength 0
  EXPECT_EQ(written, expected);
}

TEST(AnimationHeaderTest, FrameDurationLiesInWords24And25) {
  struct Case {
    const char* name;
    std::uint8_t bytes[4];  // stream offsets 49 to 52
    std::uint32_t duration;
  };
  const Case cases[] = {
      {"none, as every writer leaves the reserved words", {0, 0, 0, 0}, 0},
      {"40 ms", {0x9C, 0x40, 0x00, 0x00}, 40'000},
      {"a minute", {0x87, 0x00, 0x03, 0x93}, 60'000'000},
      {"over a minute counts as none", {0x87, 0x01, 0x03, 0x93}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = ExampleHeaderBytes();
    std::copy(std::begin(c.bytes), std::end(c.bytes), bytes.begin() + 49);
    AnimationHeaderBlock block{};
    for (int i = 0; i < kHeaderWords; ++i) {
      SetHeaderWord(block, i, static_cast<std::uint16_t>(bytes[1 + 2 * i] << 8 | bytes[2 + 2 * i]));
    }
    EXPECT_EQ(FrameDuration(block), c.duration);
    EXPECT_EQ(block.CycleMode, 1);  // the word before stays as it was
    if (c.duration == 0) continue;
    StreamSettings settings = Settings(1393, 713, 72);
    settings.SourcePath.clear();
    settings.FrameDuration = c.duration;
    std::vector<std::uint8_t> written;
    AppendStreamHeader(settings, written);
    written.resize(161);
    EXPECT_EQ(written, bytes);
  }
}

TEST(AnimationHeaderTest, ThirtyTwoBitFieldsStoreTheLowWordFirst) {
  AnimationHeaderBlock block{};
  SetHeaderWord(block, 13, 0x0001);
  SetHeaderWord(block, 14, 0x0000);
  SetHeaderWord(block, 15, 0x0000);
  SetHeaderWord(block, 16, 0x0001);
  EXPECT_EQ(block.FrameWidth, 1);
  EXPECT_EQ(block.FrameHeight, 65536);
}

TEST(AnimationHeaderTest, MarkerIsTheSignatureWithItsPairsSwapped) {
  const std::array<char, 14> marker = PayloadMarker();
  const std::array<char, 14> expected = {'O', 'K', 'V', 'R', 'L', 'E', '-',
                                         'D', 'N', 'A', 'M', 'I', 'T', 'A'};
  EXPECT_EQ(marker, expected);
}

// Every way a header is judged, through the loader: a stream of one 2 x 2 frame with one field
// changed.
TEST(AnimationHeaderTest, AcceptanceAndLimits) {
  struct Case {
    const char* name;
    int word;             // header word to replace, -1 for none
    std::uint16_t value;  // its new value
    LoadStatus expected;
  };
  const Case cases[] = {
      {"valid", -1, 0, LoadStatus::Loaded},
      {"signature letter in lower case", 0, 0x4F6B /* "kO" */, LoadStatus::WrongSignature},
      {"version 7004", 12, 7004, LoadStatus::FormatVersionTooOld},
      {"version 7005", 12, 7005, LoadStatus::Loaded},
      {"version 65535", 12, 65535, LoadStatus::Loaded},
      {"width 0", 13, 0, LoadStatus::FrameSizeOutOfRange},
      {"width 32768", 13, 32768, LoadStatus::FrameSizeOutOfRange},
      {"width negative", 14, 0xFFFF, LoadStatus::FrameSizeOutOfRange},
      {"height 1", 15, 1, LoadStatus::FrameSizeOutOfRange},
      {"height 65538", 16, 1, LoadStatus::FrameSizeOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBytes stream;
    stream.Header(Settings(2, 2, 0)).Words({0x1111, 0x2222, 2});
    if (c.word >= 0) {
      stream.Bytes[static_cast<std::size_t>(1 + 2 * c.word)] =
          static_cast<std::uint8_t>(c.value >> 8);
      stream.Bytes[static_cast<std::size_t>(2 + 2 * c.word)] = static_cast<std::uint8_t>(c.value);
    }
    stream.PadTo(417);
    const auto loaded = LoadStream(stream.Bytes);
    EXPECT_EQ(loaded.Outcome.Status, c.expected);
    EXPECT_EQ(loaded.Accepted(), c.expected == LoadStatus::Loaded);
  }
}

// The stream's texts are Windows-1252: written from UTF-8 with '?' for what the code page
// lacks (and for bytes that are no UTF-8), read back into UTF-8.
TEST(Windows1252Test, TextsBothWays) {
  struct Case {
    const char* utf8;
    const char* bytes;
    bool complete;
  };
  const Case cases[] = {
      {"beam.dat", "beam.dat", true},
      {"café.png", "caf\xE9.png", true},
      {"€ ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ",
       "\x80 \x82 \x83 \x84 \x85 \x86 \x87 \x88 \x89 \x8A \x8B \x8C \x8E \x91 \x92 \x93 "
       "\x94 \x95 \x96 \x97 \x98 \x99 \x9A \x9B \x9C \x9E \x9F",
       true},
      {"ÿ ü ß ©", "\xFF \xFC \xDF \xA9", true},
      {"日本.png", "??.png", false},
      {"smile 😀", "smile ?", false},
      {"bad \xC3(", "bad ?(", false},  // a lead byte without its follower
      {"overlong \xC0\xAF", "overlong ??", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const Windows1252Text text = Windows1252FromUtf8(c.utf8);
    EXPECT_EQ(text.Bytes, c.bytes);
    EXPECT_EQ(text.Complete, c.complete);
    if (c.complete) {
      EXPECT_EQ(Utf8FromWindows1252(text.Bytes), c.utf8);
    }
  }
  // The five bytes the code page leaves undefined read as the control characters they number.
  EXPECT_EQ(Utf8FromWindows1252("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
}

}  // namespace
}  // namespace tarvomi
