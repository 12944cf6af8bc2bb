/*
 * Draws small pictures from character maps held in the code, with no image files. A glyph picks
 * its map, each character of the map is turned into one pixel value, and the pixels are collected
 * line by line from the top into a square picture. The disabled form is not drawn separately: it
 * is derived from the enabled pixels, using only whether a pixel is transparent. Nothing is cached
 * or shared, so each call builds a new picture that the caller owns.
 */
#include "playback/Glyphs.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvomi {
namespace {

// One character a pixel: '.' transparent, every other character a colour of the palette below.
constexpr const char* kPlayMap[] = {
    "................", "................", "....g...........", "....gg..........",
    "....ggg.........", "....ggggg.......", "....gggggg......", "....ggggggg.....",
    "....ggggggg.....", "....gggggg......", "....ggggg.......", "....ggg.........",
    "....gg..........", "....g...........", "................", "................",
};
constexpr const char* kStopMap[] = {
    "................", "................", "................", "................",
    "....rrrrrrrr....", "....rrrrrrrr....", "....rrrrrrrr....", "....rrrrrrrr....",
    "....rrrrrrrr....", "....rrrrrrrr....", "....rrrrrrrr....", "....rrrrrrrr....",
    "................", "................", "................", "................",
};
constexpr const char* kStepMap[] = {
    "................", "................", "................", "...bb..b........",
    "...bb..bb.......", "...bb..bbb......", "...bb..bbbb.....", "...bb..bbbbb....",
    "...bb..bbbbb....", "...bb..bbbb.....", "...bb..bbb......", "...bb..bb.......",
    "...bb..b........", "................", "................", "................",
};
constexpr const char* kSaveAnimationMap[] = {
    "................", "................", "..kkwwwwwwwwkk..", "..kkwwwwwwwwkk..",
    "..kkwwwwwwwwkk..", "..kkwwwwwwwwkk..", "..kkwwwwwwwwkk..", "..kkkkkkkkkkkk..",
    "..kkkkkkkkkkkk..", "..kkkkkkkkkkkk..", "..kkksssssskkk..", "..kkksssssskkk..",
    "..kkksssssskkk..", "..kkksssssskkk..", "................", "................",
};
constexpr const char* kSaveImagesMap[] = {
    "................", "................", "..kkkkkkkkk.....", "..kWWWWWWWk.....",
    "..kWWWWWWWkkk...", "..kWWWWWWWkWk...", "..kWWWWWWWkWkkk.", "..kWWWWccccckWk.",
    "..kWWWWccccckWk.", "..kWWWWccccckWk.", "..kkkkkgggggkWk.", "....kWWgggggkWk.",
    "....kkkkkkkkkWk.", "......kWWWWWWWk.", "......kkkkkkkkk.", "................",
};
// The one map of 18 lines by 18 characters; GlyphSide names this size separately, so the two must
// change together.
constexpr const char* kReversingMap[] = {
    "..................", "..................", ".......bbbb.......", ".....bbbbbbbb.....",
    "....bbb....bbb....", "...bb........bb...", "...bb........bbb..", "..bb.........bbb..",
    "..bb........bbbbb.", ".bbbbb........bb..", "..bbb.........bb..", "..bbb........bb...",
    "...bb........bb...", "....bbb....bbb....", ".....bbbbbbbb.....", ".......bbbb.......",
    "..................", "..................",
};
constexpr const char* kResetSizeMap[] = {
    "................", "................", "..kkkkkkkkkkkk..", "..kb........bk..",
    "..k.b......b.k..", "..k..b....b..k..", "..k...b..b...k..", "..k....bb....k..",
    "..k....bb....k..", "..k...b..b...k..", "..k..b....b..k..", "..k.b......b.k..",
    "..kb........bk..", "..kkkkkkkkkkkk..", "................", "................",
};
// No '.' occurs here, which is what keeps the icon opaque.
constexpr const char* kWindowIconMap[] = {
    "KKKKKKKKKKKKKKKK", "KnnnnnnnnnnnnnnK", "KnnnnnnnnnnnnnnK", "KnnnnnnnnnnnnnnK",
    "KnnnyyyyynnnnnnK", "KnnyyyyyyynnnnnK", "KnnyyyyyyynnnnnK", "KnnyyyyyyynnnnnK",
    "KnnyyyyyyynnnnnK", "KnnnyyyyyRRRRnnK", "KnnnnnnnRRRRRRnK", "KnnnnnnnRRRRRRnK",
    "KnnnnnnnRRRRRRnK", "KnnnnnnnnRRRRnnK", "KnnnnnnnnnnnnnnK", "KKKKKKKKKKKKKKKK",
};

// Case matters: 'k' is dark but 'K' black, 'w' light grey but 'W' white. Every listed colour has
// alpha 255, so even black is not 0, and GlyphPixels can take 0 to mean transparent. A letter
// without a case here becomes a hole in the picture and raises no error.
std::uint32_t ColourOf(char code) {
  switch (code) {
    case 'g':
      return 0xFF00A000;  // green
    case 'r':
      return 0xFFC80000;  // red
    case 'b':
      return 0xFF0000C8;  // blue
    case 'k':
      return 0xFF282828;  // dark
    case 'w':
      return 0xFFE6E6E6;  // light grey
    case 's':
      return 0xFFA0A0A0;  // grey
    case 'W':
      return 0xFFFFFFFF;  // white
    case 'c':
      return 0xFF0078DC;  // sky
    case 'K':
      return 0xFF000000;  // black
    case 'n':
      return 0xFF000080;  // navy
    case 'y':
      return 0xFFFFFF00;  // yellow
    case 'R':
      return 0xFFFF0000;  // bright red
    default:
      return 0;  // transparent
  }
}

constexpr std::uint32_t kDisabledGrey = 0xFF808080;
constexpr std::uint32_t kShadowWhite = 0xFFFFFFFF;

// The side is the number of lines, deduced from the array. Each line must have as many characters
// as there are lines: a shorter or longer one would shift all pixels after it, since they are
// appended without a check.
template <std::size_t Lines>
GlyphPicture FromMap(const char* const (&map)[Lines]) {
  GlyphPicture picture;
  picture.Side = static_cast<int>(Lines);
  picture.Pixels.reserve(Lines * Lines);
  for (const char* line : map) {
    for (const char code : std::string_view(line)) picture.Pixels.push_back(ColourOf(code));
  }
  return picture;
}

GlyphPicture EnabledPicture(Glyph glyph) {
  switch (glyph) {
    case Glyph::Play:
      return FromMap(kPlayMap);
    case Glyph::Stop:
      return FromMap(kStopMap);
    case Glyph::Step:
      return FromMap(kStepMap);
    case Glyph::SaveAnimation:
      return FromMap(kSaveAnimationMap);
    case Glyph::SaveImages:
      return FromMap(kSaveImagesMap);
    case Glyph::Reversing:
      return FromMap(kReversingMap);
    case Glyph::ResetSize:
      return FromMap(kResetSizeMap);
  }
  // Reached only by a value outside the enumeration, as each glyph has its case above.
  return FromMap(kPlayMap);
}

}  // namespace

int GlyphSide(Glyph glyph) {
  return glyph == Glyph::Reversing ? 18 : 16;
}

GlyphPicture GlyphPixels(Glyph glyph, bool enabled) {
  GlyphPicture picture = EnabledPicture(glyph);
  if (enabled) {
    return picture;
  }
  const int side = picture.Side;
  // Starts fully transparent, so pixels that neither pass below touches stay see-through.
  GlyphPicture disabled{side, std::vector<std::uint32_t>(picture.Pixels.size(), 0)};
  const auto at = [side](int x, int y) { return static_cast<std::size_t>(y * side + x); };
  // The white copy goes down first. Both loops stop one short of the side because they write at x
  // + 1 and y + 1; a pixel in the last line or column would cast no shadow.
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      if (picture.Pixels[at(x, y)] != 0) disabled.Pixels[at(x + 1, y + 1)] = kShadowWhite;
    }
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (picture.Pixels[at(x, y)] != 0) disabled.Pixels[at(x, y)] = kDisabledGrey;
    }
  }
  return disabled;
}

GlyphPicture WindowIconPixels() {
  return FromMap(kWindowIconMap);
}

}  // namespace tarvomi
