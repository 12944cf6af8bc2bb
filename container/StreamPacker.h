#pragma once

// Writes a packed stream (PackedStream.h) while its stream is made: the stream's header goes
// into a stored chunk of its own, at the start, so that a header completed at the end (the
// number of frames) is written there again in place with the same length; whole frames go in
// groups of a few megabytes, each packed on a helper thread while the next is gathered.

#include <cstdint>
#include <deque>
#include <future>
#include <span>
#include <vector>

#include "container/Wrapping.h"

namespace tarvomi {

class StreamPacker {
 public:
  // `write` receives the packed bytes that follow Prefix(header), in order.
  StreamPacker(ByteWriter write, std::span<const std::uint8_t> header);
  ~StreamPacker();
  StreamPacker(const StreamPacker&) = delete;
  StreamPacker& operator=(const StreamPacker&) = delete;

  // The packed stream's start: its magic, its version and the stored chunk of `header` (the
  // stream's header and source path). As long for every header of the same length.
  static std::vector<std::uint8_t> Prefix(std::span<const std::uint8_t> header);
  // The stream's bytes after its header, in pieces of any length.
  void Append(std::span<const std::uint8_t> bytes);
  // Packs what remains and writes the end.
  void Finish();

 private:
  void TakeFrames();
  void SendGroup();
  void WriteOldest();

  ByteWriter write_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t longestFrame_ = 0;      // the longest frame a writer makes at this size
  bool framesEnded_ = false;          // bytes that are no frame came: the rest is packed as is
  std::vector<std::uint8_t> group_;   // whole frames gathered, then the bytes not yet scanned
  std::size_t scanned_ = 0;           // bytes of group_ that are whole frames
  std::vector<std::size_t> frameEnds_;
  std::deque<std::future<std::vector<std::uint8_t>>> packing_;  // chunks, oldest first
  unsigned helpers_ = 1;
};

// The length of the coded frame at the start of `bytes` (a frame of `width` x `height`); 0 when
// `bytes` ends inside it, -1 when its codes are invalid.
std::int64_t CodedFrameLength(std::span<const std::uint8_t> bytes, std::int32_t width,
                              std::int32_t height);

}  // namespace tarvomi
