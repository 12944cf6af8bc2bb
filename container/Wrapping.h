#pragma once

// A bare stream into a program file and back: the bytes are copied in blocks, never loaded, so
// any length takes little memory.

#include <cstdint>
#include <functional>
#include <span>

#include "frames/Result.h"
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

// Writes the stream appended to the program file `program`, from its first byte to the file's
// end, or the stream inside a page. Refused, with nothing written, when no stream is appended (also for a bare stream) or
// the appended stream's header does not load.
Result<> UnwrapStream(ByteSource& program, const ByteWriter& write);

}  // namespace tarvomi
