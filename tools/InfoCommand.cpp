#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "tools/AnimationFile.h"
#include "tools/ToolCommands.h"

namespace tarvomi {
namespace {

// Stream text is single-byte characters of no declared encoding; shown as Latin-1.
QString StreamText(const char* text, std::size_t length) {
  return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

// The same for a terminal, control characters escaped.
std::string TerminalText(const char* text, std::size_t length) {
  return PrintableText(StreamText(text, length).toStdString());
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

std::string CycleModeText(std::uint8_t cycleMode) {
  return cycleMode != 0 ? "cycle (" + std::to_string(cycleMode) + ")" : "ping-pong (0)";
}

const char* LoadEndName(LoadEnd end) {
  switch (end) {
    case LoadEnd::Complete:
      return "complete";
    case LoadEnd::InvalidFrame:
      return "invalid-frame";
    case LoadEnd::DataEnded:
      return "data-ended";
    case LoadEnd::ReadError:
      return "read-error";
    case LoadEnd::OutOfMemory:
      return "out-of-memory";
  }
  return "unknown";
}

}  // namespace

int RunInfoCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "info", "FILE",
      "Shows what an animation file holds. The stream is looked for where a player file "
      "carries it; a file without one is read as a bare stream from its first byte. FrameCount "
      "counts the frames after the first, as the stream's header does. Where loading ended "
      "before the last declared frame, stderr says at which frame and why. Exit status: 0 when "
      "the stream was accepted, 1 when it was refused or the file could not be read.");
  commandLine.AddFlag("json", "Print one JSON object.");
  commandLine.AddFlag("frames",
                      "List every frame that plays with the MD5 of its pixels as little-endian "
                      "16-bit words, rows top to bottom, no padding (a raw rgb555le picture).");
  AddMemoryLimitOption(commandLine);
  if (const auto exit = commandLine.Parse(arguments)) {
    return *exit;
  }
  if (commandLine.Operands().size() != 1) {
    return commandLine.UsageError("give exactly one FILE");
  }
  const std::int64_t memoryBudget = MemoryLimitOption(commandLine);
  if (memoryBudget < 0) {
    return kExitUsage;
  }
  const std::filesystem::path path = commandLine.Operands().front();
  const AnimationFile file = LoadAnimationFile(path, memoryBudget);
  const AnimationHeader& header = file.Header;
  const LoadOutcome& outcome = file.Outcome;
  const bool accepted = file.Accepted;
  const bool listFrames = accepted && commandLine.IsSet("frames");

  const bool readHeader = outcome.Status != LoadStatus::FileTooShort;
  if (commandLine.IsSet("json")) {
    QJsonObject object;
    object[QStringLiteral("offset")] = file.Offset;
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
    if (accepted) {
      object[QStringLiteral("loadEnd")] = QString::fromLatin1(LoadEndName(outcome.End));
      object[QStringLiteral("failedFrame")] = outcome.FailedFrame;
    }
    if (listFrames) {
      QJsonArray list;
      const BitmapRecord* record = file.FirstFrame.get();
      for (std::int32_t index = 0; index <= file.LastFrameIndex;
           ++index, record = record->Next.get()) {
        list.append(QJsonObject{{QStringLiteral("index"), index},
                                {QStringLiteral("md5"), FrameMd5(*record, header.FrameWidth)}});
      }
      object[QStringLiteral("frames")] = list;
    }
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
  } else {
    std::printf("File:              %s\n", PrintableText(path.string()).c_str());
    if (file.Offset >= 0) {
      std::printf("Stream offset:     %d\n", file.Offset);
    } else {
      std::printf("Stream offset:     none found; read as a bare stream from byte 0\n");
    }
    if (readHeader) {
      std::printf("Signature:         %s\n",
                  TerminalText(header.Signature, sizeof header.Signature).c_str());
      std::printf("Format version:    %u\n", unsigned{header.FormatVersion});
      std::printf("Frame size:        %d x %d\n", header.FrameWidth, header.FrameHeight);
      std::printf("FrameCount:        %d declared", outcome.DeclaredFrameCount);
      if (accepted) {
        std::printf(", %d loaded (%d frames)", header.FrameCount, header.FrameCount + 1);
      }
      std::printf("\nCycle mode:        %s\n", CycleModeText(header.CycleMode).c_str());
      std::printf("Source path:       %s\n",
                  TerminalText(header.SourcePath.data(), header.SourcePath.size()).c_str());
    }
    if (accepted && outcome.End != LoadEnd::Complete) {
      std::printf("Loading ended at:  frame %d: %s\n", outcome.FailedFrame,
                  DescribeLoadEnd(outcome.End));
    }
    if (listFrames) {
      const BitmapRecord* record = file.FirstFrame.get();
      for (std::int32_t index = 0; index <= file.LastFrameIndex;
           ++index, record = record->Next.get()) {
        std::printf("Frame %d: %s\n", index, qPrintable(FrameMd5(*record, header.FrameWidth)));
      }
    }
  }
  std::fflush(stdout);
  if (!accepted) {
    PrintError(PrintableText(path.string()) +
               ": the stream is refused: " + DescribeLoadStatus(outcome.Status));
    return kExitFailure;
  }
  if (const std::string end = DescribeEarlyEnd(file); !end.empty()) {
    PrintError(PrintableText(path.string()) + ": " + end);
  }
  return 0;
}

}  // namespace tarvomi
