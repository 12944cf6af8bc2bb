#include "stream/ParallelFrameCheck.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "stream/StreamReader.h"

namespace tarvomi {
namespace {

// How far the walk steps from a code word: past it and past its literal words.
std::int64_t Step(std::int16_t code) {
  return 2 + (code < 0 ? -2 * std::int64_t{code} : 0);
}

// A file read through positioned reads up to `end`: a frame checked the one-thread way.
class PositionedSource final : public ByteSource {
 public:
  PositionedSource(const KeptCodes& file, std::int64_t end) : file_(file), end_(end) {}
  std::int64_t Size() override { return end_; }
  void Seek(std::int64_t offset) override { position_ = std::clamp<std::int64_t>(offset, 0, end_); }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::int64_t left = end_ - position_;
    const std::size_t count =
        file_.ReadAt(position_, buffer.first(static_cast<std::size_t>(std::min<std::int64_t>(
                                    static_cast<std::int64_t>(buffer.size()), left))));
    position_ += static_cast<std::int64_t>(count);
    return count;
  }

 private:
  const KeptCodes& file_;
  const std::int64_t end_;
  std::int64_t position_ = 0;
};

}  // namespace

ParallelFrameCheck::Block ParallelFrameCheck::EmptyBlock(std::size_t blockBytes) {
  Block block;
  block.Codes.resize(blockBytes / 2);
  return block;
}

unsigned ParallelFrameCheck::DefaultWorkers() {
  // The caller follows the lines; beyond about 16 walkers it cannot keep up with them.
  return std::clamp(ProcessorCount(), 1u, 17u) - 1;
}

ParallelFrameCheck::ParallelFrameCheck(const KeptCodes& file, std::int64_t start, std::int64_t end,
                                       std::int32_t width, std::int32_t height,
                                       std::size_t blockBytes, unsigned workers)
    : file_(file),
      start_(start),
      end_(std::max(start, end)),
      width_(width),
      height_(height),
      blockBytes_(std::max<std::size_t>(2, blockBytes & ~std::size_t{1})),
      blockCount_((end_ - start_ + static_cast<std::int64_t>(blockBytes_) - 1) /
                  static_cast<std::int64_t>(blockBytes_)),
      workerCount_(static_cast<unsigned>(
          std::clamp<std::int64_t>(blockCount_ - 1, 0, std::int64_t{workers}))),
      ring_(2 * std::size_t{workerCount_} + 2, EmptyBlock(blockBytes_)),
      // Walking a block takes about five times what following it does (reading it included).
      helpsWalk_(workerCount_ < 5),
      frameStart_(start),
      workers_(workerCount_, [this] { Work(); }) {}

ParallelFrameCheck::~ParallelFrameCheck() = default;

void ParallelFrameCheck::Work() {
  const auto ringSize = static_cast<std::int64_t>(ring_.size());
  for (;;) {
    std::int64_t index = 0;
    Block* block = nullptr;
    bool more = false;
    {
      const Lock lock(workers_.Guard);
      workers_.Changed.Wait(workers_.Guard, [&] {
        return workers_.Stopping() ||
               (claimed_ < blockCount_ && claimed_ < released_ + ringSize &&
                !ring_[static_cast<std::size_t>(claimed_ % ringSize)].Walking);
      });
      if (workers_.Stopping()) return;
      index = claimed_++;
      block = &ring_[static_cast<std::size_t>(index % ringSize)];
      block->Index = index;
      block->Walking = true;
      more = claimed_ < blockCount_ && claimed_ < released_ + ringSize;
    }
    // Workers wake each other while there are blocks to walk, so that the following thread
    // wakes one at most.
    if (more) workers_.Changed.NotifyOne();
    Walk(index, *block);
    MarkWalked(*block);
  }
}

void ParallelFrameCheck::MarkWalked(Block& block) {
  bool slotWanted = false;
  {
    const Lock lock(workers_.Guard);
    block.Walking = false;
    // A worker may wait for this slot, which held a block passed over.
    const auto ringSize = static_cast<std::int64_t>(ring_.size());
    slotWanted = &ring_[static_cast<std::size_t>(claimed_ % ringSize)] == &block;
  }
  walked_.NotifyAll();
  if (slotWanted) workers_.Changed.NotifyAll();
}

namespace {

// The code word at `at`.
std::int16_t CodeAt(const std::uint8_t* bytes, std::int64_t at) {
  return static_cast<std::int16_t>(bytes[static_cast<std::size_t>(at)] << 8 |
                                   bytes[static_cast<std::size_t>(at) + 1]);
}

// Walks from `at` as long as a code starts before `until`, keeping each code in `codes` from
// `count` on; returns where the walk stepped to.
std::int64_t WalkOn(const std::uint8_t* bytes, std::int64_t at, std::int64_t until,
                    std::int16_t* codes, std::size_t& count) {
  while (at < until) {
    const std::int16_t code = CodeAt(bytes, at);
    codes[count++] = code;
    at += Step(code);
  }
  return at;
}

// Steps over the walk's codes from `entry`, which lies at `place`, while they lie before
// `position`; `place` ends at the first code at or past it.
void StepTo(const std::int16_t* codes, std::size_t count, std::int64_t position, std::size_t& entry,
            std::int64_t& place) {
  while (entry < count && place < position) place += Step(codes[entry++]);
}

}  // namespace

void ParallelFrameCheck::Walk(std::int64_t index, Block& block) const {
  const std::int64_t first = start_ + index * static_cast<std::int64_t>(blockBytes_);
  const auto length = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(blockBytes_), end_ - first));
  // The block's bytes are read into the memory its codes then take, each code written at or
  // before the word it was read from.
  auto* const bytes = reinterpret_cast<std::uint8_t*>(block.Codes.data());
  std::int16_t* const codes = block.Codes.data();
  std::size_t read = 0;
  block.Error.clear();
  try {
    read = file_.ReadAt(first, std::span(bytes, length));
  } catch (const std::system_error& failure) {
    block.Error = failure.code();
  }
  block.DataEnd = first + static_cast<std::int64_t>(read);
  block.Last = read < length || block.DataEnd == end_;
  const auto words = static_cast<std::int64_t>(read) - 1;  // a code needs 2 bytes from `at`
  // Two walks at once, from the block's start and from its middle, so that one thread follows
  // two chains of loads: the second joins the first where the first stepped past the middle.
  const std::int64_t middle = static_cast<std::int64_t>(read / 4 * 2);
  std::int64_t at = 0;
  std::int64_t second = middle;
  std::size_t count = 0;
  const auto secondFirst = static_cast<std::size_t>(middle / 2);
  std::size_t secondCount = secondFirst;
  while (at < middle && second < words) {
    const std::int16_t code = CodeAt(bytes, at);
    const std::int16_t secondCode = CodeAt(bytes, second);
    codes[count++] = code;
    codes[secondCount++] = secondCode;
    at += Step(code);
    second += Step(secondCode);
  }
  at = WalkOn(bytes, at, middle, codes, count);
  if (at < words) {
    second = WalkOn(bytes, second, words, codes, secondCount);
    // The second walk's codes from the one where the first walk arrived.
    std::int64_t place = middle;
    std::size_t entry = secondFirst;
    StepTo(codes, secondCount, at, entry, place);
    if (place == at) {
      std::memmove(codes + count, codes + entry, (secondCount - entry) * sizeof *codes);
      count += secondCount - entry;
      at = second;
    } else {
      // The second walk went astray (a pixel word with bit 15 set): the first walks on over
      // the second half's bytes, read again.
      const std::span<std::uint8_t> half =
          std::span(bytes, read).subspan(static_cast<std::size_t>(middle));
      try {
        if (file_.ReadAt(first + middle, half) < half.size()) {
          block.Error = std::make_error_code(std::errc::io_error);  // cut meanwhile
        }
      } catch (const std::system_error& failure) {
        block.Error = failure.code();
      }
      at = WalkOn(bytes, at, words, codes, count);
    }
  }
  block.Count = count;
  block.End = first + at;
}

const ParallelFrameCheck::Block& ParallelFrameCheck::Walked(std::int64_t index) {
  const auto ringSize = static_cast<std::int64_t>(ring_.size());
  Block& wanted = ring_[static_cast<std::size_t>(index % ringSize)];
  for (;;) {
    Block* slot = nullptr;
    std::int64_t next = 0;
    {
      const Lock lock(workers_.Guard);
      const auto ready = [&] {
        return claimed_ > index && wanted.Index == index && !wanted.Walking;
      };
      if (ready()) return wanted;
      // Rather than wait, this thread walks the next block nobody has taken: the wanted one, or,
      // with too few workers to keep ahead, one a worker would take next while one walks the
      // wanted one.
      next = claimed_ <= index ? index : helpsWalk_ ? claimed_ : blockCount_;
      slot = &ring_[static_cast<std::size_t>(next % ringSize)];
      if (next >= blockCount_ || next >= released_ + ringSize || slot->Walking) {
        walked_.Wait(workers_.Guard, ready);
        return wanted;
      }
      claimed_ = next + 1;
      slot->Index = next;
      slot->Walking = true;
    }
    Walk(next, *slot);
    MarkWalked(*slot);
  }
}

void ParallelFrameCheck::Release(std::int64_t index) {
  {
    const Lock lock(workers_.Guard);
    if (index <= released_) return;
    released_ = index;
    claimed_ = std::max(claimed_, index);  // blocks passed over are walked by nobody
    // A worker is woken once a quarter of the ring is free, not for every block: waking a thread
    // costs about what walking a block does. Meanwhile this thread walks what it needs.
    const auto ringSize = static_cast<std::int64_t>(ring_.size());
    const std::int64_t free = released_ + ringSize - claimed_;
    if (claimed_ >= blockCount_ || free < std::max<std::int64_t>(1, ringSize / 4)) return;
  }
  workers_.Changed.NotifyOne();
}

bool ParallelFrameCheck::Join(std::int64_t position, Place& place) {
  if (position < start_ || position >= end_) return false;
  const std::int64_t index = (position - start_) / static_cast<std::int64_t>(blockBytes_);
  Release(index);
  const Block& block = Walked(index);
  if (block.Error) return false;  // the one-thread check meets the error where it matters
  std::int64_t at = start_ + index * static_cast<std::int64_t>(blockBytes_);
  std::size_t entry = 0;
  StepTo(block.Codes.data(), block.Count, position, entry, at);
  if (at != position || entry == block.Count) return false;
  place = Place{index, entry, position};
  return true;
}

bool ParallelFrameCheck::Follow(std::int32_t frameNo, const FrameGeometry& geometry,
                                ProgressTracker& progress, Checked& checked) {
  const auto width = static_cast<std::size_t>(width_);
  FrameProgress lines(progress, frameNo, geometry);
  const auto end = [&](FrameDecodeResult result, std::int32_t linesPassed) {
    lines.AfterLines(linesPassed);
    checked = Checked{result, 0};
    joined_ = false;
    return true;
  };
  Place place = place_;
  std::int32_t y = 0;       // the line being followed
  std::size_t covered = 0;  // its pixels covered; of line 0, its words passed
  // A code of the block whose place is known: the frame's length is counted from there.
  std::int64_t known = place.Position;
  std::size_t knownEntry = place.Entry;
  for (;;) {
    const Block& block = Walked(place.Index);
    if (block.Error) throw std::system_error(block.Error, "cannot read");
    const std::int16_t* const codes = block.Codes.data();
    // The walk's last code may reach past the end of the data: its literal words are cut.
    const std::int64_t dataEnd = block.Last ? block.DataEnd : end_;
    const bool lastCut = block.End > dataEnd;
    const std::size_t usable = block.Count - (lastCut ? 1 : 0);
    std::size_t i = place.Entry;
    while (i < usable) {
      if (y == 0) {
        const std::size_t take = std::min(width - covered, usable - i);
        int any = 0;
        for (std::size_t k = 0; k < take; ++k) any |= codes[i + k];
        if (any < 0) return false;  // a pixel word with bit 15 set: the walk took it for a code
        i += take;
        covered += take;
        if (covered == width) {
          y = 1;
          covered = 0;
        }
        continue;
      }
      // The codes of line y up to the one that reaches its end: one comparison a code.
      std::size_t left = width - covered;
      std::size_t length = 0;
      for (; i < usable; ++i) {
        const std::int32_t code = codes[i];
        length = static_cast<std::size_t>(code < 0 ? -code : code);
        if (length >= left) break;
        left -= length;
      }
      if (i == usable) {  // the line goes on in the next block
        covered = width - left;
        break;
      }
      if (length > left) return end(FrameDecodeResult::RunPastLineEnd, y);
      ++i;
      covered = 0;
      if (++y < height_) continue;
      for (; knownEntry < i; ++knownEntry) known += Step(codes[knownEntry]);
      lines.AfterLines(height_ - 1);
      checked = Checked{FrameDecodeResult::Decoded, known - frameStart_};
      frameStart_ = known;
      place_ = Place{place.Index, i, known};
      joined_ = i < block.Count;  // else the next frame starts in a later block
      return true;
    }
    if (lastCut) {
      if (y == 0) return false;  // a line-0 word with bit 15 set
      const std::int32_t code = codes[usable];
      if (static_cast<std::size_t>(code < 0 ? -code : code) > width - covered) {
        return end(FrameDecodeResult::RunPastLineEnd, y);
      }
      return end(FrameDecodeResult::DataEnded, y - 1);
    }
    if (block.Last) return end(FrameDecodeResult::DataEnded, y - 1);
    // On in the block where this block's walk stepped to.
    if (!Join(block.End, place)) return false;
    known = place.Position;
    knownEntry = place.Entry;
  }
}

ParallelFrameCheck::Checked ParallelFrameCheck::CheckHere(std::int32_t frameNo,
                                                          const FrameGeometry& geometry,
                                                          ProgressTracker& progress) {
  PositionedSource source(file_, end_);
  source.Seek(frameStart_);
  StreamReader reader(source);
  const FrameDecodeResult result = CheckFrame(reader, frameNo, geometry, progress);
  const Checked checked{result, result == FrameDecodeResult::Decoded ? reader.BytesRead() : 0};
  frameStart_ += checked.Length;
  joined_ = false;
  return checked;
}

ParallelFrameCheck::Checked ParallelFrameCheck::Next(std::int32_t frameNo,
                                                     const FrameGeometry& geometry,
                                                     ProgressTracker& progress) {
  if (!joined_) joined_ = Join(frameStart_, place_);
  Checked checked;
  if (joined_ && Follow(frameNo, geometry, progress, checked)) return checked;
  return CheckHere(frameNo, geometry, progress);
}

}  // namespace tarvomi
