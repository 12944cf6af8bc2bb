#pragma once

#include <QIcon>
#include <QPixmap>

namespace tarvomi {

// The pictures of the play bar's buttons and the window icon, drawn at run time. Each button
// glyph has two images: one drawn while the button is enabled, one while it is disabled.
enum class Glyph { Play, Stop, Step, SaveAnimation, SaveImages, Reversing, ResetSize };

// Side of a glyph picture in pixels: 16, and 18 for Reversing.
int GlyphSide(Glyph glyph);
// The enabled and disabled images as one icon.
QIcon GlyphIcon(Glyph glyph);
// The window's own 16 x 16 icon.
QIcon WindowIcon();

}  // namespace tarvomi
