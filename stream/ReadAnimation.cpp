#include "stream/ReadAnimation.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "frames/MemoryBudget.h"
#include "frames/WorkerThreads.h"
#include "stream/DecodeFrame.h"
#include "stream/StreamReader.h"

namespace tarvomi {
namespace {

// Reads the HeaderWordCount byte and the header block into `header`. False when the stream
// ends first.
bool ReadHeaderBlock(StreamReader& reader, AnimationHeaderBlock& header) {
  header = AnimationHeaderBlock{};
  std::uint8_t wordCount;
  if (!reader.ReadByte(wordCount)) {
    return false;
  }
  const int wordsTaken = std::min<int>(wordCount, kHeaderWords);
  for (int i = 0; i < wordsTaken; ++i) {
    std::uint16_t word;
    if (!reader.ReadWord(word)) {
      return false;
    }
    SetHeaderWord(header, i, word);
  }
  return true;
}

// Reads SourcePathLength and the path, keeping the first 255 characters.
bool ReadSourcePath(StreamReader& reader, std::string& sourcePath) {
  std::uint16_t length;
  if (!reader.ReadWord(length)) {
    return false;
  }
  sourcePath.reserve(std::min<std::size_t>(length, kMaximumSourcePath));
  for (std::uint16_t i = 0; i < length; ++i) {
    std::uint8_t character;
    if (!reader.ReadByte(character)) {
      return false;
    }
    if (sourcePath.size() < kMaximumSourcePath) {
      sourcePath.push_back(static_cast<char>(character));
    }
  }
  return true;
}

LoadStatus CheckHeader(const AnimationHeaderBlock& header) {
  if (std::string_view(header.Signature, sizeof header.Signature) != kSignature) {
    return LoadStatus::WrongSignature;
  }
  if (header.FormatVersion < kMinimumFormatVersion) {
    return LoadStatus::FormatVersionTooOld;
  }
  if (!HasLoadableFrameSize(header)) {
    return LoadStatus::FrameSizeOutOfRange;
  }
  return LoadStatus::Loaded;
}

// The header block and source path as ReadAnimation reads and checks them.
LoadStatus ReadStreamHeader(std::int64_t fileSize, StreamReader& reader,
                            AnimationHeader& animationHeader) {
  if (fileSize < kMinimumFileSize) {
    return LoadStatus::FileTooShort;
  }
  const bool headerComplete = ReadHeaderBlock(reader, animationHeader);
  animationHeader.SourcePath.clear();
  if (!headerComplete) {
    return LoadStatus::HeaderCutShort;
  }
  if (const LoadStatus status = CheckHeader(animationHeader); status != LoadStatus::Loaded) {
    return status;
  }
  if (!ReadSourcePath(reader, animationHeader.SourcePath)) {
    return LoadStatus::SourcePathCutShort;
  }
  return LoadStatus::Loaded;
}

LoadEnd EndOf(FrameDecodeResult result) {
  return result == FrameDecodeResult::RunPastLineEnd ? LoadEnd::InvalidFrame : LoadEnd::DataEnded;
}

// Frames scanned on the loading thread and decoded by workers, linked behind the list's tail in
// frame order once decoded. A few frames are in flight at most, so that their coded bytes stay
// a small part of the memory the frames take.
class FrameDecoders {
 public:
  FrameDecoders(unsigned workers, std::int32_t width, std::int32_t height, BitmapRecord*& tail)
      : width_(width),
        height_(height),
        tail_(tail),
        capacity_(2 * std::size_t{workers} + 1),
        workers_(workers, [this] { Work(); }) {}
  FrameDecoders(const FrameDecoders&) = delete;
  FrameDecoders& operator=(const FrameDecoders&) = delete;

  bool Running() const { return workers_.Running(); }

  // A buffer for the next frame's coded bytes: one a decoded frame left behind, when there is.
  CodedFrame TakeBuffer() {
    const Lock lock(workers_.Guard);
    if (spare_.empty()) return {};
    CodedFrame buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  // Hands a scanned frame to the workers; first links the decoded frames at the front and
  // waits while the queue is full.
  void Submit(std::unique_ptr<BitmapRecord> record, CodedFrame coded) {
    {
      const Lock lock(workers_.Guard);
      workers_.Changed.Wait(workers_.Guard, [&] {
        LinkDecoded();
        return jobs_.size() < capacity_;
      });
      jobs_.push_back(Job{std::move(record), std::move(coded), false, false});
    }
    workers_.Changed.NotifyAll();
  }

  // Waits until every frame handed over is decoded and linked.
  void Finish() {
    const Lock lock(workers_.Guard);
    workers_.Changed.Wait(workers_.Guard, [&] {
      LinkDecoded();
      return jobs_.empty();
    });
  }

 private:
  struct Job {
    std::unique_ptr<BitmapRecord> Record;
    CodedFrame Coded;
    bool Claimed;
    bool Decoded;
  };

  // With the mutex held: links the decoded frames at the front of the queue, in order.
  void LinkDecoded() {
    while (!jobs_.empty() && jobs_.front().Decoded) {
      Job& job = jobs_.front();
      tail_->Next = std::move(job.Record);
      tail_ = tail_->Next.get();
      spare_.push_back(std::move(job.Coded));
      jobs_.pop_front();
    }
  }

  void Work() {
    for (;;) {
      Job* job = nullptr;
      {
        const Lock lock(workers_.Guard);
        workers_.Changed.Wait(workers_.Guard, [&] {
          for (Job& candidate : jobs_) {
            if (!candidate.Claimed) {
              job = &candidate;
              return true;
            }
          }
          return workers_.Stopping();
        });
        if (job == nullptr) return;
        job->Claimed = true;
      }
      // Unlinked and claimed: no other thread touches the record or its bytes meanwhile.
      DecodeScannedFrame(job->Coded.View(), width_, height_, job->Record->Lines);
      {
        const Lock lock(workers_.Guard);
        job->Decoded = true;
      }
      workers_.Changed.NotifyAll();
    }
  }

  const std::int32_t width_;
  const std::int32_t height_;
  BitmapRecord*& tail_;
  const std::size_t capacity_;
  std::deque<Job> jobs_;  // in frame order; elements stay put while others come and go
  std::vector<CodedFrame> spare_;
  WorkerGroup workers_;  // last: ends first
};

// Frames up to this many bytes are decoded by workers; larger ones, whose coded bytes would be
// a noticeable amount of memory, on the loading thread.
constexpr std::int64_t kLargestParallelFrame = std::int64_t{16} << 20;

// How many threads decode frames beside the loading thread: one a processor, the loading
// thread mostly waiting on the file; none for a short animation or frames too large to queue.
unsigned DecoderCount(const FrameGeometry& geometry, std::int32_t framesAfterFirst) {
  const std::int64_t frameBytes = std::int64_t{geometry.Width} * geometry.Height * 2;
  if (framesAfterFirst < 2 || frameBytes > kLargestParallelFrame) return 0;
  const unsigned processors = ProcessorCount();
  return processors > 1 ? processors : 0;
}

}  // namespace

const char* DescribeLoadStatus(LoadStatus status) {
  switch (status) {
    case LoadStatus::Loaded:
      return "loaded";
    case LoadStatus::FileTooShort:
      return "the file is too short to hold a stream";
    case LoadStatus::HeaderCutShort:
      return "the stream ends inside its header block";
    case LoadStatus::WrongSignature:
      return "the stream's signature is wrong";
    case LoadStatus::FormatVersionTooOld:
      return "the stream's format version is below 7005";
    case LoadStatus::FrameSizeOutOfRange:
      return "the frame size is outside the format's limits";
    case LoadStatus::SourcePathCutShort:
      return "the stream ends inside its source path";
    case LoadStatus::FirstFrameInvalid:
      return "frame 0 is invalid (a run reaches past its line)";
    case LoadStatus::FirstFrameCutShort:
      return "the stream ends inside frame 0";
    case LoadStatus::ReadError:
      return "the file cannot be read";
    case LoadStatus::NoMemory:
      return "not enough memory for the first frame";
  }
  return "unknown";
}

const char* DescribeLoadEnd(LoadEnd end) {
  switch (end) {
    case LoadEnd::Complete:
      return "every frame decoded";
    case LoadEnd::InvalidFrame:
      return "a run reaches past the end of its line";
    case LoadEnd::DataEnded:
      return "the stream ends inside the frame";
    case LoadEnd::ReadError:
      return "the file could not be read";
    case LoadEnd::OutOfMemory:
      return "out of memory";
  }
  return "unknown";
}

LoadOutcome CheckStreamHeader(ByteSource& source, std::int32_t streamOffset,
                              AnimationHeader& animationHeader) {
  LoadOutcome outcome;
  try {
    const std::int64_t fileSize = source.Size();
    source.Seek(std::max<std::int64_t>(streamOffset, 0));
    StreamReader reader(source);
    outcome.Status = ReadStreamHeader(fileSize, reader, animationHeader);
  } catch (const std::system_error& error) {
    outcome.Status = LoadStatus::ReadError;
    outcome.Error = error.code();
  }
  outcome.DeclaredFrameCount = animationHeader.FrameCount;
  return outcome;
}

// Everything a load keeps from one frame to the next.
struct AnimationLoader::State {
  State(ByteSource& source, ProgressSink* progressBar) : Reader(source), Progress(progressBar) {}

  StreamReader Reader;
  ProgressTracker Progress;
  FrameGeometry Geometry{};
  std::int32_t FramesAfterFirst = 0;
  std::int32_t FrameNo = 1;  // the next frame to decode
  std::int64_t RecordBytes = 0;
  std::int64_t MemoryUsed = 0;
  std::int64_t MemoryBudget = 0;
  FramePool Pool;  // every frame's lines come from one pool of huge-page blocks
  std::unique_ptr<BitmapRecord> First;
  BitmapRecord* Tail = nullptr;
  // With more than one processor the loading thread reads and checks each frame (and moves the
  // progress) while workers decode the frames already read.
  std::optional<FrameDecoders> Decoders;
  LoadOutcome Frames;  // how the frames after the first ended
};

AnimationLoader::AnimationLoader(ByteSource& source, std::int32_t streamOffset,
                                 ProgressSink* progressBar, std::int64_t memoryBudget) {
  // The byte source's errors are exceptions inside this library; a file that cannot be read, or
  // memory for frame 0, leaves it as a load outcome.
  try {
    Start(source, streamOffset, progressBar, memoryBudget);
  } catch (const std::system_error& error) {
    Refuse(LoadStatus::ReadError);
    loaded_.Outcome.Error = error.code();
  } catch (const std::bad_alloc&) {
    Refuse(LoadStatus::NoMemory);
  }
}

AnimationLoader::~AnimationLoader() = default;

void AnimationLoader::Refuse(LoadStatus status) {
  state_.reset();
  loaded_.FirstFrame.reset();
  loaded_.Outcome.Status = status;
}

void AnimationLoader::Start(ByteSource& source, std::int32_t streamOffset,
                            ProgressSink* progressBar, std::int64_t memoryBudget) {
  LoadOutcome& result = loaded_.Outcome;
  AnimationHeader& animationHeader = loaded_.AnimationHeader;
  const std::int64_t fileSize = source.Size();
  const std::int64_t streamStart = std::max<std::int64_t>(streamOffset, 0);
  source.Seek(streamStart);
  state_ = std::make_unique<State>(source, progressBar);
  State& state = *state_;
  StreamReader& reader = state.Reader;
  if (const LoadStatus status = ReadStreamHeader(fileSize, reader, animationHeader);
      status != LoadStatus::Loaded) {
    result.DeclaredFrameCount = animationHeader.FrameCount;
    return Refuse(status);
  }
  result.DeclaredFrameCount = animationHeader.FrameCount;

  // The header's fields are packed: read them as values, never bind references to them.
  const std::int32_t declaredFrameCount = animationHeader.FrameCount;
  const FrameGeometry geometry{animationHeader.FrameWidth, animationHeader.FrameHeight,
                               std::max<std::int32_t>(declaredFrameCount, 1)};
  // Frame 0 takes at least its raw line 0 and one code word per later line; a stream too short
  // for that is refused before its record is allocated.
  const std::int64_t smallestFrameBytes =
      2 * static_cast<std::int64_t>(geometry.Width) + 2 * (geometry.Height - 1);
  if (fileSize - streamStart - reader.BytesRead() < smallestFrameBytes) {
    return Refuse(LoadStatus::FirstFrameCutShort);
  }
  state.RecordBytes = FrameRecordBytes(geometry.Width, geometry.Height);
  if (state.RecordBytes > memoryBudget) {
    return Refuse(LoadStatus::NoMemory);
  }
  state.First = CreateBitmapRecord(geometry.Width, geometry.Height, &state.Pool);
  switch (DecodeFrame(reader, 0, geometry, state.First->Lines, state.Progress)) {
    case FrameDecodeResult::Decoded:
      break;
    case FrameDecodeResult::RunPastLineEnd:
      return Refuse(LoadStatus::FirstFrameInvalid);
    case FrameDecodeResult::DataEnded:
      return Refuse(LoadStatus::FirstFrameCutShort);
  }
  state.Geometry = geometry;
  state.FramesAfterFirst = declaredFrameCount;
  state.MemoryUsed = state.RecordBytes;  // frame 0
  state.MemoryBudget = memoryBudget;
  state.Tail = state.First.get();
  if (const unsigned count = DecoderCount(geometry, declaredFrameCount); count > 0) {
    state.Decoders.emplace(count, geometry.Width, geometry.Height, state.Tail);
    if (!state.Decoders->Running()) state.Decoders.reset();
  }
  if (declaredFrameCount < 1) Finish();
}

// Decodes frame FrameNo behind the list's tail. Whatever ends the loop early (an invalid or cut
// frame, a read error, memory) ends it without a report; the record of the frame that failed
// holds a copy of the frame before it. Records are linked only once decoded.
void AnimationLoader::Step() {
  if (Done()) return;
  State& state = *state_;
  LoadOutcome& outcome = state.Frames;
  const FrameGeometry& geometry = state.Geometry;
  const std::int32_t frameNo = state.FrameNo;
  // The budget's end and a failed allocation end loading alike, before the frame's record.
  std::unique_ptr<BitmapRecord> record;
  if (state.MemoryBudget - state.MemoryUsed >= state.RecordBytes) {
    try {
      record = CreateBitmapRecord(geometry.Width, geometry.Height, &state.Pool);
      state.MemoryUsed += state.RecordBytes;
    } catch (const std::bad_alloc&) {
    }
  }
  if (!record) {
    outcome.End = LoadEnd::OutOfMemory;
    outcome.FailedFrame = frameNo;
    return Finish();
  }
  // Frames are decoded straight into their records; only a failed one is overwritten with the
  // copy of its predecessor that it would otherwise have started from.
  try {
    if (state.Decoders) {
      CodedFrame coded = state.Decoders->TakeBuffer();
      const FrameDecodeResult result =
          ScanFrame(state.Reader, frameNo, geometry, coded, state.Progress);
      if (result == FrameDecodeResult::Decoded) {
        state.Decoders->Submit(std::move(record), std::move(coded));
      } else {
        outcome.End = EndOf(result);
      }
    } else {
      const FrameDecodeResult result =
          DecodeFrame(state.Reader, frameNo, geometry, record->Lines, state.Progress);
      if (result != FrameDecodeResult::Decoded) {
        outcome.End = EndOf(result);
      }
    }
  } catch (const std::bad_alloc&) {
    outcome.End = LoadEnd::OutOfMemory;  // the coded bytes found no memory
  } catch (const std::system_error&) {
    outcome.End = LoadEnd::ReadError;  // the file could not be read on
  }
  if (outcome.End != LoadEnd::Complete) {
    if (state.Decoders) state.Decoders->Finish();  // the frames before it are in the list
    if (record) {                                  // gone only when memory ran out handing it over
      CopyFrameLines(*state.Tail, *record, geometry.Width, geometry.Height);
      state.Tail->Next = std::move(record);
    }
    outcome.FailedFrame = frameNo;
    return Finish();
  }
  if (!state.Decoders) {
    state.Tail->Next = std::move(record);
    state.Tail = state.Tail->Next.get();
  }
  // The count may be the largest 32-bit value: never step past it.
  if (frameNo == state.FramesAfterFirst) return Finish();
  ++state.FrameNo;
}

void AnimationLoader::Finish() {
  State& state = *state_;
  if (state.Decoders) state.Decoders->Finish();
  const LoadOutcome& frames = state.Frames;
  loaded_.Outcome.End = frames.End;
  loaded_.Outcome.FailedFrame = frames.FailedFrame;
  loaded_.AnimationHeader.FrameCount = frames.End == LoadEnd::Complete
                                           ? std::max<std::int32_t>(state.FramesAfterFirst, 0)
                                           : frames.FailedFrame - 1;
  loaded_.FirstFrame = std::move(state.First);
  state_.reset();
}

LoadedAnimation AnimationLoader::Take() {
  return std::move(loaded_);
}

LoadedAnimation ReadAnimation(ByteSource& source, std::int32_t streamOffset,
                              ProgressSink* progressBar, std::int64_t memoryBudget) {
  AnimationLoader loader(source, streamOffset, progressBar, memoryBudget);
  while (!loader.Done()) loader.Step();
  return loader.Take();
}

}  // namespace tarvomi
