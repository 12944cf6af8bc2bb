#include "tools/ImageFrames.h"

#include <QFile>
#include <QImageReader>

#include "stream/ByteSource.h"
#include "tools/FrameConversion.h"
#include "tools/FrameSizeCheck.h"
#include "tools/GifStructure.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what) {
  throw ToolError(path.string() + ": " + what);
}

}  // namespace

void ForEachImageFrame(
    const std::vector<std::filesystem::path>& paths, const QColor& background,
    const std::function<void(const QImage& frame, const std::filesystem::path& path)>& onFrame) {
  for (const std::filesystem::path& path : paths) {
    QFile file;
    if (!file.open(OpenRegularFileForReading(path), QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle)) {
      Fail(path, "cannot read the image: " + file.errorString().toStdString());
    }
    // The name's extension is a hint; the reader looks at the content when it does not fit.
    QImageReader reader(&file,
                        QByteArray::fromStdString(path.extension().string()).mid(1).toLower());
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
      CheckFrameSize(size.width(), size.height(), path.string());
      // Qt's default limit of 128 MB per picture refuses frames the format can hold; the size
      // is within the format's limits, so the picture may take what it needs.
      reader.setAllocationLimit(0);
    }
    if (reader.format() == "gif") {
      const QByteArray bytes = file.readAll();
      if (const auto damage = GifDamage(
              std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()))) {
        Fail(path, *damage);
      }
      file.seek(0);
    }
    const int imageCount = reader.imageCount();
    int framesRead = 0;
    for (;;) {
      QImage image;
      bool read = false;
      try {
        read = reader.read(&image);
      } catch (const std::bad_alloc&) {
        Fail(path, "not enough memory to read the image");
      }
      if (!read) {
        if (framesRead == 0) {
          Fail(path, "cannot read the image: " + reader.errorString().toStdString());
        }
        if (imageCount > 0 && framesRead < imageCount) {
          Fail(path, "the animation breaks off after " + std::to_string(framesRead) + " of its " +
                         std::to_string(imageCount) +
                         " frames: " + reader.errorString().toStdString());
        }
        break;
      }
      ++framesRead;
      const QImage frame = ToFrame15(image, background);
      if (frame.isNull()) {
        Fail(path, "not enough memory to convert the image");  // Qt's allocation failed
      }
      onFrame(frame, path);
      if (!reader.supportsAnimation() || (imageCount > 0 && framesRead >= imageCount)) {
        break;
      }
    }
  }
}

}  // namespace tarvomi
