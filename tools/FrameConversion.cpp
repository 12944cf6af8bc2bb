#include "tools/FrameConversion.h"

#include <QPainter>

#include <cstdint>

namespace tarvomi {
namespace {

// A picture of 16 bits a channel: each channel keeps its top five bits, after compositing over
// the background at 16 bits (Qt's own conversions round to 8 bits on the way, which can carry a
// channel into the next 5-bit level).
QImage Deep15(const QImage& picture, const QColor& background) {
  const QImage straight = picture.convertToFormat(QImage::Format_RGBA64);
  QImage frame(picture.size(), QImage::Format_RGB555);
  if (straight.isNull() || frame.isNull()) return {};
  const std::uint32_t backgroundChannel[3] = {static_cast<std::uint32_t>(background.red()) * 257,
                                              static_cast<std::uint32_t>(background.green()) * 257,
                                              static_cast<std::uint32_t>(background.blue()) * 257};
  const bool opaque = !picture.hasAlphaChannel();
  for (int y = 0; y < picture.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint16_t*>(straight.constScanLine(y));
    auto* out = reinterpret_cast<std::uint16_t*>(frame.scanLine(y));
    for (int x = 0; x < picture.width(); ++x, in += 4) {
      const std::uint32_t alpha = opaque ? 65535 : in[3];
      std::uint16_t pixel = 0;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t value =
            alpha == 65535 ? in[c]
                           : static_cast<std::uint32_t>(
                                 (std::uint64_t{in[c]} * alpha +
                                  std::uint64_t{backgroundChannel[c]} * (65535 - alpha) + 32767) /
                                 65535);
        pixel = static_cast<std::uint16_t>(std::uint32_t{pixel} << 5 | value >> 11);
      }
      out[x] = pixel;
    }
  }
  return frame;
}

}  // namespace

QImage ToFrame15(const QImage& picture, const QColor& background) {
  if (picture.depth() == 64) return Deep15(picture, background);
  if (!picture.hasAlphaChannel()) {
    return picture.convertToFormat(QImage::Format_RGB555);
  }
  // Composited at 8 bits per channel, more than the 5 bits the frame keeps.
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
