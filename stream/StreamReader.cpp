/*
 * Carries reads over block boundaries for bytes, big-endian words and skips. The loops use up the
 * current block, then refill through FillBlock, which also keeps the count behind BytesRead. A
 * false result means the data ended, and the bytes before that end are already consumed.
 */
#include "stream/StreamReader.h"

#include <algorithm>
#include <cstring>

namespace tarvomi {

bool StreamReader::FillBlock() {
  // Adds the old length before it is overwritten; callers refill only when position_ equals
  // length_, otherwise unread bytes would be lost yet counted.
  blocksBefore_ += static_cast<std::int64_t>(length_);
  position_ = 0;
  const std::span<const std::uint8_t> block = source_.NextBlock(block_);
  data_ = block.data();
  length_ = block.size();
  return length_ > 0;
}

bool StreamReader::ReadWordAcrossBlocks(std::uint16_t& word) {
  std::uint8_t high;
  std::uint8_t low;
  if (!ReadByte(high) || !ReadByte(low)) {
    return false;
  }
  word = static_cast<std::uint16_t>(high << 8 | low);
  return true;
}

bool StreamReader::SkipAcrossBlocks(std::size_t count) {
  while (count > 0) {
    if (position_ == length_ && !FillBlock()) {
      return false;
    }
    const std::size_t available = std::min(count, length_ - position_);
    position_ += available;
    count -= available;
  }
  return true;
}

bool StreamReader::ReadWords(std::uint16_t* words, std::size_t count) {
  while (count > 0) {
    // With 5 bytes left and 4 words wanted, 2 convert here, the third joins the fifth byte to the
    // next block's first, and the next pass reads the fourth.
    const std::size_t available = std::min(count, (length_ - position_) / 2);
    const std::uint8_t* bytes = data_ + position_;
    for (std::size_t i = 0; i < available; ++i) {
      words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    position_ += available * 2;
    words += available;
    count -= available;
    if (count > 0) {
      // The block is used up, or one byte of the next word lies in the next block.
      if (!ReadWordAcrossBlocks(*words)) {
        return false;
      }
      ++words;
      --count;
    }
  }
  return true;
}

bool StreamReader::ReadBytes(std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (position_ == length_ && !FillBlock()) {
      return false;
    }
    const std::size_t available = std::min(count, length_ - position_);
    std::copy_n(data_ + position_, available, bytes);
    position_ += available;
    bytes += available;
    count -= available;
  }
  return true;
}

}  // namespace tarvomi
