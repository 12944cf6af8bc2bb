#include <QFile>
#include <cstdio>

#include "export/SaveFrameSeries.h"
#include "tools/AnimationFile.h"
#include "tools/CommandLine.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolCommands.h"

namespace tarvomi {
namespace {

// Names every file that could not be written on stderr.
class StderrFailureReporter final : public ExportFailureReporter {
 public:
  void ReportSaveFailure(ImageFileFormat format, const std::string& fileName,
                         const std::string& reason) override {
    std::fprintf(stderr, "\ntarvomi: %s: cannot save the %s file: %s\n", fileName.c_str(),
                 format == ImageFileFormat::Jpeg ? "JPEG" : "bitmap", reason.c_str());
  }
};

}  // namespace

int RunExtractCommand(const QStringList& arguments) {
  const QString command = QStringLiteral("extract");
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes every frame of an animation file as a numbered series of image files, as the "
      "player's \"Save as series of image files\" does: DIR/STEM-1.jpg, DIR/STEM-2.jpg and so on "
      "(an extension given with STEM is dropped). JPEG files are written at quality 100 with "
      "baseline tables and the floating-point DCT; bitmap files with 16 bits per pixel. Exit "
      "status 1 when any file could not be written (each is named on stderr)."));
  const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                  QStringLiteral("Folder and name stem of the files."),
                                  QStringLiteral("DIR/STEM"));
  const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("jpg (default) or bmp."),
                                  QStringLiteral("FORMAT"), QStringLiteral("jpg"));
  parser.addOptions({output, format});
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The animation file."));
  if (const auto exit = ParseCommandLine(parser, command, arguments)) {
    return *exit;
  }
  if (parser.positionalArguments().size() != 1) {
    return UsageError(command, QStringLiteral("give exactly one FILE"));
  }
  if (!parser.isSet(output)) {
    return UsageError(command, QStringLiteral("the output name is missing (-o DIR/STEM)"));
  }
  const QString formatName = parser.value(format).toLower();
  if (formatName != QLatin1String("jpg") && formatName != QLatin1String("bmp")) {
    return UsageError(command, QStringLiteral("--format takes jpg or bmp"));
  }
  const SplitName name = SplitFileName(QFile::encodeName(parser.value(output)).toStdString());
  if (!name.Valid) {
    return UsageError(
        command,
        QStringLiteral("'%1' has no name stem: Invalid filename.").arg(parser.value(output)));
  }

  const QString fileName = parser.positionalArguments().first();
  const AnimationFile file = LoadAnimationFile(fileName);
  if (!file.Accepted) {
    PrintError(QStringLiteral("%1: the stream is refused: %2")
                   .arg(fileName, QString::fromLatin1(DescribeLoadStatus(file.Outcome.Status))));
    return 1;
  }

  Bitmap15 workBitmap(file.Header.FrameWidth, file.Header.FrameHeight);
  StderrFailureReporter reporter;
  TerminalProgress saving("Saving");
  const std::int64_t failures = SaveFrameSeries(
      file.FirstFrame.get(), workBitmap, name,
      formatName == QLatin1String("jpg") ? ImageFileFormat::Jpeg : ImageFileFormat::Bitmap, 100,
      &saving, reporter);
  return failures == 0 ? 0 : 1;
}

}  // namespace tarvomi
