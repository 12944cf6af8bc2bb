#pragma once

// Helpers that build small streams byte by byte and load them from memory.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "stream/ReadAnimation.h"
#include "stream/StreamWriter.h"

namespace tarvomi::testing {

// Bytes of a stream under construction.
struct StreamBytes {
  std::vector<std::uint8_t> Bytes;

  StreamBytes& Byte(std::uint8_t value) {
    Bytes.push_back(value);
    return *this;
  }
  StreamBytes& Words(std::initializer_list<int> words) {
    for (const int word : words) {
      Bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
      Bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return *this;
  }
  // HeaderWordCount 80, the header block of `settings`, and the source path.
  StreamBytes& Header(const StreamSettings& settings) {
    AppendStreamHeader(settings, Bytes);
    return *this;
  }
  StreamBytes& Trailer(const StreamSettings& settings) {
    AppendStreamTrailer(settings, Bytes);
    return *this;
  }
  // Pads with zero bytes to at least `size` bytes, so the file passes the length test.
  StreamBytes& PadTo(std::size_t size) {
    if (Bytes.size() < size) Bytes.resize(size, 0);
    return *this;
  }
};

inline StreamSettings Settings(std::int32_t width, std::int32_t height, std::int32_t frameCount,
                               bool cycling = true) {
  StreamSettings settings;
  settings.FrameWidth = width;
  settings.FrameHeight = height;
  settings.FrameCount = frameCount;
  settings.Cycling = cycling;
  settings.SourcePath = "C:\\Work\\scene.dat";
  return settings;
}

// Everything a load leaves behind, with ways to look at its frames.
struct LoadedStream : LoadedAnimation {
  std::int64_t FramesKept() const { return Frames.Count(); }
  // Frame `index` decoded, as host-order pixels, lines without padding.
  std::vector<std::uint16_t> Pixels(std::int32_t index) const {
    const auto picture = CreateBitmapRecord(Frames.Width(), Frames.Height());
    EXPECT_TRUE(Frames.Decode(index, *picture)) << "frame " << index;
    std::vector<std::uint16_t> pixels;
    for (const std::uint16_t* line : picture->Lines) {
      pixels.insert(pixels.end(), line, line + AnimationHeader.FrameWidth);
    }
    return pixels;
  }
};

inline LoadedStream LoadStream(const std::vector<std::uint8_t>& bytes, std::int32_t offset = -1,
                               ProgressSink* progress = nullptr) {
  LoadedStream loaded;
  MemoryByteSource source(bytes);
  static_cast<LoadedAnimation&>(loaded) = ReadAnimation(source, offset, progress);
  return loaded;
}

// A whole stream of the given frames (each width * height pixels, no padding), padded with
// zeros behind the trailer to the 417 bytes a file needs.
inline std::vector<std::uint8_t> EncodeStream(
    const StreamSettings& settings, const std::vector<std::vector<std::uint16_t>>& frames) {
  std::vector<FrameView> views;
  for (const auto& frame : frames) {
    views.push_back(
        FrameView{frame.data(), settings.FrameWidth, settings.FrameHeight, settings.FrameWidth});
  }
  StreamBytes stream;
  AppendStream(settings, views, stream.Bytes);
  return stream.PadTo(417).Bytes;
}

}  // namespace tarvomi::testing
