#include "export/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tarvomi {
namespace {

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target)) {
  struct stat status {};
  if (::lstat(target_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    // A link keeps pointing where it did: the file it leads to is the one replaced.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target_, error);
    if (!error) target_ = resolved;
  }
  if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) Fail("cannot write", EISDIR);
    do {
      descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) Fail("cannot open", errno);
    return;
  }
  std::string pattern = target_.parent_path().string();
  if (!pattern.empty()) pattern += '/';
  pattern += "." + target_.filename().string() + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor_ < 0) Fail("cannot create", errno);
  temporary_ = name.data();
}

ReplacingFile::~ReplacingFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::Fail(const char* what, int error) {
  throw std::system_error(error, std::generic_category(),
                          std::string(what) + " " + target_.string());
}

void ReplacingFile::Write(std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", errno);
    }
    written += static_cast<std::size_t>(count);
  }
  position_ += static_cast<std::int64_t>(bytes.size());
}

void ReplacingFile::Seek(std::int64_t offset) {
  if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    Fail("cannot position in", errno);
  }
  position_ = offset;
}

void ReplacingFile::Commit(bool executable) {
  if (!temporary_.empty()) {
    struct stat old {};
    mode_t mode = 0;
    if (::stat(target_.c_str(), &old) == 0) {
      mode = old.st_mode & 07777;
    } else {
      mode = (executable ? 0777 : 0666) & ~CurrentUmask();
    }
    if (executable) mode |= (mode & 0444) >> 2;  // executable wherever readable
    if (::fchmod(descriptor_, mode) != 0) Fail("cannot set the permissions of", errno);
  }
  // No fsync: it costs more than writing an image, and a write that fails (a full disk, a size
  // limit) reports it at write or close, before the rename; what is renamed is complete.
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) Fail("cannot write", errno);
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace", errno);
  }
  committed_ = true;
}

}  // namespace tarvomi
