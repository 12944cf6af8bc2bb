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

// Decodes frames 1 to `framesAfterFirst` behind `first`. Whatever ends the loop early (an
// invalid or cut frame, a read error, memory) ends it without a report; the record of the
// frame that failed holds a copy of the frame before it. Records are linked only once decoded.
// With more than one processor the loading thread reads and checks each frame (and moves the
// progress) while workers decode the frames already read.
LoadOutcome LoadFollowingFrames(StreamReader& reader, const FrameGeometry& geometry,
                                std::int32_t framesAfterFirst, BitmapRecord& first,
                                ProgressTracker& progress, FramePool& pool,
                                std::int64_t memoryBudget) {
  LoadOutcome outcome;
  BitmapRecord* tail = &first;
  const std::int64_t recordBytes = FrameRecordBytes(geometry.Width, geometry.Height);
  std::int64_t memoryUsed = recordBytes;  // frame 0
  std::optional<FrameDecoders> decoders;
  if (const unsigned count = DecoderCount(geometry, framesAfterFirst); count > 0) {
    decoders.emplace(count, geometry.Width, geometry.Height, tail);
    if (!decoders->Running()) decoders.reset();
  }
  for (std::int32_t frameNo = 1; frameNo <= framesAfterFirst; ++frameNo) {
    // The budget's end and a failed allocation end loading alike, before the frame's record.
    std::unique_ptr<BitmapRecord> record;
    if (memoryBudget - memoryUsed >= recordBytes) {
      try {
        record = CreateBitmapRecord(geometry.Width, geometry.Height, &pool);
        memoryUsed += recordBytes;
      } catch (const std::bad_alloc&) {
      }
    }
    if (!record) {
      outcome.End = LoadEnd::OutOfMemory;
      outcome.FailedFrame = frameNo;
      if (decoders) decoders->Finish();
      return outcome;
    }
    // Frames are decoded straight into their records; only a failed one is overwritten with
    // the copy of its predecessor that it would otherwise have started from.
    try {
      if (decoders) {
        CodedFrame coded = decoders->TakeBuffer();
        const FrameDecodeResult result = ScanFrame(reader, frameNo, geometry, coded, progress);
        if (result == FrameDecodeResult::Decoded) {
          decoders->Submit(std::move(record), std::move(coded));
        } else {
          outcome.End = EndOf(result);
        }
      } else {
        const FrameDecodeResult result =
            DecodeFrame(reader, frameNo, geometry, record->Lines, progress);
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
      if (decoders) decoders->Finish();  // the frames before it are in the list
      if (record) {  // gone only when memory ran out handing it over
        CopyFrameLines(*tail, *record, geometry.Width, geometry.Height);
        tail->Next = std::move(record);
      }
      outcome.FailedFrame = frameNo;
      return outcome;
    }
    if (!decoders) {
      tail->Next = std::move(record);
      tail = tail->Next.get();
    }
    if (frameNo == framesAfterFirst) {
      break;  // the count may be the largest 32-bit value: never step past it
    }
  }
  if (decoders) decoders->Finish();
  return outcome;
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

namespace {

LoadedAnimation ReadAnimationOrThrow(ByteSource& source, std::int32_t streamOffset,
                                     ProgressSink* progressBar, std::int64_t memoryBudget) {
  LoadedAnimation loaded;
  LoadOutcome& result = loaded.Outcome;
  AnimationHeader& animationHeader = loaded.AnimationHeader;
  const auto refuse = [&loaded](LoadStatus status) {
    loaded.Outcome.Status = status;
    return std::move(loaded);
  };

  const std::int64_t fileSize = source.Size();
  const std::int64_t streamStart = std::max<std::int64_t>(streamOffset, 0);
  source.Seek(streamStart);
  StreamReader reader(source);
  if (const LoadStatus status = ReadStreamHeader(fileSize, reader, animationHeader);
      status != LoadStatus::Loaded) {
    result.DeclaredFrameCount = animationHeader.FrameCount;
    return refuse(status);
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
    return refuse(LoadStatus::FirstFrameCutShort);
  }

  ProgressTracker progress(progressBar);
  if (FrameRecordBytes(geometry.Width, geometry.Height) > memoryBudget) {
    return refuse(LoadStatus::NoMemory);
  }
  // Every frame's lines come from one pool of huge-page blocks.
  FramePool pool;
  std::unique_ptr<BitmapRecord> first = CreateBitmapRecord(geometry.Width, geometry.Height, &pool);
  switch (DecodeFrame(reader, 0, geometry, first->Lines, progress)) {
    case FrameDecodeResult::Decoded:
      break;
    case FrameDecodeResult::RunPastLineEnd:
      return refuse(LoadStatus::FirstFrameInvalid);
    case FrameDecodeResult::DataEnded:
      return refuse(LoadStatus::FirstFrameCutShort);
  }
  const LoadOutcome frames = LoadFollowingFrames(reader, geometry, declaredFrameCount, *first,
                                                 progress, pool, memoryBudget);
  result.End = frames.End;
  result.FailedFrame = frames.FailedFrame;
  const std::int32_t framesLoaded = frames.End == LoadEnd::Complete
                                  ? std::max<std::int32_t>(declaredFrameCount, 0)
                                  : frames.FailedFrame - 1;

  animationHeader.FrameCount = framesLoaded;
  loaded.FirstFrame = std::move(first);
  return loaded;
}

}  // namespace

// The byte source's errors are exceptions inside this library; a file that cannot be read, or
// memory for frame 0, leaves it as a load outcome.
LoadedAnimation ReadAnimation(ByteSource& source, std::int32_t streamOffset,
                              ProgressSink* progressBar, std::int64_t memoryBudget) {
  try {
    return ReadAnimationOrThrow(source, streamOffset, progressBar, memoryBudget);
  } catch (const std::system_error& error) {
    LoadedAnimation refused;
    refused.Outcome.Status = LoadStatus::ReadError;
    refused.Outcome.Error = error.code();
    return refused;
  } catch (const std::bad_alloc&) {
    LoadedAnimation refused;
    refused.Outcome.Status = LoadStatus::NoMemory;
    return refused;
  }
}

}  // namespace tarvomi
