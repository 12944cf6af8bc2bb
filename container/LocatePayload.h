#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frames/BitmapRecord.h"
#include "frames/ProgressSink.h"
#include "base/Rect.h"
#include "base/Result.h"
#include "stream/ByteSource.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {

// The window of a program file in which an appended stream's marker is searched: bytes
// 600,000 to 699,999. A stream is found when it starts from 599,999 to 699,985. The build pads
// both players to kPaddedPlayerLength, inside the window, so that a stream appended behind one
// is found. (The build reads these three from here: cmake/PayloadWindow.cmake.)
inline constexpr std::int64_t kPayloadWindowStart = 600'000;
inline constexpr std::int64_t kPayloadWindowLength = 100'000;
inline constexpr std::int64_t kPaddedPlayerLength = 655'360;
inline constexpr std::int32_t kPayloadNotFound = -1;

// The offset of the stream appended to a program file: the byte before the first payload
// marker that lies wholly in the window, or -1 when there is none (also for a file too short to
// reach the window). Reads only the window, in one read. A failure carries the system's error
// when the file cannot be positioned or read.
Result<std::int32_t> LocatePayload(ByteSource& source);

// The same search over the bytes delivered from the window's start.
std::int32_t LocatePayloadInWindow(std::span<const std::uint8_t> window);

// An animation file loaded as the player loads its own: the stream found where a player file
// carries it, or else read as a bare stream from the file's first byte.
struct AnimationFile : LoadedAnimation {
  std::int32_t Offset = kPayloadNotFound;  // where the stream starts; -1 for a bare stream
  bool InPage = false;                     // the stream was read out of a page
  // Why the animation inside a page could not be read (its text or compressed data damaged or
  // cut short, no stream in it); empty otherwise.
  std::string PageProblem;
};

// Loads a file that is a program file, a page with an animation inside, or a bare stream. A bare
// stream of about 600 to 700 KB holds its trailer, a copy of its header block, inside the marker
// window; when the stream found there is refused and the file starts with one that loads, the file
// is read as that bare stream. A refused stream is a result (Accepted false), also a file that
// cannot be read (ReadError) and frame 0 without memory (NoMemory); nothing is thrown.
AnimationFile LoadAnimationFile(ByteSource& source, ProgressSink* progress,
                                std::int64_t memoryBudget = DefaultMemoryBudget());

// The same a frame at a time (AnimationLoader), for a caller that returns to its event loop
// between frames. The byte source must stay until the loader is done.
class AnimationFileLoader {
 public:
  // Finds the stream and loads its header and frame 0.
  AnimationFileLoader(ByteSource& source, ProgressSink* progress,
                      std::int64_t memoryBudget = DefaultMemoryBudget());
  ~AnimationFileLoader();
  AnimationFileLoader(const AnimationFileLoader&) = delete;
  AnimationFileLoader& operator=(const AnimationFileLoader&) = delete;

  bool Done() const { return !loader_ || loader_->Done(); }
  // Decodes the next frame; nothing once done.
  void Step() {
    if (loader_) loader_->Step();
  }
  // What LoadAnimationFile returns, once done.
  AnimationFile Take();

 private:
  std::unique_ptr<ByteSource> pageSource_;  // the stream inside a page
  std::optional<AnimationLoader> loader_;  // empty when no stream was accepted
  AnimationFile refused_;                  // why, then
  std::int32_t offset_ = kPayloadNotFound;
  bool inPage_ = false;
};

}  // namespace tarvomi
