#pragma once

#include <QIcon>

#include "playback/Glyphs.h"

namespace tarvomi::qt {

// A glyph's enabled and disabled pictures as one icon.
QIcon GlyphIcon(Glyph glyph);
// The window's own 16 x 16 icon.
QIcon WindowIcon();

}  // namespace tarvomi::qt
