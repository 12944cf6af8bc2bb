#pragma once

// A bare stream into a program file and back: the bytes are copied in blocks, never loaded, so
// any length takes little memory.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "base/Result.h"
#include "stream/ByteSource.h"

namespace tarvomi {

// Receives the bytes of the file being made, in order.
using ByteWriter = std::function<void(std::span<const std::uint8_t>)>;

// Writes `player` (a padded player) and then the bare stream `stream`, byte for byte. Refused,
// with nothing written, when `stream` does not start with a stream whose header loads. A file
// that cannot be read is a failure carrying the system's error; the writer's own errors reach
// the caller as the writer throws them.
Result<> WrapStream(ByteSource& stream, std::span<const std::uint8_t> player,
                    const ByteWriter& write);

// A bare stream read with another frame duration in its header block (words 24-25), every
// other byte as it is. A stream whose HeaderWordCount stops before those words cannot record
// one: Applies() is false, and the stream reads unchanged.
class StreamWithFrameDuration final : public ByteSource {
 public:
  StreamWithFrameDuration(ByteSource& stream, std::uint32_t microseconds);
  bool Applies() const { return applies_; }
  std::int64_t Size() override { return stream_.Size(); }
  void Seek(std::int64_t offset) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;

 private:
  ByteSource& stream_;
  std::array<std::uint8_t, 4> words_{};  // words 24 and 25 as the stream stores them
  bool applies_ = false;
  std::int64_t position_ = 0;
};

// Writes the stream appended to the program file `program`, from its first byte to the file's
// end, or the stream inside a page. Refused, with nothing written, when no stream is appended (also
// for a bare stream) or the appended stream's header does not load.
Result<> UnwrapStream(ByteSource& program, const ByteWriter& write);

}  // namespace tarvomi
