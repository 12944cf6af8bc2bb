#include "tools/FrameConversion.h"

#include <QPainter>

namespace tarvomi {

QImage ToFrame15(const QImage& picture, const QColor& background) {
  if (!picture.hasAlphaChannel()) {
    return picture.convertToFormat(QImage::Format_RGB555);
  }
  // Composited at 8 bits per channel, more than the 5 bits the frame keeps. (Qt 6.4 composites
  // a 16-bit picture onto a 16-bit canvas wrongly: 65535 red at alpha 0.33 over full red gave
  // 14476 instead of 65535.)
  QImage canvas(picture.size(), QImage::Format_RGB32);
  if (canvas.isNull()) {
    return {};
  }
  canvas.fill(QColor(background.rgb()));  // opaque
  QPainter painter(&canvas);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(0, 0, picture);
  painter.end();
  return canvas.convertToFormat(QImage::Format_RGB555);
}

}  // namespace tarvomi
