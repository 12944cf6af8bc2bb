#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "frames/ProgressSink.h"
#include "stream/StreamWriter.h"
#include "tools/ExactTime.h"

namespace tarvomi {

// Which part of a video becomes frames, and at what size.
//
// Times count from the video's first picture. Without a rate every picture whose time lies in
// [Start, Start + Duration) is one frame. With a rate, output frame n stands for the instant
// Start + n / Rate (exact fractions) and shows the last picture whose time is at or before that
// instant (the first picture for instants before it); instants run while they lie before
// Start + Duration and before the last picture's time plus one frame period of the video.
// Pictures that no instant shows are not converted.
struct VideoOptions {
  std::int32_t Width = 0;  // 0: the video's own size (upright)
  std::int32_t Height = 0;
  Fraction Start;                    // seconds
  std::optional<Fraction> Duration;  // seconds; empty: to the end
  std::optional<Fraction> Rate;      // frames a second; empty: every picture as decoded
  bool Autorotate = true;            // turn pictures upright as the stream's display matrix says
  // With a rate, the most frames the video may make; 0: ten times the pictures read plus a
  // minute at the rate, so that a gap in the timestamps cannot fill the disk.
  std::int64_t MaxFrames = 0;
  std::uint32_t Background = 0xFF000000;  // what transparent pixels show, as 0xAARRGGBB
};

// Decodes the video stream of `path` with FFmpeg's libraries and hands over each frame of the
// part `options` selects as 15-bit pixels: the pixels `ffmpeg -i FILE -pix_fmt rgb555le` makes
// (the stream's colour matrix and range, autorotation, bicubic scaling to the size asked for),
// converted by libavfilter on a thread of its own while the next pictures decode. Pictures of
// RGB or palette colours (GIF, APNG) are composited over the background as Qt's pictures are.
//
// Only the named regular file is read, through FFmpeg's file protocol alone; playlists,
// manifests, concatenation lists and file-name patterns, which name other files, are refused.
// Throws ToolError naming the file and the fault: no video stream, a demuxer or decoder error
// (also those the libraries would conceal), a file cut short, a gap in time that would make far
// more frames than the video holds.
//
// Returns how long each frame shows, in microseconds: one period of the rate asked for, else
// the interval that most often separates the video's pictures (a GIF's or an APNG's most
// common delay), else one frame of the video's own rate.
std::uint32_t ForEachVideoFrame(const std::filesystem::path& path, const VideoOptions& options,
                                ProgressSink* progress,
                                const std::function<void(const FrameView&)>& onFrame);

}  // namespace tarvomi
