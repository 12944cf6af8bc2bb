#include "stream/DecodeFrame.h"

#include <algorithm>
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

FrameDecodeResult ScanFrame(StreamReader& reader, std::int32_t frameNo,
                            const FrameGeometry& geometry, CodedFrame& coded,
                            ProgressTracker& progress) {
  const std::int32_t width = geometry.Width;
  coded.Used = 0;
  // Room for `count` more bytes; the buffer doubles when it must grow.
  const auto room = [&coded](std::size_t count) {
    if (coded.Bytes.size() - coded.Used < count) {
      coded.Bytes.resize(std::max(coded.Bytes.size() * 2, coded.Used + count));
    }
    return coded.Bytes.data() + coded.Used;
  };
  const auto append = [&](std::size_t count) {
    const bool read = reader.ReadBytes(room(count), count);
    coded.Used += count;
    return read;
  };
  if (!append(static_cast<std::size_t>(width) * 2)) {
    return FrameDecodeResult::DataEnded;
  }
  for (std::int32_t y = 1; y < geometry.Height; ++y) {
    std::int32_t covered = 0;
    bool valid = true;
    while (covered < width) {
      std::uint16_t word;
      if (!reader.ReadWord(word)) {
        return FrameDecodeResult::DataEnded;
      }
      std::uint8_t* at = room(2);
      at[0] = static_cast<std::uint8_t>(word >> 8);
      at[1] = static_cast<std::uint8_t>(word & 0xFF);
      coded.Used += 2;
      const std::int32_t code = static_cast<std::int16_t>(word);
      const std::int32_t length = code < 0 ? -code : code;
      if (length > width - covered) {
        valid = false;
        break;
      }
      if (code < 0 && !append(static_cast<std::size_t>(length) * 2)) {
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

namespace {

// Copies `count` big-endian words into host order.
void CopyWords(const std::uint8_t* bytes, std::uint16_t* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
}

}  // namespace

void DecodeScannedFrame(std::span<const std::uint8_t> coded, std::int32_t width,
                        std::int32_t height, const ScanlineArray& lines) {
  // The runs were checked when the frame was scanned: no run reaches past its line, and the
  // bytes hold every word the frame reads.
  const std::uint8_t* in = coded.data();
  const auto lineWords = static_cast<std::size_t>(width);
  CopyWords(in, lines[0], lineWords);
  in += lineWords * 2;
  for (std::int32_t y = 1; y < height; ++y) {
    std::uint16_t* line = lines[static_cast<std::size_t>(y)];
    std::memcpy(line, lines[static_cast<std::size_t>(y) - 1], lineWords * 2);
    std::int32_t covered = 0;
    while (covered < width) {
      const std::int32_t code = static_cast<std::int16_t>(in[0] << 8 | in[1]);
      in += 2;
      if (code < 0) {
        CopyWords(in, line + covered, static_cast<std::size_t>(-code));
        in += static_cast<std::size_t>(-code) * 2;
        covered -= code;
      } else {
        covered += code;
      }
    }
  }
}

}  // namespace tarvomi
