#pragma once

// The few threading pieces the loader's and the export's workers need. On Windows the programs
// are built with the compiler's Win32 thread model, whose C++ library has no std::thread or
// std::mutex, so the pieces there are the system's own slim locks, condition variables and
// threads.

#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace tarvomi {

#if defined(_WIN32)

class Mutex {
 public:
  void Acquire() { AcquireSRWLockExclusive(&lock_); }
  void Release() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* Native() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class ConditionVariable {
 public:
  // Waits, with `mutex` held, until `ready` is true.
  template <typename Predicate>
  void Wait(Mutex& mutex, Predicate ready) {
    while (!ready()) SleepConditionVariableSRW(&condition_, mutex.Native(), INFINITE, 0);
  }
  void NotifyAll() { WakeAllConditionVariable(&condition_); }
  void NotifyOne() { WakeConditionVariable(&condition_); }

 private:
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

// Runs `work` on a thread of its own, unless the system has none to give (Started is false);
// destruction waits until it has returned.
class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> work) : work_(std::move(work)) {
    handle_ = CreateThread(nullptr, 0, &WorkerThread::Run, this, 0, nullptr);
  }
  bool Started() const { return handle_ != nullptr; }
  ~WorkerThread() {
    if (handle_ != nullptr) {
      WaitForSingleObject(handle_, INFINITE);
      CloseHandle(handle_);
    }
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<WorkerThread*>(self)->work_();
    return 0;
  }
  std::function<void()> work_;
  HANDLE handle_ = nullptr;
};

inline unsigned ProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

#else

class Mutex {
 public:
  void Acquire() { mutex_.lock(); }
  void Release() { mutex_.unlock(); }
  std::mutex& Native() { return mutex_; }

 private:
  std::mutex mutex_;
};

class ConditionVariable {
 public:
  // Waits, with `mutex` held, until `ready` is true.
  template <typename Predicate>
  void Wait(Mutex& mutex, Predicate ready) {
    std::unique_lock lock(mutex.Native(), std::adopt_lock);
    condition_.wait(lock, ready);
    lock.release();  // still held, by the caller's Lock
  }
  void NotifyAll() { condition_.notify_all(); }
  void NotifyOne() { condition_.notify_one(); }

 private:
  std::condition_variable condition_;
};

// Runs `work` on a thread of its own, unless the system has none to give (Started is false);
// destruction waits until it has returned.
class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> work) {
    try {
      thread_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
      // No thread (a WebAssembly build has none): the caller does the work itself.
    }
  }
  ~WorkerThread() {
    if (thread_.joinable()) thread_.join();
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  bool Started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

// The processors this process may run on (a container's or taskset's share of the machine).
inline unsigned ProcessorCount() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
#endif
  return std::thread::hardware_concurrency();
}

#endif

// Holds a mutex for the scope.
class Lock {
 public:
  explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.Acquire(); }
  ~Lock() { mutex_.Release(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

// Worker threads that each run `work`, and the lock and condition they and their owner wait on.
// Destruction sets Stopping, wakes every worker and joins them: declared as its owner's last
// member, the group ends before the members its workers use. Threads the system cannot give are
// left out; without any, Running is false and the owner does the work itself.
class WorkerGroup {
 public:
  WorkerGroup(unsigned count, const std::function<void()>& work) {
    for (unsigned i = 0; i < count; ++i) {
      auto thread = std::make_unique<WorkerThread>(work);
      if (thread->Started()) threads_.push_back(std::move(thread));
    }
  }
  ~WorkerGroup() {
    {
      const Lock lock(Guard);
      stopping_ = true;
    }
    Changed.NotifyAll();
    threads_.clear();  // joined while the lock and condition still exist
  }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  bool Running() const { return !threads_.empty(); }
  // Whether the workers are to return; read with Guard held.
  bool Stopping() const { return stopping_; }

  Mutex Guard;
  ConditionVariable Changed;

 private:
  bool stopping_ = false;
  std::vector<std::unique_ptr<WorkerThread>> threads_;
};

}  // namespace tarvomi
