#include "frames/FrameBlock.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#include <malloc.h>
#endif

namespace tarvomi {

FrameBlock::FrameBlock(std::size_t bytes, bool hugePages)
    : size_(hugePages ? (bytes + kAlignment - 1) / kAlignment * kAlignment : bytes) {
#if defined(_WIN32)
  // The C runtime has no aligned_alloc; its aligned blocks are released with _aligned_free.
  data_ =
      static_cast<std::byte*>(_aligned_malloc(size_ > 0 ? size_ : 1, hugePages ? kAlignment : 16));
#else
  data_ = static_cast<std::byte*>(hugePages ? std::aligned_alloc(kAlignment, size_)
                                            : std::malloc(size_ > 0 ? size_ : 1));
#endif
  if (data_ == nullptr) {
    throw std::bad_alloc();
  }
#if defined(MADV_HUGEPAGE)
  // Only advice: where huge pages are off, the block works with ordinary pages.
  if (hugePages) ::madvise(data_, size_, MADV_HUGEPAGE);
#endif
}

FrameBlock::~FrameBlock() {
#if defined(_WIN32)
  _aligned_free(data_);
#else
  std::free(data_);
#endif
}

}  // namespace tarvomi
