#pragma once

// The pictures of the play bar's buttons and the window icon, as pixels that both windows turn
// into their own images. Each button glyph has two pictures: one shown while the button is
// enabled, one while it is disabled.

#include <cstdint>
#include <vector>

namespace tarvomi {

enum class Glyph { Play, Stop, Step, SaveAnimation, SaveImages, Reversing, ResetSize };

// Side of a glyph picture in pixels: 16, and 18 for Reversing.
int GlyphSide(Glyph glyph);

// A square picture, lines from the top, each pixel 0xAARRGGBB (alpha 0: transparent, else 255).
struct GlyphPicture {
  int Side = 0;
  std::vector<std::uint32_t> Pixels;
};

// The enabled picture in full colour; the disabled one grey over a white copy moved one pixel
// down and right.
GlyphPicture GlyphPixels(Glyph glyph, bool enabled);

// The window's own 16 x 16 icon, opaque.
GlyphPicture WindowIconPixels();

}  // namespace tarvomi
