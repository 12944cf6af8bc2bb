#include <QRegularExpression>

#include "tools/CommandLine.h"
#include "tools/DemoAnimation.h"
#include "tools/FrameSizeCheck.h"
#include "tools/PlayerPrefix.h"
#include "tools/StreamFileWriter.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolCommands.h"

namespace tarvomi {

int RunDemoCommand(const QStringList& arguments) {
  const QString command = QStringLiteral("demo");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Makes the built-in demo animation: a rendered-looking scene with moving, "
                     "shaded balls. The same options always give the same file."));
  const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                  QStringLiteral("The file to write: a program that plays the "
                                                 "animation, or a bare stream when OUT ends in "
                                                 "\".kaf\"."),
                                  QStringLiteral("OUT"));
  const QCommandLineOption size(QStringLiteral("size"),
                                QStringLiteral("Frame size in pixels (default 320x240)."),
                                QStringLiteral("WxH"), QStringLiteral("320x240"));
  const QCommandLineOption frames(QStringLiteral("frames"),
                                  QStringLiteral("Number of frames (default 36)."),
                                  QStringLiteral("N"), QStringLiteral("36"));
  const QCommandLineOption pingPong(QStringLiteral("ping-pong"),
                                    QStringLiteral("Play back and forth instead of cycling."));
  const QCommandLineOption player(
      QStringLiteral("player"),
      QStringLiteral("The padded player program (default: tarvomi-player beside this tool)."),
      QStringLiteral("PATH"));
  parser.addOptions({output, player, size, frames, pingPong});
  if (const auto exit = ParseCommandLine(parser, command, arguments)) {
    return *exit;
  }
  if (!parser.isSet(output)) {
    return UsageError(command, QStringLiteral("the output file is missing (-o OUT)"));
  }
  if (!parser.positionalArguments().isEmpty()) {
    return UsageError(
        command,
        QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  }
  static const QRegularExpression sizePattern(QStringLiteral("^(\\d{1,9})x(\\d{1,9})$"));
  const QRegularExpressionMatch sizeMatch = sizePattern.match(parser.value(size));
  if (!sizeMatch.hasMatch()) {
    return UsageError(command, QStringLiteral("--size takes WIDTHxHEIGHT, for example 320x240"));
  }
  bool countValid = false;
  const int frameCount = parser.value(frames).toInt(&countValid);
  if (!countValid || frameCount < 1) {
    return UsageError(command, QStringLiteral("--frames takes a whole number of at least 1"));
  }
  const qint64 width = sizeMatch.captured(1).toLongLong();
  const qint64 height = sizeMatch.captured(2).toLongLong();
  CheckFrameSize(width, height, QStringLiteral("--size"));

  StreamSettings settings;
  settings.FrameWidth = static_cast<std::int32_t>(width);
  settings.FrameHeight = static_cast<std::int32_t>(height);
  settings.Cycling = !parser.isSet(pingPong);
  settings.SourcePath = "demo/balls.scene";
  const DemoAnimation demo(settings.FrameWidth, settings.FrameHeight, frameCount);
  const QByteArray prefix = PlayerPrefixFor(parser.value(output), parser.value(player));
  StreamFileWriter writer(parser.value(output), settings, prefix);
  TerminalProgress progress("Rendering");
  std::vector<std::uint16_t> pixels;
  for (std::int32_t index = 0; index < frameCount; ++index) {
    demo.RenderFrame(index, pixels);
    writer.AddFrame(
        FrameView{pixels.data(), settings.FrameWidth, settings.FrameHeight, settings.FrameWidth});
    progress.SetPosition(static_cast<int>((index + 1) * 100LL / frameCount));
  }
  writer.Commit(!prefix.isEmpty());
  return 0;
}

}  // namespace tarvomi
