// Arbitrary bytes as the tail of a program file: the payload window starts at the second byte,
// so a stream written from the first byte is found by the locator, loaded, and every frame
// decoded. Bytes without a marker are loaded as a bare stream instead.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/LocatePayload.h"
#include "stream/ReadAnimation.h"

namespace {

// The input behind `prefix` zero bytes that are never stored.
class PrefixedSource final : public tarvomi::ByteSource {
 public:
  PrefixedSource(std::int64_t prefix, std::span<const std::uint8_t> data)
      : prefix_(prefix), data_(data) {}
  std::int64_t Size() override { return prefix_ + static_cast<std::int64_t>(data_.size()); }
  void Seek(std::int64_t offset) override { position_ = offset; }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    std::size_t count = 0;
    while (count < buffer.size() && position_ < Size()) {
      if (position_ < prefix_) {
        const auto zeros = static_cast<std::size_t>(std::min<std::int64_t>(
            prefix_ - position_, static_cast<std::int64_t>(buffer.size() - count)));
        std::memset(buffer.data() + count, 0, zeros);
        count += zeros;
        position_ += static_cast<std::int64_t>(zeros);
      } else {
        const auto start = static_cast<std::size_t>(position_ - prefix_);
        const std::size_t bytes = std::min(buffer.size() - count, data_.size() - start);
        std::memcpy(buffer.data() + count, data_.data() + start, bytes);
        count += bytes;
        position_ += static_cast<std::int64_t>(bytes);
      }
    }
    return count;
  }

 private:
  std::int64_t prefix_;
  std::span<const std::uint8_t> data_;
  std::int64_t position_ = 0;
};

void Load(tarvomi::ByteSource& source, std::int32_t offset) {
  tarvomi::AnimationHeader header;
  bool cycling = false;
  std::int32_t lastFrameIndex = 0;
  tarvomi::Rect sourceRect;
  std::unique_ptr<tarvomi::BitmapRecord> firstFrame;
  if (tarvomi::ReadAnimation(source, offset, nullptr, header, cycling, lastFrameIndex, sourceRect,
                             firstFrame)) {
    // Every frame up to the last loaded one, and the tail copy, must be complete.
    const std::int64_t records = tarvomi::CountFrameRecords(firstFrame.get());
    if (records < std::int64_t{lastFrameIndex} + 1 || records > std::int64_t{lastFrameIndex} + 2) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::int64_t prefix = tarvomi::kPayloadWindowStart - 1;
  const std::int32_t offset =
      size > 0 ? tarvomi::LocatePayloadInWindow(bytes.subspan(1)) : tarvomi::kPayloadNotFound;
  if (offset >= 0) {
    PrefixedSource program(prefix, bytes);
    Load(program, offset);
  } else {
    tarvomi::MemoryByteSource bare(bytes);
    Load(bare, offset);
  }
  return 0;
}
