#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frames/BitmapRecord.h"
#include "stream/LoadProgress.h"
#include "stream/StreamReader.h"

namespace tarvomi {

enum class FrameDecodeResult {
  Decoded,         // every line complete; exactly the frame's words were read
  RunPastLineEnd,  // a run reached past the end of its line: the frame is invalid
  DataEnded,       // the stream ended inside the frame
};

// The size of the frames being decoded and the divisor of the progress.
struct FrameGeometry {
  std::int32_t Width = 0;        // 1 to 32767
  std::int32_t Height = 0;       // 2 to 32768
  std::int32_t TotalFrames = 1;  // frames after the first, at least 1
};

// The progress after each line of one frame. Where the frame moves the position by less than a
// step (frames of a long animation), every line reports the same position, so the position is
// computed once for the frame.
class FrameProgress {
 public:
  FrameProgress(ProgressTracker& progress, std::int32_t frameNo, const FrameGeometry& geometry)
      : progress_(progress), frameNo_(frameNo), geometry_(geometry) {
    const int first = At(1);
    steady_ = first == At(geometry.Height - 1);
    if (steady_) position_ = first;
  }
  void AfterLine(std::int32_t y) { progress_.Report(steady_ ? position_ : At(y)); }
  // After each of lines 1 to `last`, as a walk that has passed them reports them.
  void AfterLines(std::int32_t last) {
    if (steady_ && last >= 1) return progress_.Report(position_);
    for (std::int32_t y = 1; y <= last; ++y) AfterLine(y);
  }

 private:
  int At(std::int32_t y) const {
    return LoadProgressPosition(y, geometry_.Height, frameNo_, geometry_.TotalFrames);
  }
  ProgressTracker& progress_;
  const std::int32_t frameNo_;
  const FrameGeometry& geometry_;
  bool steady_ = false;
  int position_ = 0;
};

// Decodes frame `frameNo` (coding in AnimationStreamFormat.h) from the reader into `lines`,
// which hold geometry.Height lines of geometry.Width pixels, and reports the progress after
// every line from line 1 on, also after a line that turned out invalid. Unless the result is
// Decoded, the lines hold a partial picture.
FrameDecodeResult DecodeFrame(StreamReader& reader, std::int32_t frameNo,
                              const FrameGeometry& geometry, const ScanlineArray& lines,
                              ProgressTracker& progress);

// A frame's coded bytes: the first `Used` bytes of `Bytes`, which only grows, so that a buffer
// used again is not cleared or filled again.
struct CodedFrame {
  std::vector<std::uint8_t> Bytes;
  std::size_t Used = 0;

  std::span<const std::uint8_t> View() const { return std::span(Bytes).first(Used); }
};

// Reads frame `frameNo` as DecodeFrame does, checking every run and reporting the same
// progress, but only copies the frame's coded bytes as they lie into `coded` (emptied first).
// A frame it finds Decoded decodes with DecodeScannedFrame, on any thread.
FrameDecodeResult ScanFrame(StreamReader& reader, std::int32_t frameNo,
                            const FrameGeometry& geometry, CodedFrame& coded,
                            ProgressTracker& progress);

// Reads frame `frameNo` as DecodeFrame does, checking every run and reporting the same
// progress, but keeps nothing: for codes that are read again where they lie when the frame is
// shown. The frame's bytes are those the reader handed out meanwhile.
FrameDecodeResult CheckFrame(StreamReader& reader, std::int32_t frameNo,
                             const FrameGeometry& geometry, ProgressTracker& progress);

// Decodes the coded bytes of a frame that ScanFrame or CheckFrame found Decoded into `lines`,
// which hold `height` lines of `width` pixels. Every run is checked again, so bytes that changed
// since (a file rewritten meanwhile) give false and a partial picture, never a write outside it.
bool DecodeScannedFrame(std::span<const std::uint8_t> coded, std::int32_t width,
                        std::int32_t height, const ScanlineArray& lines);

}  // namespace tarvomi
