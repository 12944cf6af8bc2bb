#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/NativePath.h"

namespace tarvomi {

// A path from a name as the program holds names: the bytes of the file name on Linux, UTF-8
// on Windows (turned into the system's wide name, which any folder name can be).
NativePath FilePathFromBytes(std::string_view name);

// A file written whole or not at all. The bytes go to a temporary file beside the target, which
// is renamed over the target only by Commit; an old file of that name survives every failure,
// and a writer destroyed without Commit removes its temporary file. A target that exists and is
// no regular file (a device, a pipe) is written directly and never removed.
// Failures are thrown as std::system_error naming the target and carrying the system's error.
class ReplacingFile {
 public:
  explicit ReplacingFile(NativePath target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::span<const std::uint8_t> bytes);
  // Writes the pieces one after the other, in as few system calls as the system allows.
  void WriteGathered(std::span<const std::span<const std::uint8_t>> pieces);
  // Positions the next write at `offset` from the start.
  void Seek(std::int64_t offset);
  // Bytes written so far, the position of the next write.
  std::int64_t Position() const { return position_; }
  // Puts the file in place: with the old file's permissions when one existed, else readable
  // (and executable when asked) as the user's umask allows.
  void Commit(bool executable = false);

  const NativePath& Target() const { return target_; }

#if !defined(_WIN32)
  struct Space {
    std::int64_t Free = 0;   // bytes an unprivileged writer may still use
    std::int64_t Total = 0;  // bytes the file system holds
  };
  // The space of the file system the file is written to; throws like the writes.
  Space FileSystemSpace() const;
#endif

 private:
  [[noreturn]] void Fail(const char* what, int error);

  NativePath target_;     // the name the file gets
  NativePath temporary_;  // empty when writing the target directly
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
  std::int64_t position_ = 0;
  bool committed_ = false;
#if !defined(_WIN32)
  int registration_ = -1;  // the temporary file's place among those RemoveTemporaryFiles removes
#endif
};

#if !defined(_WIN32)
// Removes the temporary file of every ReplacingFile not yet committed, once those being created
// on other threads are registered; from then on no thread creates another. For a signal handler
// that ends the program (it only waits and unlinks), so that it leaves no partly written file.
void RemoveTemporaryFiles() noexcept;

// Makes SIGINT, SIGTERM and SIGHUP remove those files and end the program with status 128 + the
// signal's number, the status a shell gives a program a signal ended (130, 143, 129).
void RemoveTemporaryFilesOnSignals();
#endif

}  // namespace tarvomi
