/*
 * Turns generated glyph pixels into Qt icons, with separate pictures for the enabled and disabled
 * states.
 */
#include "player/linux/Glyphs.h"

#include <QImage>
#include <QPixmap>

namespace tarvomi::qt {
namespace {

QPixmap PixmapOf(const GlyphPicture& picture) {
  // QImage only borrows the pixels; a row takes four bytes per pixel, so a side of 16 gives 64.
  const QImage image(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Side,
                     picture.Side, picture.Side * 4, QImage::Format_ARGB32);
  return QPixmap::fromImage(image);  // a deep copy: the pixels go with the picture
}

}  // namespace

QIcon GlyphIcon(Glyph glyph) {
  QIcon icon;
  icon.addPixmap(PixmapOf(GlyphPixels(glyph, true)), QIcon::Normal);
  icon.addPixmap(PixmapOf(GlyphPixels(glyph, false)), QIcon::Disabled);
  return icon;
}

QIcon WindowIcon() {
  return QIcon(PixmapOf(WindowIconPixels()));
}

}  // namespace tarvomi::qt
