#include "tools/AnimationFile.h"

#include <QFile>
#include <system_error>

#include "app/LocatePayload.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolError.h"

namespace tarvomi {

AnimationFile LoadAnimationFile(const QString& fileName) {
  const std::filesystem::path path(QFile::encodeName(fileName).toStdString());
  AnimationFile file;
  try {
    file.Offset = LocatePayload(path);
    TerminalProgress progress("Loading");
    file.Accepted =
        ReadAnimation(path, file.Offset, &progress, file.Header, file.Cycling, file.LastFrameIndex,
                      file.SourceRect, file.FirstFrame, &file.Outcome);
  } catch (const std::system_error& error) {
    throw ToolError(
        QStringLiteral("%1: %2").arg(fileName, QString::fromLocal8Bit(error.what())).toStdString());
  } catch (const std::bad_alloc&) {
    throw ToolError(
        QStringLiteral("%1: not enough memory for the frames").arg(fileName).toStdString());
  }
  return file;
}

}  // namespace tarvomi
