#pragma once

#include <QColor>
#include <QImage>

namespace tarvomi {

// A picture as a 15-bit frame (QImage::Format_RGB555): each 8-bit channel keeps its top five
// bits. A picture with an alpha channel is first composited over `background` (straight or
// premultiplied alpha, as the reader delivers it), so that the colour values of transparent
// pixels never show. An opaque picture is converted as it
// is. A null image when memory runs out.
QImage ToFrame15(const QImage& picture, const QColor& background);

}  // namespace tarvomi
