#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "base/WorkerThreads.h"
#include "stream/ByteSource.h"

namespace tarvomi {

// Reads another source ahead, on a thread of its own, while its reader works through the blocks
// read before: for one pass over a file from where it stands to its end (the loader's check of
// every frame), whose reading from the system's file cache then takes none of the reader's time
// where a second core is free. The blocks are handed out as they lie (NextBlock), without a copy.
// The other source is read only by that thread until this one is gone; without a thread to be
// had it is read in place, as if there were no reading ahead.
class ReadAheadSource final : public ByteSource {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  static constexpr std::size_t kBlockCount = 8;

  explicit ReadAheadSource(ByteSource& source);
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  std::int64_t Size() override { return size_; }
  void Seek(std::int64_t offset) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  std::span<const std::uint8_t> NextBlock(std::span<std::uint8_t> scratch) override;

 private:
  struct Block {
    std::vector<std::uint8_t> Bytes;
    std::size_t Length = 0;
  };
  void Start();
  void Stop();
  void ReadBlocks();  // the thread's work
  // The rest of the block handed out last, or the next block once that is used up; empty at the
  // end of the data. Throws the read's error.
  std::span<const std::uint8_t> Current();

  ByteSource& source_;
  const std::int64_t size_;
  std::vector<Block> blocks_;
  Mutex mutex_;
  ConditionVariable changed_;
  // Guarded by mutex_: the ring of blocks. The thread fills blocks filled_ onwards, the reader
  // takes them from taken_ on; a block counts as filled until the reader takes the next.
  std::size_t filled_ = 0;  // blocks filled since the start (the ring's head)
  std::size_t taken_ = 0;   // blocks handed to the reader since the start (its tail)
  bool ended_ = false;      // the thread read the end of the data, or failed
  std::error_code error_;   // the failed read's error
  bool stopping_ = false;   // the thread is to stop
  // The reader's side.
  std::span<const std::uint8_t> current_;  // what is left of the block handed out last
  bool inPlace_ = false;                   // no thread: the source is read directly
  std::unique_ptr<WorkerThread> thread_;   // last: it ends before the members it uses
};

}  // namespace tarvomi
