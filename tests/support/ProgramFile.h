#pragma once

// Writes animation files for tests and benchmarks: a stream of given frames, alone or behind a
// stand-in for the padded player.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "stream/StreamWriter.h"

namespace tarvomi::testing {

// The length of the padded player; a stream behind it starts inside the payload window.
inline constexpr std::size_t kPlayerLength = 655360;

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

}  // namespace tarvomi::testing
