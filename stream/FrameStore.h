#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frames/BitmapRecord.h"
#include "frames/FrameBlock.h"
#include "stream/ByteSource.h"

namespace tarvomi {

// The codes of frames kept where a source holds them, for a frame store that keeps no copy of
// its own (a page's packed stream, which the page holds anyway, decoded a part at a time).
class KeptCodes {
 public:
  virtual ~KeptCodes() = default;
  // Whether the `length` bytes at `offset` lie where they are read as one piece (a frame's
  // codes, which the source then keeps).
  virtual bool Holds(std::int64_t offset, std::int64_t length) const = 0;
  // Whether it holds every frame its source has, as a file does: a loader then only checks the
  // codes and keeps none of them.
  virtual bool HoldsAll() const { return false; }
  // Decodes the frame whose codes those bytes are (a scan found them whole and valid) into
  // `lines`, `height` lines of `width` pixels; false when they cannot be had or no longer decode
  // (the lines partly written then). `largest` is the longest frame's length, for a source that
  // reads the codes into memory of its own: taken once, so that no later frame allocates.
  // Several threads may call it at once.
  virtual bool Decode(std::int64_t offset, std::size_t length, std::size_t largest,
                      std::int32_t width, std::int32_t height,
                      const ScanlineArray& lines) const = 0;
  // For a source that holds every frame (HoldsAll): reads up to bytes.size() bytes at `offset`,
  // fewer only at the end of the data, and throws the system's error as std::system_error.
  // Several threads may read at once. Other sources read nothing.
  virtual std::size_t ReadAt(std::int64_t /*offset*/, std::span<std::uint8_t> /*bytes*/) const {
    return 0;
  }
};

// The frames of a loaded animation, kept as their codes (the coding in AnimationStreamFormat.h).
// Loading checks every frame once and notes where its codes lie; a frame is decoded when it is
// shown or written, into a picture its caller owns. No frame refers to another, so any frame
// decodes as cheaply as any other, forwards or backwards.
//
// Why codes and not decoded frames: decoding a frame costs about what copying its pixels costs
// (each line starts as a copy of the one above, patched by literal runs), while the codes of a
// typical animation take a tenth of its pixels or less. Keeping the codes lets an animation of
// any length play in the memory its codes take, and the first frame show as soon as every frame
// has been checked, without decoding the others first.
//
// Where the codes stay is the source's to say (ByteSource::KeepsCodes):
// - a file keeps them: a frame's codes are read again from the file when it is shown (from the
//   system's file cache, as a rule), so that opening costs one reading of the file and the
//   animation takes no memory for its codes. A file that is removed, cut or rewritten while it
//   plays cannot crash the player: every frame is read and checked again when decoded, and one
//   that can no longer be read is reported as such (Decode). Copying the codes would not keep
//   a program file playing from a removed medium anyway: the program runs mapped from the same
//   file.
// - a page's packed stream keeps the frames of its packed groups, decoded a group at a time.
// - anything else (bytes in memory read through a plain source) is copied into blocks of the
//   store's own.
// What a user is told of a frame that Decode could not decode.
inline constexpr const char* kFrameNoLongerReadable =
    "the frame can no longer be read as it was loaded (the file was removed, cut or rewritten "
    "meanwhile)";

class FrameStore {
 public:
  FrameStore() = default;
  FrameStore(std::int32_t width, std::int32_t height) : width_(width), height_(height) {}
  FrameStore(FrameStore&&) noexcept = default;
  FrameStore& operator=(FrameStore&&) noexcept = default;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // The frames kept: 0 to Count() - 1.
  std::int32_t Count() const { return static_cast<std::int32_t>(frames_.size()); }
  // The bytes of codes kept, and the bytes of memory taken for them.
  std::int64_t CodedBytes() const { return codedBytes_; }
  std::int64_t ReservedBytes() const { return reservedBytes_; }

  // Keeps the codes of the next frame, which a scan found whole and valid. Throws
  // std::bad_alloc when the memory cannot be had; the store is unchanged then.
  void Append(std::span<const std::uint8_t> codes);
  // The next frame, whose `length` bytes of codes at `offset` of `kept` a scan found whole and
  // valid, and which `kept` holds (Holds) for as long as the store lives.
  void AppendKept(std::shared_ptr<const KeptCodes> kept, std::int64_t offset, std::size_t length);

  // Decodes frame `index` (0 to Count() - 1) into `picture`, a record of the store's frame size.
  // Reads only the codes: several threads may decode into pictures of their own at once. False
  // when the codes can no longer be had as they were loaded (a file removed, cut or rewritten
  // since); the picture is then partly written.
  [[nodiscard]] bool Decode(std::int32_t index, BitmapRecord& picture) const;

 private:
  static std::size_t Slot(std::int32_t index) { return static_cast<std::size_t>(index); }

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  struct Frame {
    const std::uint8_t* Codes = nullptr;  // in a block below; null for a kept frame
    std::size_t Length = 0;
    std::int64_t Offset = 0;  // where kept_ holds a kept frame's codes
  };
  std::vector<Frame> frames_;
  std::shared_ptr<const KeptCodes> kept_;
  std::vector<std::unique_ptr<FrameBlock>> blocks_;  // the memory of the codes
  std::size_t blockUsed_ = 0;                        // bytes of the last block taken
  std::int64_t codedBytes_ = 0;
  std::size_t largestKept_ = 0;  // the longest codes of a frame kept where its source has them
  std::int64_t reservedBytes_ = 0;
};

}  // namespace tarvomi
