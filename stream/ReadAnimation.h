#pragma once

#include <cstdint>
#include <memory>
#include <system_error>

#include "frames/MemoryBudget.h"
#include "base/Rect.h"
#include "stream/AnimationStreamFormat.h"
#include "stream/ByteSource.h"
#include "stream/DecodeFrame.h"
#include "stream/FrameStore.h"
#include "stream/LoadProgress.h"

namespace tarvomi {

// Why a stream was refused, or that it was not.
enum class LoadStatus {
  Loaded,
  FileTooShort,         // the whole file holds fewer than 417 bytes
  HeaderCutShort,       // the stream ends inside its header block
  WrongSignature,       // not "KORVELD-ANIMATION-FILE-0"
  FormatVersionTooOld,  // below 7005
  FrameSizeOutOfRange,  // width outside 1 to 32767 or height outside 2 to 32768
  SourcePathCutShort,   // the stream ends inside the source path
  FirstFrameInvalid,    // a run of frame 0 reaches past the end of its line
  FirstFrameCutShort,   // the stream ends inside frame 0
  ReadError,            // the file could not be read (LoadOutcome::Error says why)
  NoMemory,             // one decoded frame does not fit in memory or in the memory budget
};

// What ended the frame loop of an accepted stream.
enum class LoadEnd {
  Complete,      // every declared frame decoded
  InvalidFrame,  // a run reached past the end of its line
  DataEnded,     // the stream ended inside a frame
  ReadError,     // the file could not be read
  OutOfMemory,   // the codes of the frames so far fill the memory there is
};

// Details of a load for reports.
struct LoadOutcome {
  LoadStatus Status = LoadStatus::Loaded;
  std::int32_t DeclaredFrameCount = 0;  // FrameCount as the header block states it
  LoadEnd End = LoadEnd::Complete;
  std::int32_t FailedFrame = -1;  // the frame whose failure ended loading early
  std::error_code Error;          // the system's error of a ReadError (status or end)
};

// A sentence for a status, for messages.
const char* DescribeLoadStatus(LoadStatus status);
const char* DescribeLoadEnd(LoadEnd end);

// A stream loaded into memory, or refused.
struct LoadedAnimation {
  // The header block as read, SourcePath (its first 255 characters), and FrameCount replaced by
  // the number of frames loaded after the first. A refused stream sets only this.
  ::tarvomi::AnimationHeader AnimationHeader;
  // Frames 0 to LastFrameIndex, as codes; none for a refused stream. When loading ended early
  // at frame k (invalid, cut short, a read error, memory for its codes), frames 0 to k - 1.
  FrameStore Frames;
  LoadOutcome Outcome;

  // False: the stream was refused (Outcome.Status says why).
  bool Accepted() const { return Frames.Count() > 0; }
  // Frames 0 to LastFrameIndex play.
  std::int32_t LastFrameIndex() const { return Accepted() ? Frames.Count() - 1 : 0; }
  bool Cycling() const { return Accepted() && AnimationHeader.CycleMode != 0; }
};

// Reads the header block and source path of the stream that starts at `streamOffset` (a
// negative offset: the first byte) and checks them as ReadAnimation does, without reading a
// frame: Loaded when ReadAnimation would go on to frame 0. Reads one block of the stream.
LoadOutcome CheckStreamHeader(ByteSource& source, std::int32_t streamOffset,
                              AnimationHeader& animationHeader);

// A stream loaded into memory a frame at a time, for a caller that returns to its event loop
// between frames (a page's one thread); ReadAnimation (below) is the whole loop. The byte source
// must stay until the loader is done.
class AnimationLoader {
 public:
  // Reads the header block, the source path and frame 0: Done when the stream is refused (or
  // holds no frame after the first). `memoryBudget` bounds what is kept decoded: one frame's
  // picture must fit in it; the codes of every frame are bounded by the memory there is.
  AnimationLoader(ByteSource& source, std::int32_t streamOffset, ProgressSink* progressBar,
                  std::int64_t memoryBudget = DefaultMemoryBudget());
  ~AnimationLoader();
  AnimationLoader(const AnimationLoader&) = delete;
  AnimationLoader& operator=(const AnimationLoader&) = delete;

  // The loading has ended: the stream was refused, or every frame was decoded, or loading ended
  // early.
  bool Done() const { return state_ == nullptr; }
  // Whether the stream's header and frame 0 were accepted (known from the start).
  bool Accepted() const { return loaded_.Outcome.Status == LoadStatus::Loaded; }
  // Scans the next frame and keeps its codes; nothing once done.
  void Step();
  // What ReadAnimation returns, once done.
  LoadedAnimation Take();

 private:
  struct State;
  void Start(ByteSource& source, std::int32_t streamOffset, ProgressSink* progressBar,
             std::int64_t memoryBudget);
  void Refuse(LoadStatus status);
  void Finish();
  FrameDecodeResult Scan(std::int32_t frameNo, const FrameGeometry& geometry,
                         std::int64_t frameStart, bool& kept);
  void Keep(std::int64_t frameStart, bool kept);

  std::unique_ptr<State> state_;  // while frames are being loaded
  LoadedAnimation loaded_;
};

// Loads the stream that starts at `streamOffset` of the file (a negative offset: at its first
// byte) into memory: every frame is checked and its codes kept (FrameStore); none is decoded.
// The stream is refused when the whole file is shorter than 417 bytes, the header block or
// source path is cut short, the signature or format version is wrong, the frame size lies
// outside the format's limits, frame 0 is invalid or cut short, or one decoded frame
// (FrameRecordBytes) would take more than `memoryBudget`. A FrameCount of 0 or less loads frame 0
// alone. Progress is reported after every line.
// Nothing is thrown: a file that cannot be read before the frame loop is refused as ReadError,
// frame 0 without memory as NoMemory; later, either ends the loading early.
LoadedAnimation ReadAnimation(ByteSource& source, std::int32_t streamOffset,
                              ProgressSink* progressBar,
                              std::int64_t memoryBudget = DefaultMemoryBudget());

}  // namespace tarvomi
