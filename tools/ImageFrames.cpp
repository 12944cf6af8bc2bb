#include "tools/ImageFrames.h"

#include <QFile>
#include <QImageReader>
#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/MemoryBudget.h"
#include "stream/ByteSource.h"
#include "tools/BmpStructure.h"
#include "tools/CommandLine.h"
#include "tools/FrameConversion.h"
#include "tools/FrameSizeCheck.h"
#include "tools/GifStructure.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

// What Qt's image readers report while a picture is read, kept instead of printed. The JPEG
// reader meets damaged data it can work around (a file cut short, whose missing part it fills
// in grey; bytes where a marker belongs) and says so only as a warning, handing over the
// picture all the same: such a picture is refused. Other readers' warnings are notes beside
// the picture (libpng on a colour profile it does not take, libtiff on a tag it does not know);
// their damage fails the read itself, and the first message then tells the cause.
class ReaderMessages {
 public:
  ReaderMessages() : previous_(qInstallMessageHandler(&ReaderMessages::Record)) {}
  ~ReaderMessages() { qInstallMessageHandler(previous_); }
  ReaderMessages(const ReaderMessages&) = delete;
  ReaderMessages& operator=(const ReaderMessages&) = delete;

  struct Reports {
    std::optional<std::string> Damage;  // escaped for the terminal, as the next one
    std::optional<std::string> First;
  };
  // What was reported since the last call.
  Reports Take() {
    Reports reports;
    for (const Message& message : messages_) {
      if (!reports.First) reports.First = PrintableText(message.Text);
      if (message.Damage && !reports.Damage) reports.Damage = PrintableText(message.Text);
    }
    messages_.clear();
    return reports;
  }

 private:
  struct Message {
    std::string Text;
    bool Damage;
  };

  static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const bool jpeg =
        context.category != nullptr && std::string_view(context.category) == "qt.gui.imageio.jpeg";
    messages_.push_back(Message{text.toStdString(), jpeg || type != QtWarningMsg});
  }

  static inline std::vector<Message> messages_;
  QtMessageHandler previous_;
};

// Damage that the file's structure shows and Qt's reader does not report.
std::optional<std::string> StructuralDamage(const QByteArray& format, QFile& file) {
  if (format != "gif" && format != "bmp") return std::nullopt;
  file.seek(0);
  const QByteArray bytes = file.readAll();
  file.seek(0);
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size()));
  return format == "gif" ? GifDamage(data) : BmpDamage(data);
}

// Whether a PNG file carries an animation: an acTL chunk before its first picture data. Qt's
// reader shows only the first picture of one; FFmpeg's reads them all.
bool IsAnimatedPng(QFile& file) {
  if (!file.seek(8)) return false;  // behind the signature
  for (;;) {
    const QByteArray chunk = file.read(8);  // length and type
    if (chunk.size() < 8) return false;
    const QByteArray type = chunk.mid(4, 4);
    if (type == "acTL") return true;
    if (type == "IDAT") return false;
    const auto length = (static_cast<std::uint32_t>(static_cast<std::uint8_t>(chunk[0])) << 24) |
                        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(chunk[1])) << 16) |
                        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(chunk[2])) << 8) |
                        static_cast<std::uint32_t>(static_cast<std::uint8_t>(chunk[3]));
    if (!file.seek(file.pos() + std::int64_t{length} + 4)) return false;  // data and CRC
  }
}

// The most a picture may take, in Qt's unit: the memory available less the system's reserve.
int AllocationLimitMegabytes() {
  const std::int64_t megabytes = DefaultMemoryBudget() >> 20;
  return static_cast<int>(std::clamp<std::int64_t>(megabytes, 1, INT_MAX));
}

}  // namespace

bool ReadsThroughQt(const std::filesystem::path& path) {
  QFile file;
  if (!file.open(OpenRegularFileForReading(path), QIODevice::ReadOnly,
                 QFileDevice::AutoCloseHandle)) {
    return false;
  }
  const QByteArray format = QImageReader::imageFormat(&file);
  if (format == "png") return !IsAnimatedPng(file);
  return !format.isEmpty();
}

void ForEachImageFrame(
    const std::vector<std::filesystem::path>& paths, const QColor& background,
    const std::function<void(const QImage& frame, const std::filesystem::path& path)>& onFrame) {
  ReaderMessages messages;
  for (const std::filesystem::path& path : paths) {
    QFile file;
    if (!file.open(OpenRegularFileForReading(path), QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle)) {
      FailFor(path, "cannot read the image: " + PrintableText(file.errorString().toStdString()));
    }
    // The name's extension is a hint; the reader looks at the content when it does not fit.
    QImageReader reader(&file,
                        QByteArray::fromStdString(path.extension().string()).mid(1).toLower());
    reader.setAutoTransform(true);
    // The size comes first, so that no reader is asked for more memory than a frame can take:
    // some readers allocate what a header claims without Qt's allocation limit.
    const QSize size = reader.size();
    if (!size.isValid()) {
      const bool readable = reader.canRead();
      const ReaderMessages::Reports reports = messages.Take();
      FailFor(path, "cannot read the image: " +
                        (reports.First ? *reports.First
                         : readable    ? std::string("its reader does not tell its size")
                                       : PrintableText(reader.errorString().toStdString())));
    }
    CheckFrameSize(size.width(), size.height(), PrintableText(path.string()));
    // Qt's default limit of 128 MB per picture refuses frames the format can hold; the size is
    // within the format's limits, so the picture may take what it needs of the memory there is
    // (a few bytes of a highly compressed format may claim the largest frame).
    reader.setAllocationLimit(AllocationLimitMegabytes());
    if (const auto damage = StructuralDamage(reader.format(), file)) FailFor(path, *damage);
    const int imageCount = reader.imageCount();
    int framesRead = 0;
    for (;;) {
      QImage image;
      bool read = false;
      try {
        read = reader.read(&image);
      } catch (const std::bad_alloc&) {
        FailFor(path, "not enough memory to read the image");
      }
      const ReaderMessages::Reports reports = messages.Take();
      if (!read) {
        const std::string cause =
            reports.First ? *reports.First : PrintableText(reader.errorString().toStdString());
        if (framesRead == 0) FailFor(path, "cannot read the image: " + cause);
        if (imageCount > 0 && framesRead < imageCount) {
          FailFor(path, "the animation breaks off after " + std::to_string(framesRead) +
                            " of its " + std::to_string(imageCount) + " frames: " + cause);
        }
        break;
      }
      if (reports.Damage) FailFor(path, "the image is damaged: " + *reports.Damage);
      ++framesRead;
      const QImage frame = ToFrame15(image, background);
      if (frame.isNull()) {
        FailFor(path, "not enough memory to convert the image");  // Qt's allocation failed
      }
      onFrame(frame, path);
      if (!reader.supportsAnimation() || (imageCount > 0 && framesRead >= imageCount)) {
        break;
      }
    }
  }
}

}  // namespace tarvomi
