#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "frames/ProgressSink.h"
#include "stream/StreamWriter.h"

namespace tarvomi {

// Which part of a video becomes frames, and at what size.
struct VideoOptions {
  std::int32_t Width = 0;  // 0: the video's own size
  std::int32_t Height = 0;
  double Start = 0;      // seconds from the video's start
  double Duration = -1;  // seconds; negative: to the end
  double Fps = 0;        // frames a second, resampled in time; 0: every frame as decoded
  std::uint32_t Background = 0xFF000000;  // what transparent pixels show, as 0xAARRGGBB
};

// Decodes the video stream of `path` with FFmpeg's libraries and hands over each frame of the
// part `options` selects as 15-bit pixels, converted (and scaled) by libswscale. Only a regular
// file is read, through FFmpeg's file protocol alone. Throws ToolError naming the file and the
// fault: no video stream, a damaged or cut file, a stream error mid-way.
void ForEachVideoFrame(const std::filesystem::path& path, const VideoOptions& options,
                       ProgressSink* progress, const std::function<void(const FrameView&)>& onFrame);

// Whether FFmpeg's libraries find a video stream in the file (a probe of its first bytes).
bool IsVideoFile(const std::filesystem::path& path);

}  // namespace tarvomi
