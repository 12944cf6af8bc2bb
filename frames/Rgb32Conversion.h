#pragma once

#include <cstddef>
#include <cstdint>

#include "frames/BitmapRecord.h"
#include "frames/SharedBands.h"

namespace tarvomi {

// How a converted pixel lies in memory: a 32-bit word 0xffRRGGBB (the bytes B, G, R, A on a
// little-endian machine: the desktop toolkits' pictures), or the bytes R, G, B, A (a canvas's).
enum class PixelOrder { Argb32, Rgba };

// `count` pixels of a line, converted as below into the order given.
void ConvertLineToRgb32(const std::uint16_t* in, std::uint32_t* out, std::int32_t count,
                        PixelOrder order = PixelOrder::Argb32);

// A frame's 15-bit pixels as 32-bit 0xffRRGGBB pixels, each 5-bit channel widened by repeating
// its top three bits below it (as a 24-bit screen shows it), the top bit of a 15-bit word
// ignored; in vector registers where the processor has them. A screen draws a 32-bit picture as
// it is, where a 15-bit one is converted again on every draw.
// `destination` holds `height` lines of at least `width` pixels, `stride` bytes apart.
void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride);

// As above, the lines of a large frame converted in bands shared with `helpers`, into the order
// given.
void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride, SharedBands& helpers,
                         PixelOrder order = PixelOrder::Argb32);

}  // namespace tarvomi
