/*
 * Runs one periodic timer at a time and turns its periods into messages for the window. Start,
 * Stop and SetInterval record what is wanted, and Restart then ends the running timer and begins
 * the one that suits the period. The multimedia timer's thread touches just the pending flag and
 * the message queue.
 */
#include "player/windows/PlayTimer.h"

#include <algorithm>

namespace tarvomi::win32 {
namespace {

// Periods up to this long run on the multimedia timer; longer ones, which it does not take, on
// a window timer.
constexpr std::int32_t kLongestMultimediaPeriod = 60'000;
constexpr UINT_PTR kLongTimerId = 1;

}  // namespace

void CALLBACK PlayTimer::Tick(UINT, UINT, DWORD_PTR data, DWORD_PTR, DWORD_PTR) {
  auto* timer = reinterpret_cast<PlayTimer*>(data);
  // The flag stays set until IsTick takes the message, so ticks in between post nothing.
  if (!timer->tickPending_.exchange(true)) PostMessageW(timer->window_, kTickMessage, 0, 0);
}

void PlayTimer::Restart() {
  if (timerId_ != 0) {
    timeKillEvent(timerId_);
    timerId_ = 0;
  }
  KillTimer(window_, kLongTimerId);
  if (!wanted_) return;
  if (interval_ <= kLongestMultimediaPeriod) {
    timerId_ = timeSetEvent(static_cast<UINT>(std::max(interval_, 1)), 0, &PlayTimer::Tick,
                            reinterpret_cast<DWORD_PTR>(this),
                            TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
  }
  // Also reached when timeSetEvent fails and returns 0.
  if (timerId_ == 0) SetTimer(window_, kLongTimerId, static_cast<UINT>(interval_), nullptr);
}

void PlayTimer::SetInterval(std::int32_t milliseconds) {
  interval_ = milliseconds;
  if (wanted_) Restart();  // a new period
}

void PlayTimer::Start() {
  if (wanted_) return;
  wanted_ = true;
  Restart();
}

void PlayTimer::Stop() {
  wanted_ = false;
  Restart();
}

bool PlayTimer::IsTick(UINT message, WPARAM wParam) {
  if (message == kTickMessage) {
    // Cleared even while stopped, or a later Start would post no ticks.
    tickPending_ = false;
    return wanted_;
  }
  return message == WM_TIMER && wParam == kLongTimerId && wanted_;
}

}  // namespace tarvomi::win32
