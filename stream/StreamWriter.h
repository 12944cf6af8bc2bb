#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frames/SharedBands.h"
#include "stream/AnimationStreamFormat.h"

namespace tarvomi {

// What a written stream declares about itself.
struct StreamSettings {
  std::int32_t FrameWidth = 0;      // 1 to 32767
  std::int32_t FrameHeight = 0;     // 2 to 32768
  std::int32_t FrameCount = 0;      // frames after the first
  bool Cycling = true;              // CycleMode 1; false writes 0 (ping-pong)
  std::uint32_t FrameDuration = 0;  // microseconds a frame shows; 0 records none
  std::string SourcePath;           // stored up to its first 255 characters, all a reader keeps
};

// A picture of host-order 15-bit pixels whose lines lie `Stride` pixels apart.
struct FrameView {
  const std::uint16_t* Pixels = nullptr;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::ptrdiff_t Stride = 0;

  const std::uint16_t* Line(std::int32_t y) const { return Pixels + y * Stride; }
};

// The header block a stream with these settings carries (also its trailer).
AnimationHeaderBlock MakeHeaderBlock(const StreamSettings& settings);

// Appends the HeaderWordCount byte (80), the header block, SourcePathLength and the path.
void AppendStreamHeader(const StreamSettings& settings, std::vector<std::uint8_t>& out);

// Appends one coded frame (coding in AnimationStreamFormat.h). Line 0 goes raw; every later
// line is coded against the line above with the fewest words: pixels that differ go into
// literal runs, equal ones into keep runs, except that a single equal pixel between two literal
// runs joins them (a keep code and a new literal code would cost more). Runs hold at most
// 32767 pixels.
void AppendFrame(const FrameView& frame, std::vector<std::uint8_t>& out);
// What coding large frames in bands keeps from frame to frame: the helper threads, and each
// band's coded bytes, so that the frames of a video are coded into memory already mapped.
struct BandCoder {
  SharedBands Helpers;
  std::vector<std::vector<std::uint8_t>> Bands;
};
// The same, the lines of a large frame coded in bands shared with the coder's helpers.
void AppendFrame(const FrameView& frame, std::vector<std::uint8_t>& out, BandCoder& coder);

// Appends the trailer: the 80 words of the header block once more.
void AppendStreamTrailer(const StreamSettings& settings, std::vector<std::uint8_t>& out);

// Appends a whole stream: the header of `settings` (FrameCount as given, which may differ from
// the frames present), every frame in order, and the trailer.
void AppendStream(const StreamSettings& settings, std::span<const FrameView> frames,
                  std::vector<std::uint8_t>& out);

}  // namespace tarvomi
