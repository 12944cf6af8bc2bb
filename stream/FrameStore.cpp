#include "stream/FrameStore.h"

#include <algorithm>
#include <cstring>

#include "stream/DecodeFrame.h"

namespace tarvomi {
namespace {

// Codes are kept in blocks of this size, aligned and advised for huge pages: the codes of a long
// animation are gigabytes written once, and in 4 KiB pages much of that time goes to page
// faults. A frame whose codes are larger has a block of its own.
constexpr std::size_t kCodeBlockBytes = std::size_t{16} << 20;

}  // namespace

namespace {

// Makes room for one more element, growing geometrically; may throw, changing nothing.
template <typename T>
void RoomForOneMore(std::vector<T>& elements) {
  if (elements.size() == elements.capacity()) {
    elements.reserve(std::max<std::size_t>(16, elements.capacity() * 2));
  }
}

}  // namespace

void FrameStore::Append(std::span<const std::uint8_t> codes) {
  RoomForOneMore(frames_);
  if (blocks_.empty() || blocks_.back()->Size() - blockUsed_ < codes.size()) {
    // Small animations take small blocks, so that a short clip does not reserve 16 MiB.
    const auto grown = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kCodeBlockBytes), codedBytes_ + 4096));
    const std::size_t wanted = std::max(codes.size(), grown);
    const bool huge = wanted >= FrameBlock::kAlignment;
    auto block = std::make_unique<FrameBlock>(wanted, huge);
    RoomForOneMore(blocks_);
    reservedBytes_ += static_cast<std::int64_t>(block->Size());
    blocks_.push_back(std::move(block));
    blockUsed_ = 0;
  }
  auto* at = reinterpret_cast<std::uint8_t*>(blocks_.back()->Data()) + blockUsed_;
  if (!codes.empty()) std::memcpy(at, codes.data(), codes.size());
  blockUsed_ += codes.size();
  codedBytes_ += static_cast<std::int64_t>(codes.size());
  frames_.push_back({at, codes.size(), 0});
}

void FrameStore::AppendKept(std::shared_ptr<const KeptCodes> kept, std::int64_t offset,
                            std::size_t length) {
  RoomForOneMore(frames_);
  kept_ = std::move(kept);
  codedBytes_ += static_cast<std::int64_t>(length);
  largestKept_ = std::max(largestKept_, length);
  frames_.push_back({nullptr, length, offset});
}

bool FrameStore::Decode(std::int32_t index, BitmapRecord& picture) const {
  const Frame& frame = frames_[Slot(index)];
  if (frame.Codes != nullptr) {
    return DecodeScannedFrame(std::span(frame.Codes, frame.Length), width_, height_, picture.Lines);
  }
  return kept_->Decode(frame.Offset, frame.Length, largestKept_, width_, height_, picture.Lines);
}

}  // namespace tarvomi
