#include "stream/ReadAnimation.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "frames/MemoryBudget.h"
#include "stream/DecodeFrame.h"
#if TARVOMI_PARALLEL_CHECK
#include "stream/ParallelFrameCheck.h"
#endif
#include "stream/ReadAheadSource.h"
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
      return "not enough memory for one decoded frame";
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

// Whether the loader's reader passes over a file's frames: worth reading ahead.
bool ReadsFramesAhead(const ByteSource& source, const KeptCodes* kept) {
  if (!source.ReadsThroughTheSystem()) return false;
#if TARVOMI_PARALLEL_CHECK
  return kept == nullptr || !kept->HoldsAll();  // those are checked through reads of their own
#else
  (void)kept;
  return true;
#endif
}

}  // namespace

// Everything a load keeps from one frame to the next.
struct AnimationLoader::State {
  State(ByteSource& source, ProgressSink* progressBar)
      : Kept(source.KeepsCodes()),
        Ahead(ReadsFramesAhead(source, Kept.get()) ? std::make_unique<ReadAheadSource>(source)
                                                   : nullptr),
        Reader(Ahead ? *Ahead : source),
        Progress(progressBar) {}

  std::shared_ptr<const KeptCodes> Kept;  // where the source keeps the codes, if it does
  // A file whose frames pass through the reader is read ahead, so that the one pass over it
  // costs the scan's time alone where a second core is free.
  std::unique_ptr<ReadAheadSource> Ahead;
  StreamReader Reader;
  ProgressTracker Progress;
  FrameGeometry Geometry{};
  std::int32_t FramesAfterFirst = 0;
  std::int32_t FrameNo = 1;     // the next frame to scan
  std::int64_t CodeBudget = 0;  // what the codes of all frames may take
  std::int64_t StreamStart = 0;
  std::int64_t FileSize = 0;
  std::int64_t NextFrameStart = 0;  // where the next frame's codes start in the source
#if TARVOMI_PARALLEL_CHECK
  // The frames of a source that keeps them all (a file), checked on every core from frame 0 on.
  std::unique_ptr<ParallelFrameCheck> Check;
#endif
  FrameStore Frames;
  CodedFrame Coded;    // the frame being scanned; its memory serves every frame
  LoadOutcome Ending;  // how the frames after the first ended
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
  loaded_.Frames = FrameStore{};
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
  // for that is refused before anything is allocated for it.
  const std::int64_t smallestFrameBytes =
      2 * static_cast<std::int64_t>(geometry.Width) + 2 * (geometry.Height - 1);
  if (fileSize - streamStart - reader.BytesRead() < smallestFrameBytes) {
    return Refuse(LoadStatus::FirstFrameCutShort);
  }
  // Whoever shows or writes a frame decodes it into a picture of its own: one must fit.
  const std::int64_t pictureBytes = FrameRecordBytes(geometry.Width, geometry.Height);
  if (pictureBytes > memoryBudget) {
    return Refuse(LoadStatus::NoMemory);
  }
  state.CodeBudget = std::max<std::int64_t>(DefaultMemoryBudget() - 2 * pictureBytes, 0);
  state.Frames = FrameStore(geometry.Width, geometry.Height);
  state.StreamStart = streamStart;
  state.FileSize = fileSize;
  const std::int64_t frameStart = streamStart + reader.BytesRead();
  bool kept = false;
  switch (Scan(0, geometry, frameStart, kept)) {
    case FrameDecodeResult::Decoded:
      break;
    case FrameDecodeResult::RunPastLineEnd:
      return Refuse(LoadStatus::FirstFrameInvalid);
    case FrameDecodeResult::DataEnded:
      return Refuse(LoadStatus::FirstFrameCutShort);
  }
  Keep(frameStart, kept);
  state.Geometry = geometry;
  state.FramesAfterFirst = declaredFrameCount;
  if (declaredFrameCount < 1) Finish();
}

// Scans frame FrameNo and keeps its codes. Whatever ends the loop early (an invalid or cut
// frame, a read error, memory) ends it without a report; the frames before it stay.
void AnimationLoader::Step() {
  if (Done()) return;
  State& state = *state_;
  LoadOutcome& outcome = state.Ending;
  const std::int32_t frameNo = state.FrameNo;
  try {
    const std::int64_t frameStart = state.NextFrameStart;
    bool kept = false;
    const FrameDecodeResult result = Scan(frameNo, state.Geometry, frameStart, kept);
    if (result != FrameDecodeResult::Decoded) {
      outcome.End = EndOf(result);
    } else if (!kept && state.Frames.ReservedBytes() + static_cast<std::int64_t>(state.Coded.Used) >
                            state.CodeBudget) {
      outcome.End = LoadEnd::OutOfMemory;
    } else {
      Keep(frameStart, kept);
    }
  } catch (const std::bad_alloc&) {
    outcome.End = LoadEnd::OutOfMemory;
  } catch (const std::system_error& error) {
    outcome.End = LoadEnd::ReadError;  // the file could not be read on
    outcome.Error = error.code();
  }
  if (outcome.End != LoadEnd::Complete) {
    outcome.FailedFrame = frameNo;
    return Finish();
  }
  // The count may be the largest 32-bit value: never step past it.
  if (frameNo == state.FramesAfterFirst) return Finish();
  ++state.FrameNo;
}

// Scans frame `frameNo`, which starts at `frameStart` of the source. A source that holds every
// frame has its codes only checked; otherwise they are copied into state.Coded, and `kept` says
// whether the source holds this frame's codes all the same.
FrameDecodeResult AnimationLoader::Scan(std::int32_t frameNo, const FrameGeometry& geometry,
                                        std::int64_t frameStart, bool& kept) {
  State& state = *state_;
  if (state.Kept && state.Kept->HoldsAll()) {
#if TARVOMI_PARALLEL_CHECK
    if (!state.Check) {
      state.Check = std::make_unique<ParallelFrameCheck>(*state.Kept, frameStart, state.FileSize,
                                                         geometry.Width, geometry.Height);
    }
    const ParallelFrameCheck::Checked checked =
        state.Check->Next(frameNo, geometry, state.Progress);
    state.Coded.Used = static_cast<std::size_t>(checked.Length);
    kept = true;
    return checked.Result;
#else
    const FrameDecodeResult result = CheckFrame(state.Reader, frameNo, geometry, state.Progress);
    state.Coded.Used =
        static_cast<std::size_t>(state.StreamStart + state.Reader.BytesRead() - frameStart);
    kept = true;
    return result;
#endif
  }
  const FrameDecodeResult result =
      ScanFrame(state.Reader, frameNo, geometry, state.Coded, state.Progress);
  kept = result == FrameDecodeResult::Decoded && state.Kept &&
         state.Kept->Holds(frameStart, static_cast<std::int64_t>(state.Coded.Used));
  return result;
}

// Keeps the codes of the frame just scanned, which starts at `frameStart` of the source: where
// the source keeps them (`kept`, as Scan says), or a copy.
void AnimationLoader::Keep(std::int64_t frameStart, bool kept) {
  State& state = *state_;
  if (kept) {
    state.Frames.AppendKept(state.Kept, frameStart, state.Coded.Used);
  } else {
    state.Frames.Append(state.Coded.View());
  }
  state.NextFrameStart = frameStart + static_cast<std::int64_t>(state.Coded.Used);
}

void AnimationLoader::Finish() {
  State& state = *state_;
  const LoadOutcome& frames = state.Ending;
  loaded_.Outcome.End = frames.End;
  loaded_.Outcome.FailedFrame = frames.FailedFrame;
  if (frames.End == LoadEnd::ReadError) loaded_.Outcome.Error = frames.Error;
  loaded_.AnimationHeader.FrameCount = state.Frames.Count() - 1;
  loaded_.Frames = std::move(state.Frames);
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
