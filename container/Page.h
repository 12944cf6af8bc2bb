#pragma once

// An animation page: the browser player's page (tarvomi-player.html) with a bare stream inside,
// compressed in zlib's format and written as base64 text in one element the page's scripts read
// and never run:
//   <script id="tarvomi-stream" type="application/octet-stream" data-compression="deflate">
//   BASE64</script>
// placed before the page's closing </body>. The page opens from the file system with no server.
// Pages written before the stream was compressed have no data-compression attribute and hold
// the stream's own bytes; they are read as well.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/Wrapping.h"
#include "frames/MemoryBudget.h"
#include "frames/Result.h"
#include "stream/ByteSource.h"

namespace tarvomi {

// Whether the file is a page (it starts with an HTML document type, a byte-order mark allowed).
Result<bool> IsPage(ByteSource& file);

// Writes the player page `player` with the bare stream `stream` inside. Refused, with nothing
// written, when the page is none the build made (it has no place for a stream, or carries one),
// or when `stream` does not start with a stream whose header loads.
Result<> WritePage(std::span<const std::uint8_t> player, ByteSource& stream,
                   const ByteWriter& write);

// The bare stream inside a page; a failure when the page holds none, its text or compressed
// data is damaged or cut short, or the stream is longer than `limit` bytes (memory).
Result<std::vector<std::uint8_t>> StreamOfPage(ByteSource& page,
                                               std::int64_t limit = DefaultMemoryBudget());

// A stream compressed in zlib's format (as a page holds it, once its base64 is decoded),
// inflated; a failure when the data is damaged or cut short or the stream is longer than
// `limit` bytes.
Result<std::vector<std::uint8_t>> InflateStream(std::span<const std::uint8_t> compressed,
                                                std::int64_t limit = DefaultMemoryBudget());

// Why a page's stream longer than `limit` bytes is refused.
std::string StreamTooLargeText(std::int64_t limit);

}  // namespace tarvomi
