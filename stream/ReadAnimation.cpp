#include "stream/ReadAnimation.h"

#include <algorithm>
#include <exception>
#include <new>

#include "frames/MemoryBudget.h"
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

LoadEnd EndOf(FrameDecodeResult result) {
  return result == FrameDecodeResult::RunPastLineEnd ? LoadEnd::InvalidFrame : LoadEnd::DataEnded;
}

// Decodes frames 1 to `framesAfterFirst` behind `first`. Whatever ends the loop early (an
// invalid or cut frame, a read error, memory) ends it without a report; the record of the
// failed frame then holds a copy of the frame before it and stays at the tail.
LoadOutcome LoadFollowingFrames(StreamReader& reader, const FrameGeometry& geometry,
                                std::int32_t framesAfterFirst, BitmapRecord& first,
                                ProgressTracker& progress, FramePool& pool,
                                std::int64_t memoryBudget) {
  LoadOutcome outcome;
  BitmapRecord* tail = &first;
  const std::int64_t recordBytes = FrameRecordBytes(geometry.Width, geometry.Height);
  std::int64_t memoryUsed = recordBytes;  // frame 0
  for (std::int32_t frameNo = 1; frameNo <= framesAfterFirst; ++frameNo) {
    std::unique_ptr<BitmapRecord> record;
    try {
      if (memoryBudget - memoryUsed < recordBytes) {
        throw std::bad_alloc();
      }
      record = CreateBitmapRecord(geometry.Width, geometry.Height, &pool);
      memoryUsed += recordBytes;
    } catch (const std::bad_alloc&) {
      outcome.End = LoadEnd::OutOfMemory;
      outcome.FailedFrame = frameNo;
      return outcome;
    }
    // Frames are decoded straight into their records; only a failed one is overwritten with
    // the copy of its predecessor that it would otherwise have started from.
    try {
      const FrameDecodeResult result =
          DecodeFrame(reader, frameNo, geometry, record->Lines, progress);
      if (result != FrameDecodeResult::Decoded) {
        outcome.End = EndOf(result);
      }
    } catch (const std::exception&) {
      outcome.End = LoadEnd::ReadError;
    }
    if (outcome.End != LoadEnd::Complete) {
      CopyFrameLines(*tail, *record, geometry.Width, geometry.Height);
    }
    tail->Next = std::move(record);
    tail = tail->Next.get();
    if (outcome.End != LoadEnd::Complete) {
      outcome.FailedFrame = frameNo;
      return outcome;
    }
    if (frameNo == framesAfterFirst) {
      break;  // the count may be the largest 32-bit value: never step past it
    }
  }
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

LoadedAnimation ReadAnimation(ByteSource& source, std::int32_t streamOffset,
                              ProgressSink* progressBar, std::int64_t memoryBudget) {
  LoadedAnimation loaded;
  LoadOutcome& result = loaded.Outcome;
  AnimationHeader& animationHeader = loaded.AnimationHeader;
  const auto refuse = [&loaded](LoadStatus status) {
    loaded.Outcome.Status = status;
    return std::move(loaded);
  };

  const std::int64_t fileSize = source.Size();
  if (fileSize < kMinimumFileSize) {
    return refuse(LoadStatus::FileTooShort);
  }
  const std::int64_t streamStart = std::max<std::int64_t>(streamOffset, 0);
  source.Seek(streamStart);
  StreamReader reader(source);

  const bool headerComplete = ReadHeaderBlock(reader, animationHeader);
  animationHeader.SourcePath.clear();
  result.DeclaredFrameCount = animationHeader.FrameCount;
  if (!headerComplete) {
    return refuse(LoadStatus::HeaderCutShort);
  }
  if (const LoadStatus status = CheckHeader(animationHeader); status != LoadStatus::Loaded) {
    return refuse(status);
  }
  if (!ReadSourcePath(reader, animationHeader.SourcePath)) {
    return refuse(LoadStatus::SourcePathCutShort);
  }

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
    throw std::bad_alloc();  // as when the allocation itself fails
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
  loaded.Accepted = true;
  loaded.Cycling = animationHeader.CycleMode != 0;
  loaded.LastFrameIndex = framesLoaded;
  loaded.SourceRect = Rect{0, 0, geometry.Width - 1, geometry.Height - 1};
  loaded.FirstFrame = std::move(first);
  return loaded;
}

}  // namespace tarvomi
