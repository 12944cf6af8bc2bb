#include "stream/DecodeFrame.h"

#include <cstring>

namespace tarvomi {

FrameDecodeResult DecodeFrame(StreamReader& reader, std::int32_t frameNo,
                              const FrameGeometry& geometry, const ScanlineArray& lines,
                              ProgressTracker& progress) {
  const std::int32_t width = geometry.Width;
  const auto lineBytes = static_cast<std::size_t>(width) * 2;

  if (!reader.ReadWords(lines[0], static_cast<std::size_t>(width))) {
    return FrameDecodeResult::DataEnded;
  }
  for (std::int32_t y = 1; y < geometry.Height; ++y) {
    std::uint16_t* line = lines[static_cast<std::size_t>(y)];
    std::memcpy(line, lines[static_cast<std::size_t>(y) - 1], lineBytes);

    // `covered` counts the pixels the runs have covered so far; every run is tested against
    // what is left of the line before a pixel is written.
    std::int32_t covered = 0;
    bool valid = true;
    while (covered < width) {
      std::uint16_t word;
      if (!reader.ReadWord(word)) {
        return FrameDecodeResult::DataEnded;
      }
      const std::int32_t code = static_cast<std::int16_t>(word);
      const std::int32_t length = code < 0 ? -code : code;
      if (length > width - covered) {
        valid = false;
        break;
      }
      if (code < 0 && !reader.ReadWords(line + covered, static_cast<std::size_t>(length))) {
        return FrameDecodeResult::DataEnded;
      }
      covered += length;
    }
    progress.Report(LoadProgressPosition(y, geometry.Height, frameNo, geometry.TotalFrames));
    if (!valid) {
      return FrameDecodeResult::RunPastLineEnd;
    }
  }
  return FrameDecodeResult::Decoded;
}

}  // namespace tarvomi
