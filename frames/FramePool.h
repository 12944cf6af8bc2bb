#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvomi {

// A block of memory that holds the lines of one or more stored frames. Blocks are aligned to
// 2 MiB and, where the system offers it (Linux), advised for transparent huge pages: loading
// writes every byte of 100 MB and more once, and in 4 KiB pages most of that time goes to page
// faults. A block is released when the last frame carved from it is.
class FrameBlock {
 public:
  static constexpr std::size_t kAlignment = std::size_t{2} << 20;

  // A block of at least `bytes` bytes: aligned and advised for huge pages when `hugePages` is
  // set (its size then a multiple of 2 MiB), else a plain allocation of that size. Throws
  // std::bad_alloc when the memory cannot be had.
  FrameBlock(std::size_t bytes, bool hugePages);
  ~FrameBlock();
  FrameBlock(const FrameBlock&) = delete;
  FrameBlock& operator=(const FrameBlock&) = delete;

  std::byte* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  std::byte* data_;
  std::size_t size_;
};

// Hands out the storage of frames from shared blocks of several frames each: huge-page blocks
// of at least 16 MiB for frames of 256 KiB and more (a frame larger than that gets one of its
// size), plain blocks of eight frames for smaller ones. Without a pool, a frame's storage is a
// plain allocation of its own.
class FramePool {
 public:
  // Huge-page blocks of at least this many bytes: eight reference frames (1393 x 713).
  static constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

  // Storage of `bytes` bytes (a multiple of 4), aligned to 4 bytes, and the block that owns it.
  // Throws std::bad_alloc.
  struct Storage {
    std::uint16_t* Pixels;
    std::shared_ptr<FrameBlock> Block;
  };
  Storage Take(std::size_t bytes);

 private:
  std::shared_ptr<FrameBlock> block_;  // the block frames are carved from now
  std::size_t used_ = 0;               // bytes of it handed out
};

}  // namespace tarvomi
