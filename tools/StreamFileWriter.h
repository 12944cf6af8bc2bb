#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <vector>

#include "stream/StreamWriter.h"

namespace tarvomi {

// Writes an animation stream into a file frame by frame, behind an optional prefix (the
// player program). The file appears under its name only when Commit succeeds; until then the
// data goes to a temporary file beside it, which is removed on failure.
class StreamFileWriter {
 public:
  // `settings.FrameCount` is ignored: the frames added decide it.
  StreamFileWriter(const QString& path, StreamSettings settings, const QByteArray& prefix = {});

  void AddFrame(const FrameView& frame);
  // Completes the header and the trailer and puts the file in place, executable when
  // `executable` is set. Throws ToolError naming the file when anything fails.
  void Commit(bool executable);

 private:
  void Write(const std::vector<std::uint8_t>& bytes);
  [[noreturn]] void Fail(const QString& what);

  QSaveFile file_;
  StreamSettings settings_;
  qint64 headerOffset_ = 0;
  std::int64_t framesAdded_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace tarvomi
