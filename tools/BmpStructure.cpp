#include "tools/BmpStructure.h"

#include <cstdlib>
#include <string>

#include "tools/LittleEndian.h"

namespace tarvomi {

// A bitmap file: "BM", the file's size (4 bytes), 4 reserved bytes and the offset of the pixels
// (4 bytes); then an information header that begins with its own size: 12 bytes in the OS/2
// form (16-bit width and height, planes, bits per pixel), 40 or more in the Windows forms (32-bit
// width and height, signed: a negative height stores the lines top down; planes, bits per pixel,
// compression). Uncompressed lines (compression 0, or 3 and 6 with colour masks) are padded to
// whole 4-byte words.
Result<> CheckBmpStructure(std::span<const std::uint8_t> file) {
  constexpr std::size_t kFileHeader = 14;
  if (file.size() < kFileHeader + 4) return Failure("the file ends inside its header");
  const std::uint32_t headerSize = Little(file, kFileHeader, 4);
  if (headerSize < 12 || file.size() < kFileHeader + std::size_t{headerSize}) {
    return Failure("the file ends inside its header");
  }
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  if (headerSize == 12) {
    width = Little(file, 18, 2);
    height = Little(file, 20, 2);
    bits = Little(file, 24, 2);
  } else if (headerSize >= 40) {
    width = static_cast<std::int32_t>(Little(file, 18, 4));
    height = std::llabs(static_cast<std::int32_t>(Little(file, 22, 4)));
    bits = Little(file, 28, 2);
    compression = Little(file, 30, 4);
  } else {
    return {};  // a form the reader judges
  }
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (!uncompressed || width <= 0 || bits == 0 || bits > 32) return {};
  const std::int64_t lineBytes = (width * bits + 31) / 32 * 4;  // at most 2^34
  const std::int64_t pixels = Little(file, 10, 4);
  // The whole lines the file holds, counted by division: the headers may claim any size.
  const std::int64_t stored = static_cast<std::int64_t>(file.size()) - pixels;
  const std::int64_t lines = stored > 0 ? stored / lineBytes : 0;
  if (lines < height) {
    return Failure("the file ends after " + std::to_string(lines) + " of the picture's " +
                   std::to_string(height) + " lines");
  }
  return {};
}

}  // namespace tarvomi
