#pragma once

// What a picture file's own headers say of the picture's size, read before any image reader
// sees the file: some readers allocate whatever canvas a header claims as soon as they are asked
// for its size, so a file of a few hundred bytes could take gigabytes.

#include <cstdint>
#include <optional>
#include <span>

namespace tarvomi {

struct CanvasSize {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};

// The canvas of a WebP file (the extended header's canvas, or the size of its one picture), a
// GIF's logical screen, or a Windows bitmap's picture (upright, also when its lines are stored
// top down); empty for other files and for headers cut short. `head` is the start of the file,
// at least its first 64 bytes where the file has them.
std::optional<CanvasSize> ContainerCanvas(std::span<const std::uint8_t> head);

// The most memory that decoding one picture of a file of `fileBytes` may take: what the file can
// justify (no picture format stores a picture in less than about a thousandth of its decoded
// size, deflate's limit; a quarter of a gigabyte is always allowed) and never more than
// `budget`, the memory there is.
std::int64_t PictureMemoryLimit(std::int64_t fileBytes, std::int64_t budget);

}  // namespace tarvomi
