#include "tools/ImageFrames.h"

#include <QImageReader>

#include "tools/ToolError.h"

namespace tarvomi {

void ForEachImageFrame(
    const QStringList& paths,
    const std::function<void(const QImage& frame, const QString& path)>& onFrame) {
  for (const QString& path : paths) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const int imageCount = reader.imageCount();
    int framesRead = 0;
    for (;;) {
      QImage image;
      if (!reader.read(&image)) {
        if (framesRead == 0) {
          throw ToolError(QStringLiteral("%1: cannot read the image: %2")
                              .arg(path, reader.errorString())
                              .toStdString());
        }
        break;
      }
      ++framesRead;
      onFrame(image.convertToFormat(QImage::Format_RGB555), path);
      if (!reader.supportsAnimation() || (imageCount > 0 && framesRead >= imageCount)) {
        break;
      }
    }
  }
}

}  // namespace tarvomi
