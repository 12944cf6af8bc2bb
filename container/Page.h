#pragma once

// An animation page: the browser player's page (tarvomi-player.html) with a bare stream inside,
// base64 text in one element the page's scripts read and never run:
//   <script id="tarvomi-stream" type="application/octet-stream">BASE64</script>
// placed before the page's closing </body>. The page opens from the file system with no server.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "container/Wrapping.h"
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

// The bare stream inside a page; a failure when the page holds none or its text is damaged.
Result<std::vector<std::uint8_t>> StreamOfPage(ByteSource& page);

}  // namespace tarvomi
