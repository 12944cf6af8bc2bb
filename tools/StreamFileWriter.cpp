/*
 * Writes an animation stream in one pass and then goes back to correct its header. The constructor
 * puts out the prefix or page start and a provisional header, AddFrame appends coded frames, and
 * Commit adds the trailer, overwrites the header and puts the file in place. The methods share
 * buffer_ as scratch space, so each clears it before coding into it.
 */
#include "tools/StreamFileWriter.h"

#include <algorithm>
#include <limits>

#include "container/Page.h"
#include "stream/PrintableText.h"
#include "tools/CommandLine.h"
#include "tools/ToolError.h"

namespace tarvomi {

// The cap takes over at 5 GiB: a file system of 1 GiB keeps about 51 MiB free, one of 10 GiB keeps
// 256 MiB.
std::int64_t DiskReserve(std::int64_t totalBytes) {
  return std::min<std::int64_t>(totalBytes / 20, std::int64_t{256} << 20);
}

StreamFileWriter::StreamFileWriter(const std::filesystem::path& path, StreamSettings settings,
                                   const std::vector<std::uint8_t>& prefix,
                                   const std::vector<std::uint8_t>& page)
    : file_(path), settings_(std::move(settings)) {
  AppendStreamHeader(settings_, buffer_);
  if (page.empty()) {
    file_.Write(prefix);
    headerOffset_ = file_.Position();
    file_.Write(buffer_);
  } else {
    // The callback holds `this` and uses file_, which is declared before page_ and so outlives it.
    // A prefix is ignored when there is a page.
    page_ = std::make_unique<PageStreamWriter>(
        [this](std::span<const std::uint8_t> bytes) { file_.Write(bytes); });
    const Result<PageStreamWriter::HeaderText> started = page_->Start(page, buffer_);
    if (!started)
      throw ToolError(PrintableText(file_.Target().string()) + ": " + started.Message());
    headerOffset_ = started->Offset;
  }
  length_ = static_cast<std::int64_t>(buffer_.size());
}

StreamFileWriter::~StreamFileWriter() = default;

// length_ counts stream bytes before any compression, so in a page it differs from the bytes in
// the file.
void StreamFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (page_) {
    page_->Append(bytes);
  } else {
    file_.Write(bytes);
  }
  length_ += static_cast<std::int64_t>(bytes.size());
}

void StreamFileWriter::AddFrame(const FrameView& frame) {
  // Commit stores the count less one, so 2147483648 frames still fit an int32 and the next is
  // refused.
  if (framesAdded_ > std::numeric_limits<std::int32_t>::max()) {
    throw ToolError(PrintableText(file_.Target().string()) + ": too many frames for one stream");
  }
  buffer_.clear();
  AppendFrame(frame, buffer_, coder_);
  // Asked anew for each frame, since other programs use the disk too.
  const ReplacingFile::Space space = file_.FileSystemSpace();
  const auto size = static_cast<std::int64_t>(buffer_.size());
  // A device or a pipe written directly sits on a file system without a size: no reserve.
  if (space.Total > 0 && space.Free - size < DiskReserve(space.Total)) {
    throw ToolError(PrintableText(file_.Target().string()) + ": stopped before frame " +
                    std::to_string(framesAdded_) + ": its file system has " +
                    std::to_string(space.Free >> 20) + " MiB free, and writing on would leave " +
                    "less than the " + std::to_string(DiskReserve(space.Total) >> 20) +
                    " MiB it keeps free");
  }
  Write(buffer_);
  ++framesAdded_;
}

void StreamFileWriter::Commit(bool executable) {
  if (framesAdded_ == 0) {
    throw ToolError(PrintableText(file_.Target().string()) + ": no frames to write");
  }
  // Set before the trailer and header are coded, as both take it from settings_; one frame gives
  // 0.
  settings_.FrameCount = static_cast<std::int32_t>(framesAdded_ - 1);
  buffer_.clear();
  AppendStreamTrailer(settings_, buffer_);
  // Readers refuse a file shorter than 417 bytes whatever it holds, so a tiny animation is
  // padded with zeros behind its trailer, where no reader looks.
  const std::int64_t fileLength = page_ ? length_ : headerOffset_ + length_;  // as a reader sees it
  const std::int64_t size = fileLength + static_cast<std::int64_t>(buffer_.size());
  // A bare stream of 320 bytes with its trailer gets 97 zeros; a player in front counts towards
  // the minimum.
  if (size < kMinimumFileSize) {
    buffer_.resize(buffer_.size() + static_cast<std::size_t>(kMinimumFileSize - size), 0);
  }
  Write(buffer_);
  // The header went out before the number of frames was known; write it again in place.
  buffer_.clear();
  AppendStreamHeader(settings_, buffer_);
  if (page_) {
    // Finish comes before the seek, so that anything it still sends through the callback lands at
    // the end, not over the header.
    const std::string text = page_->Finish(buffer_);
    file_.Seek(headerOffset_);
    file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file_.Commit(false);
    return;
  }
  file_.Seek(headerOffset_);
  file_.Write(buffer_);
  file_.Commit(executable);
}

}  // namespace tarvomi
