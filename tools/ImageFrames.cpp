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
#include "tools/CapturedStderr.h"
#include "tools/CommandLine.h"
#include "tools/FrameConversion.h"
#include "tools/FrameDurations.h"
#include "tools/FrameSizeCheck.h"
#include "tools/GifStructure.h"
#include "tools/PictureCanvas.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

// What Qt's image readers report while a picture is read, kept instead of printed. The JPEG
// reader meets damaged data it can work around (a file cut short, whose missing part it fills
// in grey; bytes where a marker belongs) and says so only as a warning, handing over the
// picture all the same: such a picture is refused. Other readers' warnings are notes beside
// the picture (libpng on a colour profile it does not take, libtiff on a tag it does not know);
// their damage fails the read itself, and the first message then tells the cause. What the
// libraries below the readers print on the standard error themselves (libpng's and libtiff's
// errors) is kept the same way, as notes.
class ReaderMessages {
 public:
  ReaderMessages() : previous_(qInstallMessageHandler(&ReaderMessages::Record)) {}
  ~ReaderMessages() { qInstallMessageHandler(previous_); }
  ReaderMessages(const ReaderMessages&) = delete;
  ReaderMessages& operator=(const ReaderMessages&) = delete;

  // Runs a call into a reader with the standard error captured.
  template <typename Call>
  auto Capture(Call&& call) {
    CapturedStderr captured;
    struct Keep {
      CapturedStderr& Captured;
      ~Keep() {
        if (std::string text = Captured.Take(); !text.empty()) {
          messages_.push_back(Message{std::move(text), false});
        }
      }
    } keep{captured};
    return call();
  }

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
Result<> CheckStructure(const QByteArray& format, QFile& file) {
  if (format != "gif" && format != "bmp") return {};
  file.seek(0);
  const QByteArray bytes = file.readAll();
  file.seek(0);
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size()));
  return format == "gif" ? CheckGifStructure(data) : CheckBmpStructure(data);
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

// How many pages (image file directories) a TIFF file chains, up to `most`: "II" (little-endian)
// or "MM" (big-endian), 42 in that order, the offset of the first directory; each directory is
// its count of 12-byte entries (16 bits) and the entries, then the offset of the next one, 0
// after the last.
int TiffPageCount(QFile& file, int most) {
  file.seek(0);
  const QByteArray header = file.read(8);
  if (header.size() < 8 || (!header.startsWith("II") && !header.startsWith("MM"))) return 0;
  const bool little = header[0] == 'I';
  const auto number = [little](const QByteArray& bytes, int at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const auto byte = static_cast<std::uint8_t>(bytes[little ? at + size - 1 - i : at + i]);
      value = value << 8 | byte;
    }
    return value;
  };
  std::uint32_t next = number(header, 4, 4);
  int pages = 0;
  while (next != 0 && pages < most && file.seek(next)) {
    const QByteArray count = file.read(2);
    if (count.size() < 2) break;
    ++pages;
    if (!file.seek(std::int64_t{next} + 2 + 12 * std::int64_t{number(count, 0, 2)})) break;
    const QByteArray link = file.read(4);
    if (link.size() < 4) break;
    next = number(link, 0, 4);
  }
  file.seek(0);
  return pages;
}

// The first bytes of a file, where its headers tell the picture's size.
std::vector<std::uint8_t> FileHead(QFile& file) {
  file.seek(0);
  const QByteArray bytes = file.read(64);
  file.seek(0);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

bool ReadsThroughQt(const std::filesystem::path& path) {
  QFile file;
  if (!file.open(ValueOrFail(OpenRegularFileForReading(path), path), QIODevice::ReadOnly,
                 QFileDevice::AutoCloseHandle)) {
    return false;
  }
  ReaderMessages messages;
  const QByteArray format = messages.Capture([&] { return QImageReader::imageFormat(&file); });
  // FFmpeg's GIF decoder composes an animation's pictures as browsers do (Qt's leaves a
  // picture's block standing where the next one's colour table differs).
  if (format == "gif") return false;
  if (format == "png") return !IsAnimatedPng(file);
  return !format.isEmpty();
}

std::uint32_t ForEachImageFrame(
    const std::vector<std::filesystem::path>& paths, const QColor& background,
    const std::function<void(const QImage& frame, const std::filesystem::path& path)>& onFrame) {
  ReaderMessages messages;
  FrameDurations delays;
  for (const std::filesystem::path& path : paths) {
    QFile file;
    if (!file.open(ValueOrFail(OpenRegularFileForReading(path), path), QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle)) {
      FailFor(path, "cannot read the image: " + PrintableText(file.errorString().toStdString()));
    }
    // The content tells the format, as every viewer reads a picture; the name's extension
    // does not.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The size comes first, from the file's own headers where they tell it, so that no reader
    // is asked for more memory than the file can justify: some readers allocate the canvas a
    // header claims as soon as they are asked for the size.
    const std::int64_t memoryLimit = PictureMemoryLimit(file.size(), DefaultMemoryBudget());
    const auto checkCanvas = [&](std::int64_t width, std::int64_t height) {
      CheckFrameSize(width, height, PrintableText(path.string()));
      if (width * height * 4 > memoryLimit) {
        FailFor(path, "the picture claims " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels, more than its " +
                          std::to_string(file.size()) + " bytes can hold (decoding it would " +
                          "take over " + std::to_string(memoryLimit >> 20) + " MB)");
      }
    };
    const std::optional<CanvasSize> canvas = ContainerCanvas(FileHead(file));
    if (canvas) checkCanvas(canvas->Width, canvas->Height);
    QSize size = messages.Capture([&] { return reader.size(); });
    // Qt's bitmap reader tells the size of a picture stored top down with a negative height.
    if (canvas && reader.format() == "bmp") {
      size = QSize(static_cast<int>(canvas->Width), static_cast<int>(canvas->Height));
    }
    if (!size.isValid()) {
      const bool readable = messages.Capture([&] { return reader.canRead(); });
      const ReaderMessages::Reports reports = messages.Take();
      FailFor(path, "cannot read the image: " +
                        (reports.First ? *reports.First
                         : readable    ? std::string("its reader does not tell its size")
                                       : PrintableText(reader.errorString().toStdString())));
    }
    checkCanvas(size.width(), size.height());
    reader.setAllocationLimit(
        static_cast<int>(std::clamp<std::int64_t>(memoryLimit >> 20, 1, INT_MAX)));
    if (const Result<> whole = CheckStructure(reader.format(), file); !whole) {
      FailFor(path, whole.Message());
    }
    // Qt's TIFF reader finds no page past the first.
    if (reader.format() == "tiff") {
      if (const int pages = TiffPageCount(file, 2); pages > 1) {
        FailFor(path,
                "a TIFF file of several pages; make takes one picture from each such "
                "file (pages can be split with: convert FILE page-%03d.png)");
      }
    }
    const int imageCount = messages.Capture([&] { return reader.imageCount(); });
    int framesRead = 0;
    for (;;) {
      QImage image;
      bool read = false;
      try {
        read = messages.Capture([&] { return reader.read(&image); });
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
      if (reader.supportsAnimation() && reader.nextImageDelay() > 0) {
        delays.Add(std::int64_t{reader.nextImageDelay()} * 1000);
      }
      onFrame(frame, path);
      if (!reader.supportsAnimation() || (imageCount > 0 && framesRead >= imageCount)) {
        break;
      }
    }
  }
  return delays.MostCommon().value_or(0);
}

}  // namespace tarvomi
