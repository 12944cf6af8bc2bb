#include "tools/GifStructure.h"

#include <string>

namespace tarvomi {
namespace {

// A GIF file: "GIF87a" or "GIF89a"; a 7-byte logical screen descriptor whose packed byte (at 4)
// may announce a global colour table of 3 x 2^(n + 1) bytes; then blocks: 0x21 an extension
// (a label byte and data sub-blocks), 0x2C a picture (a 9-byte descriptor that may announce a
// local colour table, the LZW code size byte and data sub-blocks), 0x3B the trailer. Data
// sub-blocks are a length byte and that many bytes, ended by a length of 0.
class GifWalker {
 public:
  explicit GifWalker(std::span<const std::uint8_t> file) : file_(file) {}

  Result<> Check() {
    if (!Take(6) || !Take(7)) return Failure("the file ends inside its header");
    if (!SkipColourTable(file_[10])) return Failure("the file ends inside its colour table");
    int pictures = 0;
    while (position_ < file_.size()) {
      const std::uint8_t introducer = file_[position_++];
      if (introducer == 0x3B) return {};
      if (introducer == 0x21) {
        if (!Take(1) || !SkipSubBlocks()) {
          return Failure("the file ends inside an extension after frame " +
                         std::to_string(pictures));
        }
      } else if (introducer == 0x2C) {
        ++pictures;
        const std::string where = "the file ends inside frame " + std::to_string(pictures);
        if (!Take(9)) return Failure(where);
        if (!SkipColourTable(file_[position_ - 1]) || !Take(1) || !SkipSubBlocks()) {
          return Failure(where);
        }
      } else {
        return Failure("an unknown block follows frame " + std::to_string(pictures));
      }
    }
    // The trailer is the only sign of a file cut right after a complete frame.
    return Failure("the file ends after frame " + std::to_string(pictures) +
                   " without its trailer");
  }

 private:
  bool Take(std::size_t count) {
    if (file_.size() - position_ < count) return false;
    position_ += count;
    return true;
  }
  // A colour table announced by bit 7 of a packed byte, its size in bits 0 to 2.
  bool SkipColourTable(std::uint8_t packed) {
    return (packed & 0x80) == 0 || Take(3u << ((packed & 7) + 1));
  }
  bool SkipSubBlocks() {
    for (;;) {
      if (!Take(1)) return false;
      const std::uint8_t length = file_[position_ - 1];
      if (length == 0) return true;
      if (!Take(length)) return false;
    }
  }

  std::span<const std::uint8_t> file_;
  std::size_t position_ = 0;
};

}  // namespace

Result<> CheckGifStructure(std::span<const std::uint8_t> file) {
  return GifWalker(file).Check();
}

}  // namespace tarvomi
