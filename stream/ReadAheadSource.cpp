#include "stream/ReadAheadSource.h"

#include <algorithm>
#include <cstring>

namespace tarvomi {

ReadAheadSource::ReadAheadSource(ByteSource& source)
    : source_(source), size_(source.Size()), blocks_(kBlockCount) {
  for (Block& block : blocks_) block.Bytes.resize(kBlockSize);
  Start();
}

ReadAheadSource::~ReadAheadSource() {
  Stop();
}

void ReadAheadSource::Start() {
  filled_ = taken_ = 0;
  ended_ = stopping_ = false;
  error_.clear();
  current_ = {};
  thread_ = std::make_unique<WorkerThread>([this] { ReadBlocks(); });
  inPlace_ = !thread_->Started();
}

void ReadAheadSource::Stop() {
  {
    Lock lock(mutex_);
    stopping_ = true;
  }
  changed_.NotifyAll();
  thread_.reset();  // joined
}

void ReadAheadSource::ReadBlocks() {
  for (;;) {
    Block* block = nullptr;
    {
      Lock lock(mutex_);
      // The block the reader holds (taken_ - 1) stays its own until it takes the next.
      changed_.Wait(mutex_, [this] { return stopping_ || filled_ + 1 < taken_ + kBlockCount; });
      if (stopping_) return;
      block = &blocks_[filled_ % kBlockCount];
    }
    std::size_t length = 0;
    std::error_code error;
    try {
      // A short read is no end: the source delivers fewer bytes only at the end of the data.
      length = source_.Read(block->Bytes);
    } catch (const std::system_error& failure) {
      error = failure.code();
    }
    {
      Lock lock(mutex_);
      block->Length = length;
      ++filled_;
      if (length == 0 || error) {
        ended_ = true;
        error_ = error;
      }
    }
    changed_.NotifyAll();
    if (length == 0 || error) return;
  }
}

std::span<const std::uint8_t> ReadAheadSource::NextBlock(std::span<std::uint8_t> scratch) {
  if (inPlace_) return ByteSource::NextBlock(scratch);
  const std::span<const std::uint8_t> block = Current();
  current_ = {};
  return block;
}

std::span<const std::uint8_t> ReadAheadSource::Current() {
  if (!current_.empty()) return current_;
  const Block* block = nullptr;
  {
    Lock lock(mutex_);
    changed_.Wait(mutex_, [this] { return filled_ > taken_ || ended_; });
    if (filled_ > taken_) block = &blocks_[taken_++ % kBlockCount];
    // None left, or the block of the end or of the failed read, after the blocks before it.
    if (block == nullptr || block->Length == 0) {
      if (error_) throw std::system_error(error_, "read ahead");
      return {};
    }
  }
  changed_.NotifyAll();  // the block held before is free again
  current_ = std::span<const std::uint8_t>(block->Bytes.data(), block->Length);
  return current_;
}

std::size_t ReadAheadSource::Read(std::span<std::uint8_t> buffer) {
  if (inPlace_) return source_.Read(buffer);
  std::size_t total = 0;
  while (total < buffer.size()) {
    const std::span<const std::uint8_t> block = Current();
    if (block.empty()) break;
    const std::size_t count = std::min(block.size(), buffer.size() - total);
    std::memcpy(buffer.data() + total, block.data(), count);
    current_ = block.subspan(count);
    total += count;
  }
  return total;
}

void ReadAheadSource::Seek(std::int64_t offset) {
  Stop();
  source_.Seek(offset);
  Start();
}

}  // namespace tarvomi
