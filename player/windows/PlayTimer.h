#pragma once

// The Windows player's play timer: a periodic multimedia timer, whose own thread posts one tick
// at a time to the window (a slow step drops ticks instead of piling them up), and a window
// timer for periods the multimedia timer does not take.

#include <windows.h>
// Needs what windows.h declares.
#include <mmsystem.h>

#include <atomic>
#include <cstdint>

namespace tarvomi::win32 {

// The message a tick posts to the window.
inline constexpr UINT kTickMessage = WM_APP + 1;

class PlayTimer {
 public:
  PlayTimer() = default;
  ~PlayTimer() { Stop(); }
  PlayTimer(const PlayTimer&) = delete;
  PlayTimer& operator=(const PlayTimer&) = delete;

  // The window the ticks go to, once it exists.
  void SetWindow(HWND window) { window_ = window; }
  void SetInterval(std::int32_t milliseconds);
  void Start();
  void Stop();

  // Whether a message the window received is a tick to act on (kTickMessage, or WM_TIMER of
  // the window timer), while the timer runs.
  bool IsTick(UINT message, WPARAM wParam);

 private:
  static void CALLBACK Tick(UINT id, UINT, DWORD_PTR data, DWORD_PTR, DWORD_PTR);
  void Restart();

  HWND window_ = nullptr;
  UINT timerId_ = 0;
  bool wanted_ = false;
  std::int32_t interval_ = 100;
  std::atomic<bool> tickPending_{false};
};

}  // namespace tarvomi::win32
