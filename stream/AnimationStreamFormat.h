#pragma once

// The animation stream, byte by byte. Every other file of the stream library points here.
//
// Byte order: apart from the first byte and the characters of the source path, a stream is a
// sequence of 16-bit words stored big-endian. A 32-bit value is two words, the low-order word
// first, so 1393 is stored as 05 71 00 00. Nothing is aligned and there are no gaps.
//
//   offset        size   content
//   0             1      HeaderWordCount: words in the header block that follows (80)
//   1             160    header block, 80 words (below)
//   161           2      SourcePathLength, unsigned
//   163           n      the source path, one byte per character, no terminator
//   163 + n       ...    FrameCount + 1 coded frames, back to back
//   end - 160     160    trailer: the 80 header words once more (never read)
//
// A reader takes min(HeaderWordCount, 80) words as the header block; words not read count as
// zero and SourcePathLength follows the last word taken (surplus words are not skipped).
//
// Header block, word i at stream offsets 1 + 2i (high byte) and 2 + 2i (low byte):
//   words 0-11   Signature, 24 characters; character 2i is the low byte of word i, so each pair
//                lies swapped on disk: "KORVELD-ANIMATION-FILE-0" reads
//                "OKVRLE-DNAMITAOI-NIFEL0-". Its first 14 bytes on disk are the payload marker.
//   word 12      FormatVersion, unsigned; accepted from 7005 on
//   words 13-14  FrameWidth, signed 32-bit
//   words 15-16  FrameHeight, signed 32-bit
//   words 17-18  FrameCount, signed 32-bit: frames after the first
//   words 19-22  reserved, two signed 32-bit values
//   word 23      high byte reserved, low byte CycleMode: non-zero cycles, 0 plays ping-pong
//   words 24-25  FrameDuration, unsigned 32-bit: how long each frame shows, in microseconds, as
//                the writer recorded it from its source; 0 (what writers that leave the
//                reserved words at zero store) records none. Readers that follow the format
//                alone never look here; values above kMaximumFrameDuration count as none.
//   words 26-79  reserved, zero
//
// Pixels: one word each, bits 14-10 red, 9-5 green, 4-0 blue; bit 15 carries no meaning and is
// kept as read. In memory a pixel is the same 16-bit value in host byte order.
//
// Frame coding: line 0 is FrameWidth raw pixel words. Every later line starts as a copy of the
// line above and is patched from the left by run codes, one signed word c each:
//   c > 0   keep run: the next c pixels stay as copied
//   c < 0   literal run: -c pixel words follow and replace the next -c pixels
//   c = 0   covers nothing
// A line ends when its runs cover exactly FrameWidth pixels; the next word starts the next line,
// or after the last line the next frame. A run that reaches past the end of its line makes
// the frame invalid; so does the code -32768 (no line is that long).
//
// Limits that a loadable stream keeps: FrameWidth 1 to 32767, FrameHeight 2 to 32768.
// The smallest coded frame is FrameWidth words of line 0 plus one code word per later line.
// The largest is FrameWidth words plus (FrameWidth + 1 + zero codes) words per later line;
// zero codes are unbounded, so only the end of the data bounds a frame. A writer emits none.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvomi {

inline constexpr int kHeaderWords = 80;
inline constexpr int kHeaderBlockBytes = kHeaderWords * 2;
inline constexpr std::string_view kSignature = "KORVELD-ANIMATION-FILE-0";
inline constexpr std::uint16_t kMinimumFormatVersion = 7005;
inline constexpr std::uint16_t kWrittenFormatVersion = 7006;
inline constexpr std::size_t kMaximumSourcePath = 255;
inline constexpr std::int32_t kMaximumFrameWidth = 32767;
inline constexpr std::int32_t kMinimumFrameHeight = 2;
inline constexpr std::int32_t kMaximumFrameHeight = 32768;
inline constexpr std::int32_t kMaximumRun = 32767;
inline constexpr int kFrameDurationWord = 24;
inline constexpr std::uint32_t kMaximumFrameDuration = 60'000'000;  // a minute
// The whole file must be at least this long before a stream in it is looked at.
inline constexpr std::int64_t kMinimumFileSize = 417;

// The 80 words of the header block, each stored in host order at its place, so that the fields
// read as laid out above. Only a little-endian host maps the words onto these fields.
struct [[gnu::packed]] AnimationHeaderBlock {
  char Signature[24];           // words 0-11
  std::uint16_t FormatVersion;  // word 12
  std::int32_t FrameWidth;      // words 13-14
  std::int32_t FrameHeight;     // words 15-16
  std::int32_t FrameCount;      // words 17-18; after loading, the frames loaded after the first
  std::int32_t Reserved1[2];    // words 19-22
  std::uint8_t CycleMode;       // low byte of word 23
  std::uint8_t Reserved2[113];  // high byte of word 23, words 24-79 (FrameDuration in 24-25)
};
static_assert(sizeof(AnimationHeaderBlock) == kHeaderBlockBytes);

// The decoded header of a stream and the source path read after it (at most 255 characters).
struct AnimationHeader : AnimationHeaderBlock {
  AnimationHeader() : AnimationHeaderBlock{} {}
  std::string SourcePath;
};

// Stores word `index` (0 to 79) of the header block at its place.
void SetHeaderWord(AnimationHeaderBlock& block, int index, std::uint16_t word);
// Word `index` of the block as it would be written.
std::uint16_t HeaderWord(const AnimationHeaderBlock& block, int index);

// The frame duration of words 24-25 in microseconds; 0 when the stream records none.
std::uint32_t FrameDuration(const AnimationHeaderBlock& block);
void SetFrameDuration(AnimationHeaderBlock& block, std::uint32_t microseconds);

// The length of the header and source path at the start of `bytes`, which hold them whole: the
// HeaderWordCount byte, the words a reader takes (80 at most), SourcePathLength and the path.
std::size_t StreamHeaderLength(std::span<const std::uint8_t> bytes);

// The frame size lies within the limits above, so the frames can be decoded.
bool HasLoadableFrameSize(const AnimationHeaderBlock& block);

// The payload marker: the first 14 bytes of the signature as a stream stores them. Derived from
// the signature at run time, so that no program holds these bytes literally.
std::array<char, 14> PayloadMarker();

}  // namespace tarvomi
