#pragma once

// Checks the frames of a file as CheckFrame does, with every core's help: the walk from one code
// to the next, which alone bounds how fast one thread can check, is done block by block on
// worker threads, and one thread follows the frames' lines over the codes they found.
//
// Why a block can be walked before the walk from the first frame reaches it: a walk that steps
// from each code past its literal words (2 bytes, and 2 more for each literal word) finds the
// next code from any word of a frame, because pixel words have bit 15 clear and so read as keep
// codes, one word's step each. Started at a block's first word, inside a literal run or a raw
// line 0 or on a code, the walk steps through pixel words until it meets the next real code and
// follows the real codes from there; a frame's raw line 0 is walked word by word the same way.
// The thread that follows the lines checks that each block's walk meets the codes where the walk
// before it left off, and that every line-0 word it passed was a pixel with bit 15 clear. A
// stream whose pixel words have bit 15 set (the format keeps them, no writer makes them) can
// lead a walk astray: that is seen at once, and the frame is checked from its start the one-thread
// way, so every stream gets exactly CheckFrame's results.

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

#include "base/WorkerThreads.h"
#include "stream/DecodeFrame.h"
#include "stream/FrameStore.h"

namespace tarvomi {

class ParallelFrameCheck {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  // The worker threads worth starting on this machine besides the caller's.
  static unsigned DefaultWorkers();

  // Checks the frames of `file`, which holds every frame (KeptCodes::HoldsAll), from the frame
  // that starts at `start`; its data ends at `end`. Blocks of `blockBytes` (even, at least 2) are
  // walked ahead on `workers` threads, at most a few per worker at a time; without any, the
  // caller walks them. `file` must outlive the check.
  ParallelFrameCheck(const KeptCodes& file, std::int64_t start, std::int64_t end,
                     std::int32_t width, std::int32_t height, std::size_t blockBytes = kBlockBytes,
                     unsigned workers = DefaultWorkers());
  ~ParallelFrameCheck();
  ParallelFrameCheck(const ParallelFrameCheck&) = delete;
  ParallelFrameCheck& operator=(const ParallelFrameCheck&) = delete;

  struct Checked {
    FrameDecodeResult Result = FrameDecodeResult::DataEnded;
    std::int64_t Length = 0;  // the frame's bytes, when Decoded
  };
  // Checks the next frame, reporting the progress CheckFrame reports for frame `frameNo` of
  // `geometry`. Throws std::system_error when the file cannot be read where the frame lies.
  Checked Next(std::int32_t frameNo, const FrameGeometry& geometry, ProgressTracker& progress);

 private:
  // One block's walk: the code words met, in order, from its first word.
  struct Block {
    std::int64_t Index = -1;  // the block held, or being walked when Walking
    bool Walking = false;
    std::vector<std::int16_t> Codes;
    std::size_t Count = 0;
    std::int64_t End = 0;      // where the walk stepped past the block: its next code
    std::int64_t DataEnd = 0;  // the end of the bytes read
    bool Last = false;         // the data ends in this block
    std::error_code Error;     // the read failed
  };
  // Where the following thread stands: at code `Entry` of block `Index`, which lies at `Position`.
  struct Place {
    std::int64_t Index = 0;
    std::size_t Entry = 0;
    std::int64_t Position = 0;
  };

  static Block EmptyBlock(std::size_t blockBytes);  // with room for a block's codes
  void Work();                                      // a worker's loop
  void Walk(std::int64_t index, Block& block) const;
  // The walk of block `index`, waiting for a worker or walking it here.
  const Block& Walked(std::int64_t index);
  // Marks `block` walked and wakes whoever waits for it.
  void MarkWalked(Block& block);
  // Lets the workers use the blocks before `index` again.
  void Release(std::int64_t index);
  // Finds the code at `position` in its block's walk; false when the walk does not meet it.
  bool Join(std::int64_t position, Place& place);
  // Follows the next frame over the blocks' codes from `place_`; false when a walk went astray.
  bool Follow(std::int32_t frameNo, const FrameGeometry& geometry, ProgressTracker& progress,
              Checked& checked);
  Checked CheckHere(std::int32_t frameNo, const FrameGeometry& geometry, ProgressTracker& progress);

  const KeptCodes& file_;
  const std::int64_t start_;
  const std::int64_t end_;
  const std::int32_t width_;
  const std::int32_t height_;
  const std::size_t blockBytes_;
  const std::int64_t blockCount_;
  const unsigned workerCount_;  // no more than there are blocks beyond the first
  std::vector<Block> ring_;     // block i is walked into ring_[i % ring_.size()]
  const bool helpsWalk_;        // this thread walks blocks ahead while it waits for one
  // The following thread's side.
  std::int64_t frameStart_ = 0;  // where the next frame starts
  Place place_;                  // ... and its code in a block's walk, when joined_
  bool joined_ = false;
  // Guarded by workers_.Guard. The workers wait on workers_.Changed for a block to walk, the
  // following thread on walked_ for the block it wants.
  std::int64_t claimed_ = 0;   // the next block to walk
  std::int64_t released_ = 0;  // the first block still wanted
  ConditionVariable walked_;
  WorkerGroup workers_;  // last: it ends before the members it uses
};

}  // namespace tarvomi
