// Arbitrary bytes as the tail of a program file: the payload window starts at the second byte,
// so a stream written from the first byte is found by the locator, loaded, and every frame
// decoded. Bytes without a marker are loaded as a bare stream instead. An input of odd length
// is also loaded as a bare stream of about 650 KB that carries a copy of its first 161
// bytes (a header block) inside the marker window, as a bare stream's trailer lies there.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "container/LocatePayload.h"
#include "frames/MemoryBudget.h"
#include "stream/ReadAnimation.h"

namespace {

// The input behind `prefix` zero bytes that are never stored, followed by `suffix` bytes at
// `suffixAt` (a position behind the input).
class PrefixedSource final : public tarvomi::ByteSource {
 public:
  PrefixedSource(std::int64_t prefix, std::span<const std::uint8_t> data)
      : prefix_(prefix), data_(data) {}
  PrefixedSource(std::span<const std::uint8_t> data, std::int64_t suffixAt,
                 std::span<const std::uint8_t> suffix)
      : prefix_(0), data_(data), suffixAt_(suffixAt), suffix_(suffix) {}
  std::int64_t Size() override {
    return suffix_.empty() ? prefix_ + static_cast<std::int64_t>(data_.size())
                           : suffixAt_ + static_cast<std::int64_t>(suffix_.size());
  }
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
      } else if (position_ >= suffixAt_ && !suffix_.empty()) {
        const auto start = static_cast<std::size_t>(position_ - suffixAt_);
        const std::size_t bytes = std::min(buffer.size() - count, suffix_.size() - start);
        std::memcpy(buffer.data() + count, suffix_.data() + start, bytes);
        count += bytes;
        position_ += static_cast<std::int64_t>(bytes);
      } else if (const auto start = static_cast<std::size_t>(position_ - prefix_);
                 start < data_.size()) {
        const std::size_t bytes =
            std::min({buffer.size() - count, data_.size() - start,
                      static_cast<std::size_t>(std::max<std::int64_t>(suffixAt_ - position_, 0))});
        std::memcpy(buffer.data() + count, data_.data() + start, bytes);
        count += bytes;
        position_ += static_cast<std::int64_t>(bytes);
      } else {  // zeros between the input and the suffix
        const auto zeros = static_cast<std::size_t>(std::min<std::int64_t>(
            suffixAt_ - position_, static_cast<std::int64_t>(buffer.size() - count)));
        std::memset(buffer.data() + count, 0, zeros);
        count += zeros;
        position_ += static_cast<std::int64_t>(zeros);
      }
    }
    return count;
  }

 private:
  std::int64_t prefix_;
  std::span<const std::uint8_t> data_;
  std::int64_t suffixAt_ = INT64_MAX;
  std::span<const std::uint8_t> suffix_;
  std::int64_t position_ = 0;
};

void Load(tarvomi::ByteSource& source) {
  // A budget keeps inputs that declare huge frames within the fuzzer's memory, as the
  // machine's own budget keeps them within the machine's. A frame 0 beyond it is refused, as
  // when memory runs out.
  constexpr std::int64_t kMemoryBudget = std::int64_t{512} << 20;
  const tarvomi::AnimationFile file = tarvomi::LoadAnimationFile(source, nullptr, kMemoryBudget);
  if (file.Accepted()) {
    // Every frame that plays has its codes, and the codes the scan accepted decode within the
    // picture (AddressSanitizer watches the picture's edges): the last frames, backwards.
    const tarvomi::FrameStore& frames = file.Frames;
    if (frames.Count() != file.LastFrameIndex() + 1) __builtin_trap();
    if (tarvomi::FrameRecordBytes(frames.Width(), frames.Height()) > (std::int64_t{16} << 20)) {
      return;
    }
    const auto picture = tarvomi::CreateBitmapRecord(frames.Width(), frames.Height());
    for (std::int32_t index = frames.Count() - 1; index >= 0 && index >= frames.Count() - 4;
         --index) {
      (void)frames.Decode(index, *picture);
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
    Load(program);
  } else {
    tarvomi::MemoryByteSource bare(bytes);
    Load(bare);
  }
  if ((size & 1) != 0 && size < 640'000) {
    PrefixedSource windowed(bytes, 640'000, bytes.first(std::min<std::size_t>(size, 161)));
    Load(windowed);
  }
  return 0;
}
