#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/NativePath.h"
#include "base/Result.h"

namespace tarvomi {

// The error of a path that names something other than a regular file (a folder, a pipe, a
// device): reading one could block forever or never end.
std::error_code NotARegularFileError();

#if !defined(_WIN32)
// Opens a regular file for reading and returns its descriptor (close-on-exec, blocking reads);
// anything else is refused before it is read, so that a pipe without a writer cannot block. The
// failure carries the system's error (NotARegularFileError for anything but a regular file).
Result<int> OpenRegularFileForReading(const std::filesystem::path& path);
#endif

class KeptCodes;  // FrameStore.h

// Where the bytes of a stream come from: a file, or memory in tests and fuzzers.
// Errors of reading are thrown as std::system_error carrying the operating system's error code
// (the loader turns them into its outcome).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The codes this source keeps for as long as its frames play, if it keeps any.
  virtual std::shared_ptr<const KeptCodes> KeepsCodes() { return nullptr; }
  // The length of the whole file in bytes.
  virtual std::int64_t Size() = 0;
  // Positions the next read at `offset`; at or beyond the end is no error.
  virtual void Seek(std::int64_t offset) = 0;
  // Reads up to buffer.size() bytes; fewer only at the end of the data, none past it.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  // The next bytes, at most a block's worth, valid until the next call on the source: read into
  // `scratch`, unless the source holds them in a block of its own (ReadAheadSource). Empty at
  // the end of the data.
  virtual std::span<const std::uint8_t> NextBlock(std::span<std::uint8_t> scratch) {
    return scratch.first(Read(scratch));
  }
  // Whether reading goes through the system (a file): worth doing ahead of its reader, on a
  // thread of its own, where the reader passes over the whole data once.
  virtual bool ReadsThroughTheSystem() const { return false; }
};

// A regular file opened for reading only; anything else is refused before a byte is read.
// Other processes may read and write it meanwhile, so a program can read its own running
// executable.
class FileByteSource final : public ByteSource {
 public:
  // Opens the file `path` names; the failure carries the system's error, or
  // NotARegularFileError for a folder, a pipe or a device.
  static Result<FileByteSource> Open(const NativePath& path);
  ~FileByteSource() override;
  FileByteSource(FileByteSource&& other) noexcept;
  FileByteSource& operator=(FileByteSource&&) = delete;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  std::int64_t Size() override;
  void Seek(std::int64_t offset) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  // The file keeps the codes: frames are read again from it when shown (FrameStore.h).
  std::shared_ptr<const KeptCodes> KeepsCodes() override;
  bool ReadsThroughTheSystem() const override { return true; }

 private:
#if defined(_WIN32)
  explicit FileByteSource(void* handle) : handle_(handle) {}
#else
  FileByteSource(int descriptor, std::string path)
      : path_(std::move(path)), descriptor_(descriptor) {}
#endif
  [[noreturn]] void ThrowError(const char* operation) const;

  std::string path_;  // for messages; empty on Windows, where the caller names the file
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> data) : data_(data) {}

  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void Seek(std::int64_t offset) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  // The bytes read, whole.
  std::span<const std::uint8_t> Bytes() const { return data_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// Bytes in memory shared with their other users, who may keep them after the source is gone.
class SharedByteSource final : public ByteSource {
 public:
  explicit SharedByteSource(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
      : bytes_(std::move(bytes)), source_(*bytes_) {}
  std::int64_t Size() override { return source_.Size(); }
  void Seek(std::int64_t offset) override { source_.Seek(offset); }
  std::size_t Read(std::span<std::uint8_t> buffer) override { return source_.Read(buffer); }
  const std::shared_ptr<const std::vector<std::uint8_t>>& Bytes() const { return bytes_; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  MemoryByteSource source_;
};

}  // namespace tarvomi
