#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvomi {

// A block of memory for frames' codes or pictures. Large blocks are aligned to 2 MiB and, where
// the system offers it (Linux), advised for transparent huge pages: loading writes every byte of
// gigabytes of codes once, and in 4 KiB pages much of that time goes to page faults.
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

}  // namespace tarvomi
