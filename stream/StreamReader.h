#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "stream/ByteSource.h"

namespace tarvomi {

// The one way bytes of a stream are read: blocks from the source (ByteSource::NextBlock), handed
// out as bytes or as big-endian words (layout in AnimationStreamFormat.h). Blocks are counted from
// the stream's first byte. The end of the data is a result (false), never stale bytes; a failed
// read throws std::system_error from the source.
class StreamReader {
 public:
  // 64 KiB rather than the customary 1 KiB: the same bytes in the same order with a 64th of
  // the read calls, which took a quarter of the load time of a large animation.
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // The source must already be positioned at the stream's first byte.
  explicit StreamReader(ByteSource& source) : source_(source) {}

  bool ReadByte(std::uint8_t& byte) {
    if (position_ == length_ && !FillBlock()) {
      return false;
    }
    byte = data_[position_++];
    return true;
  }

  bool ReadWord(std::uint16_t& word) {
    if (length_ - position_ >= 2) {
      word = static_cast<std::uint16_t>(data_[position_] << 8 | data_[position_ + 1]);
      position_ += 2;
      return true;
    }
    return ReadWordAcrossBlocks(word);
  }

  // Reads `count` words into host order. On false some of them may have been written.
  bool ReadWords(std::uint16_t* words, std::size_t count);

  // Reads `count` bytes as they lie. On false some of them may have been written.
  bool ReadBytes(std::uint8_t* bytes, std::size_t count);

  // The bytes read from the source and not yet handed out, for a caller that walks them in
  // place and then hands them out with Advance.
  std::span<const std::uint8_t> Buffered() const {
    return std::span(data_ + position_, length_ - position_);
  }
  // Hands out `count` bytes of Buffered().
  void Advance(std::size_t count) { position_ += count; }

  // Passes over `count` bytes. False when the data ends first.
  bool Skip(std::size_t count) {
    if (length_ - position_ >= count) {
      position_ += count;
      return true;
    }
    return SkipAcrossBlocks(count);
  }

  // Bytes handed out since the stream's first byte.
  std::int64_t BytesRead() const { return blocksBefore_ + static_cast<std::int64_t>(position_); }

 private:
  bool FillBlock();
  bool ReadWordAcrossBlocks(std::uint16_t& word);
  bool SkipAcrossBlocks(std::size_t count);

  ByteSource& source_;
  std::array<std::uint8_t, kBlockSize> block_;  // where the source reads into, unless it holds
  const std::uint8_t* data_ = block_.data();    // the block's bytes: in block_ or the source's
  std::size_t position_ = 0;                    // next byte of the block to hand out
  std::size_t length_ = 0;                      // bytes of the block the last read delivered
  std::int64_t blocksBefore_ = 0;               // bytes in the blocks before the current one
};

}  // namespace tarvomi
