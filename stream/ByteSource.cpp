/*
 * Opens files and memory blocks as sources of bytes, and lets a file's frames be decoded again
 * long after the sequential read. FileByteSource has one implementation for Windows and one for
 * POSIX systems; both fill the caller's buffer in a loop until it is full or the data ends, and
 * throw system errors. Its KeepsCodes duplicates the open handle into a FileCodes object, which
 * reads at explicit offsets and passes the bytes to DecodeScannedFrame. That object owns its
 * duplicate, so it outlives the source it came from. MemoryByteSource follows the same seek and
 * read contract over a span it does not own.
 */
#include "stream/ByteSource.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "stream/DecodeFrame.h"
#include "stream/FrameStore.h"

namespace tarvomi {
namespace {

class FileKindCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarvomi file kind"; }
  std::string message(int) const override { return "not a regular file"; }
};

// The codes of a file's frames, read again from the file when a frame is shown, through a
// handle of their own that lives as long as the frames. Each thread reads into a buffer of its
// own, taken at its first frame for the longest frame and then used again without allocating.
class FileCodes final : public KeptCodes {
 public:
#if defined(_WIN32)
  using Handle = HANDLE;
#else
  using Handle = int;
#endif
  // Takes ownership of `handle`, which the destructor closes.
  FileCodes(Handle handle, std::int64_t size) : handle_(handle), size_(size) {}
  ~FileCodes() override {
#if defined(_WIN32)
    CloseHandle(handle_);
#else
    ::close(handle_);
#endif
  }
  // A copy would close the same handle a second time.
  FileCodes(const FileCodes&) = delete;
  FileCodes& operator=(const FileCodes&) = delete;

  bool Holds(std::int64_t offset, std::int64_t length) const override {
    // The sum offset + length could overflow, so the length is compared with what is left after
    // the offset. With a size of 100 and an offset of 90, a length of 10 is held and 11 is not; an
    // offset of 101 leaves -1, so even a length of 0 is refused.
    return offset >= 0 && length >= 0 && length <= size_ - offset;
  }
  bool HoldsAll() const override {
    return true;
  }
  bool Decode(std::int64_t offset, std::size_t length, std::size_t largest, std::int32_t width,
              std::int32_t height, const ScanlineArray& lines) const override {
    thread_local std::vector<std::uint8_t> codes;
    // The buffer belongs to the thread and is shared by all FileCodes objects used on it. It never
    // shrinks and may hold bytes of an earlier frame beyond `length`, so the spans below are cut
    // to `length`.
    if (codes.size() < length) codes.resize(std::max(length, largest));
    // A failed or short read gives false before the lines are touched; a failed decode may leave
    // them partly written.
    return ReadWhole(offset, std::span(codes.data(), length)) &&
           DecodeScannedFrame(std::span(codes.data(), length), width, height, lines);
  }
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes) const override {
    std::size_t total = 0;
    while (total < bytes.size()) {
#if defined(_WIN32)
      OVERLAPPED at{};
      const auto position = static_cast<std::uint64_t>(offset) + total;
      // The 64-bit position is passed in two halves: 0x100000010 gives Offset 0x10 and OffsetHigh
      // 1.
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      // ReadFile takes a 32-bit count, so a longer request is read in rounds of at most 1 GiB.
      const DWORD wanted =
          static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, 1u << 30));
      DWORD count = 0;
      if (!ReadFile(handle_, bytes.data() + total, wanted, &count, &at)) {
        const DWORD error = GetLastError();
        // A read with an explicit position at or past the end fails with this error instead of
        // succeeding with a count of 0; it is the end of the data, not a failure.
        if (error == ERROR_HANDLE_EOF) break;
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "cannot read the file");
      }
#else
      // pread leaves the file offset alone. A duplicated descriptor shares that offset with the
      // source's own, whose sequential reads would otherwise be moved.
      const ssize_t count = ::pread(handle_, bytes.data() + total, bytes.size() - total,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) throw std::system_error(errno, std::generic_category(), "cannot read");
#endif
      // The end of the file: without this, a file cut short would keep the loop running forever.
      if (count == 0) break;
      total += static_cast<std::size_t>(count);
    }
    return total;
  }

 private:
  // Reads the whole of `bytes` from `offset`; false when the file no longer holds them.
  bool ReadWhole(std::int64_t offset, std::span<std::uint8_t> bytes) const {
    try {
      return ReadAt(offset, bytes) == bytes.size();
    } catch (const std::system_error&) {
      return false;
    }
  }

  Handle handle_;
  std::int64_t size_;  // the file's length when it was loaded
};

}  // namespace

std::error_code NotARegularFileError() {
  // An error_code refers to its category by address, so the one object must live as long as the
  // program. The value is 1 because 0 would mean no error.
  static const FileKindCategory category;
  return {1, category};
}

#if defined(_WIN32)
// Windows: the file is opened by its wide name and read through the system's handles; other
// programs may read, write and delete it meanwhile, as the running program's own file is.
Result<FileByteSource> FileByteSource::Open(const NativePath& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder refuses the open as access denied; the user is told what it is instead.
    const DWORD error = GetLastError();
    // This call can replace the thread's last error, which is why the open's error is saved first.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Failure(NotARegularFileError());
    }
    return Failure(std::error_code(static_cast<int>(error), std::system_category()));
  }
  // Some pipes and devices open successfully, so the kind is checked on the handle itself, which
  // must be closed before refusing.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Failure(NotARegularFileError());
  }
  return FileByteSource(handle);
}

FileByteSource::FileByteSource(FileByteSource&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

FileByteSource::~FileByteSource() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
  }
}

void FileByteSource::ThrowError(const char* operation) const {
  // Call it directly after the failed system call, before anything else can replace the last
  // error.
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), operation);
}

std::shared_ptr<const KeptCodes> FileByteSource::KeepsCodes() {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle_, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;  // the codes are copied then
  }
  try {
    // Size may throw, and so may the allocation; until the FileCodes object exists, nothing else
    // owns `copy`, so the handler closes it.
    return std::make_shared<const FileCodes>(copy, Size());
  } catch (...) {
    CloseHandle(copy);
    throw;
  }
}

std::int64_t FileByteSource::Size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) {
    ThrowError("cannot read the size of the file");
  }
  return size.QuadPart;
}

void FileByteSource::Seek(std::int64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = offset;
  if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) {
    ThrowError("cannot position in the file");
  }
}

std::size_t FileByteSource::Read(std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - total, 1u << 30));
    DWORD count = 0;
    if (!ReadFile(handle_, buffer.data() + total, wanted, &count, nullptr)) {
      ThrowError("cannot read the file");
    }
    if (count == 0) {
      break;
    }
    total += count;
  }
  return total;
}

#else
Result<int> OpenRegularFileForReading(const std::filesystem::path& path) {
  // Opened without blocking, so that a pipe without a writer is refused instead of waited for.
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return Failure(std::error_code(errno, std::generic_category()));
  }
  struct stat status {};
  const bool statusRead = ::fstat(descriptor, &status) == 0;
  // Saved before the close below, which may change errno.
  const int error = errno;
  if (!statusRead || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return Failure(statusRead ? NotARegularFileError()
                              : std::error_code(error, std::generic_category()));
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

Result<FileByteSource> FileByteSource::Open(const NativePath& path) {
  const Result<int> descriptor = OpenRegularFileForReading(path);
  if (!descriptor) return descriptor.Error();
  return FileByteSource(*descriptor, path.string());
}

// The moved-from source is left with -1, which its destructor skips; 0 would not do, being a valid
// descriptor.
FileByteSource::FileByteSource(FileByteSource&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

FileByteSource::~FileByteSource() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void FileByteSource::ThrowError(const char* operation) const {
  throw std::system_error(errno, std::generic_category(), std::string(operation) + " " + path_);
}

std::shared_ptr<const KeptCodes> FileByteSource::KeepsCodes() {
  // The duplicate gets a number of its own, so closing the source's descriptor does not end it.
  const int copy = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;  // the codes are copied then
  try {
    return std::make_shared<const FileCodes>(copy, Size());
  } catch (...) {
    ::close(copy);
    throw;
  }
}

std::int64_t FileByteSource::Size() {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    ThrowError("cannot read the size of");
  }
  return static_cast<std::int64_t>(status.st_size);
}

void FileByteSource::Seek(std::int64_t offset) {
  if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    ThrowError("cannot position in");
  }
}

std::size_t FileByteSource::Read(std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t count = ::read(descriptor_, buffer.data() + total, buffer.size() - total);
    if (count < 0) {
      // A signal arrived before any byte was read, so the same read is tried again with `total`
      // unchanged.
      if (errno == EINTR) {
        continue;
      }
      ThrowError("cannot read");
    }
    if (count == 0) {
      break;
    }
    total += static_cast<std::size_t>(count);
  }
  return total;
}

#endif

void MemoryByteSource::Seek(std::int64_t offset) {
  // Keeps position_ within 0 to the data's size, which Read relies on: its unsigned subtraction
  // would wrap otherwise. With 10 bytes, Seek(25) gives 10 and Seek(-3) gives 0.
  position_ = static_cast<std::size_t>(
      std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(data_.size())));
}

std::size_t MemoryByteSource::Read(std::span<std::uint8_t> buffer) {
  // With 10 bytes and the position at 8, a buffer of 4 receives 2 bytes, and the next call returns
  // 0.
  const std::size_t count = std::min(buffer.size(), data_.size() - position_);
  if (count > 0) std::memcpy(buffer.data(), data_.data() + position_, count);  // empty: no data()
  position_ += count;
  return count;
}

}  // namespace tarvomi
