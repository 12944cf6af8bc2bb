#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "container/Page.h"
#include "export/ReplacingFile.h"
#include "stream/StreamWriter.h"

namespace tarvomi {

// The space a writer leaves free on a file system of `totalBytes`: a twentieth of it, at most
// 256 MiB, so that filling the disk with an animation never starves the rest of the system.
std::int64_t DiskReserve(std::int64_t totalBytes);

// Writes an animation stream into a file frame by frame, behind an optional prefix (the
// player program), or inside the browser player's page `page` (a page the build made:
// tarvomi-player.html), compressed as it comes. The file appears under its name only when
// Commit succeeds; until then the data goes to a temporary file beside it, which is removed on
// failure. Writing stops with an error, before a frame, when that frame would eat into the file
// system's reserve.
class StreamFileWriter {
 public:
  // `settings.FrameCount` is ignored: the frames added decide it.
  StreamFileWriter(const std::filesystem::path& path, StreamSettings settings,
                   const std::vector<std::uint8_t>& prefix = {},
                   const std::vector<std::uint8_t>& page = {});
  ~StreamFileWriter();

  void AddFrame(const FrameView& frame);
  // How long each frame shows, in microseconds (0: not recorded), written at Commit.
  void SetFrameDuration(std::uint32_t microseconds) { settings_.FrameDuration = microseconds; }
  // Completes the header and the trailer and puts the file in place, executable when
  // `executable` is set. Failures name the file: ToolError, or std::system_error with the
  // system's cause.
  void Commit(bool executable);

 private:
  void Write(std::span<const std::uint8_t> bytes);

  ReplacingFile file_;
  StreamSettings settings_;
  std::int64_t headerOffset_ = 0;  // where the header (or in a page, its text) lies
  std::int64_t length_ = 0;        // of the stream
  std::int64_t framesAdded_ = 0;
  std::vector<std::uint8_t> buffer_;
  BandCoder coder_;                         // codes a large frame's lines on every processor
  std::unique_ptr<PageStreamWriter> page_;  // for a page
};

}  // namespace tarvomi
