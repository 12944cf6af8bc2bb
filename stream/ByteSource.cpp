#include "stream/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tarvomi {
namespace {

class FileKindCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarvomi file kind"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code NotARegularFileError() {
  static const FileKindCategory category;
  return {1, category};
}

int OpenRegularFileForReading(const std::filesystem::path& path) {
  // Opened without blocking, so that a pipe without a writer is refused instead of waited for.
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  }
  struct stat status {};
  const bool statusRead = ::fstat(descriptor, &status) == 0;
  const int error = errno;
  if (!statusRead || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    throw std::system_error(
        statusRead ? NotARegularFileError() : std::error_code(error, std::generic_category()),
        "cannot read " + path.string());
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

FileByteSource::FileByteSource(const std::filesystem::path& path)
    : path_(path.string()), descriptor_(OpenRegularFileForReading(path)) {}

FileByteSource::~FileByteSource() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void FileByteSource::ThrowError(const char* operation) const {
  throw std::system_error(errno, std::generic_category(), std::string(operation) + " " + path_);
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

void MemoryByteSource::Seek(std::int64_t offset) {
  position_ = static_cast<std::size_t>(
      std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(data_.size())));
}

std::size_t MemoryByteSource::Read(std::span<std::uint8_t> buffer) {
  const std::size_t count = std::min(buffer.size(), data_.size() - position_);
  std::memcpy(buffer.data(), data_.data() + position_, count);
  position_ += count;
  return count;
}

}  // namespace tarvomi
