#pragma once

// Writes animation files for tests and benchmarks: a stream of given frames, alone or behind a
// stand-in for the padded player.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "container/LocatePayload.h"
#include "stream/StreamWriter.h"

namespace tarvomi::testing {

// The length of the padded player; a stream behind it starts inside the payload window.
inline constexpr auto kPlayerLength = static_cast<std::size_t>(kPaddedPlayerLength);

// `prefix` zero bytes, then the stream of `settings` holding `frames` (each FrameWidth x
// FrameHeight pixels, lines without padding).
inline std::vector<std::uint8_t> AnimationFileBytes(
    const StreamSettings& settings, const std::vector<std::vector<std::uint16_t>>& frames,
    std::size_t prefix = kPlayerLength) {
  std::vector<FrameView> views;
  for (const auto& frame : frames) {
    views.push_back(
        FrameView{frame.data(), settings.FrameWidth, settings.FrameHeight, settings.FrameWidth});
  }
  std::vector<std::uint8_t> bytes(prefix, 0);
  AppendStream(settings, views, bytes);
  return bytes;
}

// Writes those bytes to `path`.
inline void WriteAnimationFile(const std::filesystem::path& path, const StreamSettings& settings,
                               const std::vector<std::vector<std::uint16_t>>& frames,
                               std::size_t prefix = kPlayerLength) {
  const std::vector<std::uint8_t> bytes = AnimationFileBytes(settings, frames, prefix);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A program file of `frames` frames of `width` x `height` pixels, every pixel of frame k holding
// `base` + k, so that a frame shown tells its number; recorded source "  C:\Work\scene.dat ".
inline std::vector<std::uint8_t> NumberedFramesFile(int frames, bool cycling, std::uint16_t base,
                                                    std::int32_t width, std::int32_t height) {
  StreamSettings settings;
  settings.FrameWidth = width;
  settings.FrameHeight = height;
  settings.FrameCount = frames - 1;
  settings.Cycling = cycling;
  settings.SourcePath = "  C:\\Work\\scene.dat ";
  std::vector<std::vector<std::uint16_t>> pictures;
  for (int k = 0; k < frames; ++k) {
    pictures.emplace_back(static_cast<std::size_t>(width * height),
                          static_cast<std::uint16_t>(base + k));
  }
  return AnimationFileBytes(settings, pictures);
}

}  // namespace tarvomi::testing
