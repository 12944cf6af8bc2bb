/*
 * Draws the button pictures from plain shapes on a transparent pixmap, at coordinates fixed for
 * the side GlyphSide gives. GlyphIcon runs DrawGlyph once in colour and once greyed, and QIcon
 * picks between the two by the button's state. WindowIcon is drawn apart from them, as one opaque
 * picture.
 */
#include "player/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvomi {
namespace {

// Draws one glyph in full colour, or greyed with a light shadow for the disabled image.
QPixmap DrawGlyph(Glyph glyph, bool enabled) {
  const int side = GlyphSide(glyph);
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Disabled, all colours become the same grey, so inner details vanish: SaveAnimation turns into
  // a plain 12 x 12 square.
  const auto pick = [enabled](QColor color) { return enabled ? color : QColor(128, 128, 128); };
  const QColor green = pick(QColor(0, 160, 0));
  const QColor red = pick(QColor(200, 0, 0));
  const QColor blue = pick(QColor(0, 0, 200));
  const QColor dark = pick(QColor(40, 40, 40));
  switch (glyph) {
    case Glyph::Play: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(green);
      painter.drawPolygon(QPolygon({QPoint(4, 2), QPoint(12, 8), QPoint(4, 14)}));
      break;
    }
    case Glyph::Stop:
      painter.fillRect(4, 4, 8, 8, red);
      break;
    case Glyph::Step:
      painter.fillRect(3, 3, 2, 10, blue);
      painter.setPen(Qt::NoPen);
      painter.setBrush(blue);
      painter.drawPolygon(QPolygon({QPoint(7, 3), QPoint(13, 8), QPoint(7, 13)}));
      break;
    case Glyph::SaveAnimation:
      painter.fillRect(2, 2, 12, 12, dark);
      painter.fillRect(4, 2, 8, 5, pick(QColor(230, 230, 230)));
      painter.fillRect(5, 10, 6, 4, pick(QColor(160, 160, 160)));
      break;
    case Glyph::SaveImages:
      // Back to front: i = 2 puts a sheet at (6, 6), i = 0 the last at (2, 2), over the others.
      for (int i = 2; i >= 0; --i) {
        const QRect sheet(2 + 2 * i, 2 + 2 * i, 9, 9);
        painter.fillRect(sheet, pick(QColor(255, 255, 255)));
        painter.setPen(dark);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so 8 x 8
        // keeps it within the 9 x 9 sheet.
        painter.drawRect(sheet.adjusted(0, 0, -1, -1));
      }
      painter.fillRect(7, 7, 5, 3, pick(QColor(0, 120, 220)));
      painter.fillRect(7, 10, 5, 2, green);
      break;
    case Glyph::Reversing: {
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(QPen(blue, 2));
      // Angles count in sixteenths of a degree, counter-clockwise from three o'clock. The arcs run
      // from 30 to 180 and from 210 to 360 degrees; the arrowheads below sit at their ends, left
      // and right.
      painter.drawArc(QRect(3, 3, 12, 12), 30 * 16, 150 * 16);
      painter.drawArc(QRect(3, 3, 12, 12), 210 * 16, 150 * 16);
      painter.setPen(Qt::NoPen);
      painter.setBrush(blue);
      painter.drawPolygon(QPolygon({QPoint(1, 9), QPoint(6, 9), QPoint(3, 13)}));
      painter.drawPolygon(QPolygon({QPoint(12, 9), QPoint(17, 9), QPoint(15, 5)}));
      break;
    }
    case Glyph::ResetSize:
      painter.setPen(dark);
      painter.drawRect(2, 2, 11, 11);
      painter.setPen(blue);
      painter.drawLine(3, 3, 12, 12);
      painter.drawLine(12, 3, 3, 12);
      break;
  }
  painter.end();
  if (!enabled) {
    // The disabled image: the grey picture over a white copy moved one pixel down and right.
    QPixmap embossed(side, side);
    embossed.fill(Qt::transparent);
    QPainter emboss(&embossed);
    QPixmap white = pixmap;
    QPainter whiten(&white);
    // SourceIn keeps the copy's transparency and replaces its colour, which leaves a white
    // silhouette of the glyph.
    whiten.setCompositionMode(QPainter::CompositionMode_SourceIn);
    whiten.fillRect(white.rect(), Qt::white);
    whiten.end();
    emboss.drawPixmap(1, 1, white);
    emboss.drawPixmap(0, 0, pixmap);
    return embossed;
  }
  return pixmap;
}

}  // namespace

int GlyphSide(Glyph glyph) {
  // The right arrowhead of Reversing reaches x = 17, which a side of 16 would cut off.
  return glyph == Glyph::Reversing ? 18 : 16;
}

QIcon GlyphIcon(Glyph glyph) {
  QIcon icon;
  icon.addPixmap(DrawGlyph(glyph, true), QIcon::Normal);
  icon.addPixmap(DrawGlyph(glyph, false), QIcon::Disabled);
  return icon;
}

QIcon WindowIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::black);
  QPainter painter(&pixmap);
  // Pixels 0 and 15 stay black on each side, as a border.
  painter.fillRect(1, 1, 14, 14, QColor(0, 0, 128));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 0));
  painter.drawEllipse(3, 3, 7, 7);
  painter.setBrush(QColor(255, 0, 0));
  painter.drawEllipse(8, 8, 6, 6);
  painter.end();
  return QIcon(pixmap);
}

}  // namespace tarvomi
