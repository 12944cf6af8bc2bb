// Arbitrary bytes as a packed stream (the form a page carries its stream in) behind its magic
// and version: the chunks are opened, the stream read whole in pieces of several sizes and
// again from places out of order, then loaded as a player loads a page's stream.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "container/LocatePayload.h"
#include "container/PackedStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> packed(tarvomi::kPackedMagic.begin(), tarvomi::kPackedMagic.end());
  packed.push_back(tarvomi::kPackedVersion);
  packed.insert(packed.end(), data, data + size);
  constexpr std::int64_t kLimit = std::int64_t{64} << 20;
  auto opened = tarvomi::PackedStreamSource::Open(packed, kLimit);
  if (!opened) return 0;
  tarvomi::PackedStreamSource& source = **opened;
  std::array<std::uint8_t, 4099> buffer;
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4099}}) {
    source.Seek(0);
    std::int64_t read = 0;
    for (std::size_t count = 0; (count = source.Read(std::span(buffer).first(piece))) > 0;) {
      read += static_cast<std::int64_t>(count);
      if (read > (std::int64_t{1} << 20)) break;  // enough of a long stream
    }
  }
  for (const std::int64_t at : {source.Size() / 2, std::int64_t{7}, source.Size() - 1}) {
    source.Seek(at);
    source.Read(buffer);
  }
  tarvomi::MemoryByteSource file(packed);
  tarvomi::LoadAnimationFile(file, nullptr, kLimit);
  // Shared, as a page's script hands it over: the frames' codes stay in the packed bytes and are
  // decoded from their group, in an order that goes back across groups.
  tarvomi::SharedByteSource shared(std::make_shared<const std::vector<std::uint8_t>>(packed));
  const tarvomi::AnimationFile loaded = tarvomi::LoadAnimationFile(shared, nullptr, kLimit);
  if (loaded.Accepted() &&
      std::int64_t{loaded.Frames.Width()} * loaded.Frames.Height() <= (std::int64_t{1} << 22)) {
    const auto picture = tarvomi::CreateBitmapRecord(loaded.Frames.Width(), loaded.Frames.Height());
    for (std::int32_t index = std::min(loaded.Frames.Count(), 8); index-- > 0;) {
      (void)loaded.Frames.Decode(index, *picture);
    }
  }
  return 0;
}
