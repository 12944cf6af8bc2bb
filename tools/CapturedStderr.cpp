/*
 * Swaps file descriptor 2 for a memory file and later swaps it back; capture_ stays negative when
 * the swap failed or has ended, which makes Take harmless to repeat.
 */
#include "tools/CapturedStderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace tarvomi {

CapturedStderr::CapturedStderr() {
  std::fflush(stderr);
  capture_ = ::memfd_create("tarvomi-stderr", MFD_CLOEXEC);
  if (capture_ < 0) return;
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || ::dup2(capture_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) ::close(saved_);
    ::close(capture_);
    saved_ = capture_ = -1;
  }
}

CapturedStderr::~CapturedStderr() {
  Take();
}

std::string CapturedStderr::Take() {
  if (capture_ < 0) return {};
  // Text still buffered in stderr must reach the memory file before the descriptor changes back.
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  std::string text(4096, '\0');
  // Reads from offset 0, because the writes have moved the shared file offset to the end.
  const ssize_t count = ::pread(capture_, text.data(), text.size(), 0);
  ::close(capture_);
  saved_ = capture_ = -1;
  text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace tarvomi
