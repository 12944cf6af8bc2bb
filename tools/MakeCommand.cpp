#include <QFile>
#include <optional>

#include "tools/CommandLine.h"
#include "tools/FrameSizeCheck.h"
#include "tools/ImageFrames.h"
#include "tools/PlayerPrefix.h"
#include "tools/StreamFileWriter.h"
#include "tools/ToolCommands.h"
#include "tools/ToolError.h"

namespace tarvomi {

int RunMakeCommand(const QStringList& arguments) {
  const QString command = QStringLiteral("make");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Makes an animation file from images (PNG, BMP, JPEG, GIF, PPM and the other "
                     "formats Qt reads; every frame of an animated GIF). All frames must have one "
                     "size. The file is written only when every image was read."));
  const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                  QStringLiteral("The file to write: a program that plays the "
                                                 "animation, or a bare stream when OUT ends in "
                                                 "\".kaf\"."),
                                  QStringLiteral("OUT"));
  const QCommandLineOption pingPong(QStringLiteral("ping-pong"),
                                    QStringLiteral("Play back and forth instead of cycling."));
  const QCommandLineOption source(QStringLiteral("source"),
                                  QStringLiteral("The source path to record (default: the first "
                                                 "image's path)."),
                                  QStringLiteral("TEXT"));
  const QCommandLineOption player(
      QStringLiteral("player"),
      QStringLiteral("The padded player program (default: tarvomi-player beside this tool)."),
      QStringLiteral("PATH"));
  parser.addOptions({output, player, pingPong, source});
  parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The images, in order."),
                               QStringLiteral("IMAGE..."));
  if (const auto exit = ParseCommandLine(parser, command, arguments)) {
    return *exit;
  }
  const QStringList images = parser.positionalArguments();
  if (!parser.isSet(output)) {
    return UsageError(command, QStringLiteral("the output file is missing (-o OUT)"));
  }
  if (images.isEmpty()) {
    return UsageError(command, QStringLiteral("no images given"));
  }

  StreamSettings settings;
  settings.Cycling = !parser.isSet(pingPong);
  settings.SourcePath = (parser.isSet(source) ? parser.value(source).toLocal8Bit()
                                              : QFile::encodeName(images.first()))
                            .toStdString();
  const QString outputPath = parser.value(output);
  const QByteArray prefix = PlayerPrefixFor(outputPath, parser.value(player));
  std::optional<StreamFileWriter> writer;
  ForEachImageFrame(images, [&](const QImage& frame, const QString& path) {
    if (!writer) {
      CheckFrameSize(frame.width(), frame.height(), path);
      settings.FrameWidth = frame.width();
      settings.FrameHeight = frame.height();
      writer.emplace(outputPath, settings, prefix);
    } else if (frame.width() != settings.FrameWidth || frame.height() != settings.FrameHeight) {
      throw ToolError(
          QStringLiteral("%1: the frame is %2 x %3 pixels, the first frame %4 x %5; all "
                         "frames must have one size")
              .arg(path)
              .arg(frame.width())
              .arg(frame.height())
              .arg(settings.FrameWidth)
              .arg(settings.FrameHeight)
              .toStdString());
    }
    writer->AddFrame(FrameView{reinterpret_cast<const std::uint16_t*>(frame.constBits()),
                               frame.width(), frame.height(), frame.bytesPerLine() / 2});
  });
  writer->Commit(!prefix.isEmpty());
  return 0;
}

}  // namespace tarvomi
