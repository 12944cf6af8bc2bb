#include "tools/StreamFileWriter.h"

#include <limits>

#include "tools/ToolError.h"

namespace tarvomi {

StreamFileWriter::StreamFileWriter(const QString& path, StreamSettings settings,
                                   const QByteArray& prefix)
    : file_(path), settings_(std::move(settings)) {
  if (!file_.open(QIODevice::WriteOnly)) {
    Fail(QStringLiteral("cannot create the file"));
  }
  if (!prefix.isEmpty() && file_.write(prefix) != prefix.size()) {
    Fail(QStringLiteral("cannot write"));
  }
  headerOffset_ = prefix.size();
  AppendStreamHeader(settings_, buffer_);
  Write(buffer_);
}

void StreamFileWriter::AddFrame(const FrameView& frame) {
  if (framesAdded_ > std::numeric_limits<std::int32_t>::max()) {
    Fail(QStringLiteral("too many frames for one stream"));
  }
  buffer_.clear();
  AppendFrame(frame, buffer_);
  Write(buffer_);
  ++framesAdded_;
}

void StreamFileWriter::Commit(bool executable) {
  if (framesAdded_ == 0) {
    Fail(QStringLiteral("no frames to write"));
  }
  settings_.FrameCount = static_cast<std::int32_t>(framesAdded_ - 1);
  buffer_.clear();
  AppendStreamTrailer(settings_, buffer_);
  // Readers refuse a file shorter than 417 bytes whatever it holds, so a tiny animation is
  // padded with zeros behind its trailer, where no reader looks.
  const qint64 size = file_.pos() + static_cast<qint64>(buffer_.size());
  if (size < kMinimumFileSize) {
    buffer_.resize(buffer_.size() + static_cast<std::size_t>(kMinimumFileSize - size), 0);
  }
  Write(buffer_);
  // The header went out before the number of frames was known; write it again in place.
  buffer_.clear();
  AppendStreamHeader(settings_, buffer_);
  if (!file_.seek(headerOffset_)) {
    Fail(QStringLiteral("cannot position in the file"));
  }
  Write(buffer_);
  if (executable) {
    file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                         QFileDevice::ExeOther);
  }
  if (!file_.commit()) {
    Fail(QStringLiteral("cannot write"));
  }
}

void StreamFileWriter::Write(const std::vector<std::uint8_t>& bytes) {
  const auto size = static_cast<qint64>(bytes.size());
  if (file_.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
    Fail(QStringLiteral("cannot write"));
  }
}

void StreamFileWriter::Fail(const QString& what) {
  const QString reason = file_.errorString();
  file_.cancelWriting();
  throw ToolError(QStringLiteral("%1: %2: %3").arg(file_.fileName(), what, reason).toStdString());
}

}  // namespace tarvomi
