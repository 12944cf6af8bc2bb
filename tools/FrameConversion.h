#pragma once

#include <QColor>
#include <QImage>

namespace tarvomi {

// A picture as a 15-bit frame (QImage::Format_RGB555): each channel keeps its top five bits,
// of 8 bits as of 16 (no rounding, no dithering). A picture with an alpha channel is first
// composited over `background` (straight or premultiplied alpha, as the reader delivers it), so
// that the colour values of transparent pixels never show. A null image when memory runs out.
QImage ToFrame15(const QImage& picture, const QColor& background);

}  // namespace tarvomi
