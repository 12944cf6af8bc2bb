#include "export/ReplacingFile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace tarvomi {

#if defined(_WIN32)

NativePath FilePathFromBytes(std::string_view name) {
  return WideFromUtf8(name);
}

namespace {

// "WHAT TARGET: the system's cause", the target's name in UTF-8 as the program holds names.
[[noreturn]] void ThrowSystemError(const char* what, const NativePath& target, DWORD error) {
  throw std::system_error(static_cast<int>(error), std::system_category(),
                          std::string(what) + " " + Utf8FromWide(target));
}

}  // namespace

// Windows: the temporary file is created exclusively beside the target under a name no other
// writer picks, written through its handle and moved over the target, which replaces an old
// file in one step.
ReplacingFile::ReplacingFile(NativePath target) : target_(std::move(target)) {
  const DWORD attributes = GetFileAttributesW(target_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ThrowSystemError("cannot write", target_, ERROR_DIRECTORY);
  }
  const std::wstring& name = target_;
  const std::size_t separator = name.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? L"" : name.substr(0, separator + 1);
  const std::wstring stem = name.substr(folder.size());
  for (unsigned attempt = 0;; ++attempt) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    std::uint64_t unique = static_cast<std::uint64_t>(counter.QuadPart) ^
                           (std::uint64_t{GetCurrentProcessId()} << 32) ^ attempt;
    std::wstring suffix = L".tmp";
    for (int digit = 0; digit < 16; ++digit, unique >>= 4) {
      suffix.insert(suffix.begin(), L"0123456789abcdef"[unique & 15]);
    }
    std::wstring temporary = folder + L"." + stem + L"." + suffix;
    handle_ = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) {
      temporary_ = std::move(temporary);
      return;
    }
    handle_ = nullptr;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt >= 100) {
      ThrowSystemError("cannot create", target_, error);
    }
  }
}

ReplacingFile::~ReplacingFile() {
  if (handle_ != nullptr) CloseHandle(handle_);
  if (!committed_ && !temporary_.empty()) DeleteFileW(temporary_.c_str());
}

void ReplacingFile::Fail(const char* what, int error) {
  ThrowSystemError(what, target_, static_cast<DWORD>(error));
}

void ReplacingFile::Write(std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD count = 0;
    if (!WriteFile(handle_, bytes.data() + written, wanted, &count, nullptr)) {
      Fail("cannot write", static_cast<int>(GetLastError()));
    }
    written += count;
  }
  position_ += static_cast<std::int64_t>(bytes.size());
}

void ReplacingFile::WriteGathered(std::span<const std::span<const std::uint8_t>> pieces) {
  for (const auto& piece : pieces) Write(piece);
}

void ReplacingFile::Seek(std::int64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = offset;
  if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) {
    Fail("cannot position in", static_cast<int>(GetLastError()));
  }
  position_ = offset;
}

void ReplacingFile::Commit(bool) {
  void* handle = handle_;
  handle_ = nullptr;
  if (!CloseHandle(handle)) Fail("cannot write", static_cast<int>(GetLastError()));
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Fail("cannot replace", static_cast<int>(GetLastError()));
  }
  committed_ = true;
}

#else

NativePath FilePathFromBytes(std::string_view name) {
  return std::filesystem::path(name);
}
namespace {

// The temporary files that exist now, for RemoveTemporaryFiles to remove from a signal handler:
// fixed slots, each claimed, filled and published through its atomic state, so that the handler
// neither allocates nor takes a lock. A process writes a few files at a time; a file that finds
// no free slot is written all the same, only not removed on a signal.
struct TemporarySlot {
  enum : int { kFree, kFilling, kReady };
  std::atomic<int> State{kFree};
  char Name[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
TemporarySlot gTemporaryFiles[16];

// Writers run on several threads, and a signal's handler on any of them. A temporary file is
// created and registered with the signals blocked on its thread, counted in gCreating, so that
// the handler (on another thread) waits for it to be registered before it removes what is; and
// once gEnding is set, no thread creates another.
std::atomic<bool> gEnding{false};
std::atomic<int> gCreating{0};

// The creating thread's part: the signals held off while a temporary file is created and
// registered, and no creation once the program is ending.
class CreationWindow {
 public:
  CreationWindow() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
    gCreating.fetch_add(1);
    while (gEnding.load()) ::pause();  // the handler ends the program in a moment
  }
  ~CreationWindow() {
    gCreating.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  CreationWindow(const CreationWindow&) = delete;
  CreationWindow& operator=(const CreationWindow&) = delete;

 private:
  sigset_t before_;
};

int RegisterTemporaryFile(const char* name) {
  if (std::strlen(name) >= PATH_MAX) return -1;
  for (int slot = 0; slot < static_cast<int>(std::size(gTemporaryFiles)); ++slot) {
    int expected = TemporarySlot::kFree;
    if (gTemporaryFiles[slot].State.compare_exchange_strong(expected, TemporarySlot::kFilling)) {
      std::strcpy(gTemporaryFiles[slot].Name, name);
      gTemporaryFiles[slot].State.store(TemporarySlot::kReady);
      return slot;
    }
  }
  return -1;
}

void ForgetTemporaryFile(int slot) {
  if (slot >= 0) gTemporaryFiles[slot].State.store(TemporarySlot::kFree);
}

// Where a symbolic link finally leads, through links to links; `path` itself when it is no link.
// A link that leads nowhere yet gives the name it leads to, so that writing creates that file.
std::filesystem::path FollowLinks(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) break;
    const std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

ReplacingFile::ReplacingFile(NativePath target) : target_(std::move(target)) {
  // A link keeps pointing where it did: the file it leads to is the one replaced, or created.
  target_ = FollowLinks(target_);
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) Fail("cannot write", EISDIR);
    // Without blocking: a pipe that nobody reads would hold the open for ever.
    do {
      descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0 && errno == ENXIO && S_ISFIFO(status.st_mode)) {
      throw std::system_error(ENXIO, std::generic_category(),
                              "cannot write " + target_.string() + ": a pipe that nobody reads");
    }
    if (descriptor_ < 0) Fail("cannot open", errno);
    const int flags = ::fcntl(descriptor_, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) < 0)
      Fail("cannot open", errno);
    return;
  }
  std::string pattern = target_.parent_path().string();
  if (!pattern.empty()) pattern += '/';
  pattern += "." + target_.filename().string() + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int error = 0;
  {
    const CreationWindow window;
    descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
    error = errno;
    if (descriptor_ >= 0) registration_ = RegisterTemporaryFile(name.data());
  }
  if (descriptor_ < 0) Fail("cannot create", error);
  temporary_ = name.data();
}

ReplacingFile::~ReplacingFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  ForgetTemporaryFile(registration_);
}

void RemoveTemporaryFiles() noexcept {
  gEnding.store(true);
  // A file being created on another thread is registered in a few microseconds; a second at
  // the most is waited for.
  for (int waited = 0; gCreating.load() > 0 && waited < 1000; ++waited) {
    const timespec millisecond{0, 1'000'000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (TemporarySlot& slot : gTemporaryFiles) {
    if (slot.State.load() == TemporarySlot::kReady) ::unlink(slot.Name);
  }
}

namespace {

extern "C" void EndOnSignal(int signal) {
  RemoveTemporaryFiles();
  ::_exit(128 + signal);
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = &EndOnSignal;
  sigfillset(&action.sa_mask);  // one handler at a time, whichever signal came
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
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

void ReplacingFile::WriteGathered(std::span<const std::span<const std::uint8_t>> pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  std::size_t next = 0;
  while (next < pieces.size()) {
    vectors.clear();
    std::size_t bytes = 0;
    for (; next < pieces.size() && vectors.size() < IOV_MAX; ++next) {
      vectors.push_back(iovec{const_cast<std::uint8_t*>(pieces[next].data()), pieces[next].size()});
      bytes += pieces[next].size();
    }
    // A short write goes on where it stopped.
    std::size_t done = 0;
    std::size_t first = 0;
    while (done < bytes) {
      const ssize_t count =
          ::writev(descriptor_, vectors.data() + first, static_cast<int>(vectors.size() - first));
      if (count < 0) {
        if (errno == EINTR) continue;
        Fail("cannot write", errno);
      }
      done += static_cast<std::size_t>(count);
      std::size_t left = static_cast<std::size_t>(count);
      while (first < vectors.size() && left >= vectors[first].iov_len) {
        left -= vectors[first].iov_len;
        ++first;
      }
      if (first < vectors.size()) {
        vectors[first].iov_base = static_cast<std::uint8_t*>(vectors[first].iov_base) + left;
        vectors[first].iov_len -= left;
      }
    }
  }
  for (const auto& piece : pieces) position_ += static_cast<std::int64_t>(piece.size());
}

ReplacingFile::Space ReplacingFile::FileSystemSpace() const {
  struct statvfs system {};
  if (::fstatvfs(descriptor_, &system) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot write " + target_.string());
  }
  const auto unit = static_cast<std::int64_t>(system.f_frsize);
  return Space{static_cast<std::int64_t>(system.f_bavail) * unit,
               static_cast<std::int64_t>(system.f_blocks) * unit};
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
  ForgetTemporaryFile(registration_);
  registration_ = -1;
}

#endif

}  // namespace tarvomi
