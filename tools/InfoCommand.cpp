#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "tools/AnimationFile.h"
#include "tools/CommandLine.h"
#include "tools/ToolCommands.h"

namespace tarvomi {
namespace {

// Stream text is single-byte characters of no declared encoding; shown as Latin-1.
QString StreamText(const char* text, std::size_t length) {
  return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

// MD5 of a frame's pixels as little-endian words, top line first, no padding: the bytes of a
// raw rgb555le picture.
QString FrameMd5(const BitmapRecord& frame, std::int32_t width) {
  QCryptographicHash hash(QCryptographicHash::Md5);
  for (const std::uint16_t* line : frame.Lines) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(line), qsizetype{width} * 2));
  }
  return QString::fromLatin1(hash.result().toHex());
}

QString CycleModeText(std::uint8_t cycleMode) {
  return cycleMode != 0 ? QStringLiteral("cycle (%1)").arg(cycleMode)
                        : QStringLiteral("ping-pong (0)");
}

}  // namespace

int RunInfoCommand(const QStringList& arguments) {
  const QString command = QStringLiteral("info");
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows what an animation file holds. The stream is looked for where a player file carries "
      "it; a file without one is read as a bare stream from its first byte. FrameCount counts "
      "the frames after the first, as the stream's header does. Exit status: 0 when the stream "
      "was accepted, 1 when it was refused or the file could not be read."));
  const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
  const QCommandLineOption frames(
      QStringLiteral("frames"),
      QStringLiteral("List every loaded frame with the MD5 of its pixels as little-endian 16-bit "
                     "words, rows top to bottom, no padding (a raw rgb555le picture)."));
  parser.addOptions({json, frames});
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The animation file."));
  if (const auto exit = ParseCommandLine(parser, command, arguments)) {
    return *exit;
  }
  if (parser.positionalArguments().size() != 1) {
    return UsageError(command, QStringLiteral("give exactly one FILE"));
  }
  const QString fileName = parser.positionalArguments().first();
  const AnimationFile file = LoadAnimationFile(fileName);
  const std::int32_t offset = file.Offset;
  const AnimationHeader& header = file.Header;
  const LoadOutcome& outcome = file.Outcome;
  const bool accepted = file.Accepted;
  const std::int32_t lastFrameIndex = file.LastFrameIndex;
  const BitmapRecord* firstFrame = file.FirstFrame.get();

  const bool readHeader = outcome.Status != LoadStatus::FileTooShort;
  if (parser.isSet(json)) {
    QJsonObject object;
    object[QStringLiteral("offset")] = offset;
    object[QStringLiteral("accepted")] = accepted;
    if (readHeader) {
      object[QStringLiteral("signature")] = StreamText(header.Signature, sizeof header.Signature);
      object[QStringLiteral("formatVersion")] = header.FormatVersion;
      object[QStringLiteral("frameWidth")] = header.FrameWidth;
      object[QStringLiteral("frameHeight")] = header.FrameHeight;
      object[QStringLiteral("declaredFrameCount")] = outcome.DeclaredFrameCount;
      object[QStringLiteral("frameCount")] = accepted ? header.FrameCount : 0;
      object[QStringLiteral("cycleMode")] = header.CycleMode;
      object[QStringLiteral("sourcePath")] =
          StreamText(header.SourcePath.data(), header.SourcePath.size());
    }
    if (accepted && parser.isSet(frames)) {
      QJsonArray list;
      const BitmapRecord* record = firstFrame;
      for (std::int32_t index = 0; index <= lastFrameIndex; ++index, record = record->Next.get()) {
        list.append(QJsonObject{{QStringLiteral("index"), index},
                                {QStringLiteral("md5"), FrameMd5(*record, header.FrameWidth)}});
      }
      object[QStringLiteral("frames")] = list;
    }
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
  } else {
    std::printf("File:              %s\n", qPrintable(fileName));
    if (offset >= 0) {
      std::printf("Stream offset:     %d\n", offset);
    } else {
      std::printf("Stream offset:     none found; read as a bare stream from byte 0\n");
    }
    if (readHeader) {
      std::printf("Signature:         %s\n",
                  qPrintable(StreamText(header.Signature, sizeof header.Signature)));
      std::printf("Format version:    %u\n", unsigned{header.FormatVersion});
      std::printf("Frame size:        %d x %d\n", header.FrameWidth, header.FrameHeight);
      std::printf("FrameCount:        %d declared", outcome.DeclaredFrameCount);
      if (accepted) {
        std::printf(", %d loaded (%d frames)", header.FrameCount, header.FrameCount + 1);
      }
      std::printf("\nCycle mode:        %s\n", qPrintable(CycleModeText(header.CycleMode)));
      std::printf("Source path:       %s\n",
                  qPrintable(StreamText(header.SourcePath.data(), header.SourcePath.size())));
    }
    if (accepted && outcome.End != LoadEnd::Complete) {
      std::printf("Loading ended at:  frame %d: %s\n", outcome.FailedFrame,
                  DescribeLoadEnd(outcome.End));
    }
    if (accepted && parser.isSet(frames)) {
      const BitmapRecord* record = firstFrame;
      for (std::int32_t index = 0; index <= lastFrameIndex; ++index, record = record->Next.get()) {
        std::printf("Frame %d: %s\n", index, qPrintable(FrameMd5(*record, header.FrameWidth)));
      }
    }
  }
  if (!accepted) {
    PrintError(QStringLiteral("%1: the stream is refused: %2")
                   .arg(fileName, QString::fromLatin1(DescribeLoadStatus(outcome.Status))));
    return 1;
  }
  return 0;
}

}  // namespace tarvomi
