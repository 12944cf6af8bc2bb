#pragma once

#include <cstddef>
#include <cstdint>

#include "frames/BitmapRecord.h"
#include "frames/SharedBands.h"

namespace tarvomi {

// A frame's 15-bit pixels as 32-bit 0xffRRGGBB pixels, each 5-bit channel widened by repeating
// its top three bits below it (as a 24-bit screen shows it), the top bit of a 15-bit word
// ignored; in vector registers where the processor has them. A screen draws a 32-bit picture as
// it is, where a 15-bit one is converted again on every draw.
// `destination` holds `height` lines of at least `width` pixels, `stride` bytes apart.
void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride);

// As above, the lines of a large frame converted in bands shared with `helpers`.
void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride, SharedBands& helpers);

}  // namespace tarvomi
