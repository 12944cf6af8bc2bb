#pragma once

// The player window on Windows: the play bar, the view and the loading strip as Win32 controls,
// over the toolkit-free playback controller.

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/Glyphs.h"
#include "playback/PlayBar.h"
#include "playback/PlaybackController.h"
#include "playback/PlayerWindow.h"
#include "playback/ShownPicture.h"
#include "player/windows/PlayTimer.h"
#include "player/windows/SpeedButtons.h"
#include "stream/ByteSource.h"

namespace tarvomi::win32 {

class TBaseAnimateForm final : public PlayerWindow {
 public:
  TBaseAnimateForm();
  ~TBaseAnimateForm();
  TBaseAnimateForm(const TBaseAnimateForm&) = delete;
  TBaseAnimateForm& operator=(const TBaseAnimateForm&) = delete;

  // Shows the loading strip, loads the stream appended to `programPath` and starts playback;
  // false when the start-up failed (its message was shown and the window closed). File errors
  // are thrown as std::system_error, memory for frame 0 as std::bad_alloc. A file the user
  // named (`givenFile`) may also be a bare stream.
  StartResult SelfRun(const std::wstring& programPath, bool givenFile = false);
  // The same over bytes already open; `programPath` names them in messages.
  StartResult SelfRun(ByteSource& program, const std::wstring& programPath, bool givenFile = false);

  HWND Handle() const { return BaseAnimateForm; }

  // --- Components, named as in the Linux window -----------------------------------------------
  HWND BaseAnimateForm = nullptr;
  HWND Panel1 = nullptr;
  HWND Notebook1 = nullptr;
  HWND ReadingPage = nullptr;
  HWND PlayingPage = nullptr;
  HWND ProgressLabel = nullptr;
  HWND ProgressBar = nullptr;
  HWND FrameLabel = nullptr;
  HWND Bevel1 = nullptr;
  HWND Bevel2 = nullptr;
  HWND FramePause = nullptr;
  HWND udFramePause = nullptr;
  HWND AnimationBox = nullptr;

  PlaybackController Controller{*this};
  std::uint64_t TicksHandled = 0;  // play timer ticks that reached the controller

 private:
  // PlayerWindow
  void PresentFrame(const BitmapRecord& frame, std::int32_t index) override;
  void PrepareFrames(std::int32_t width, std::int32_t height) override;
  void SetFrameLabel(std::string_view text) override;
  void EnableButton(SpeedButton button, bool enabled) override;
  void CheckReversing(bool down) override;
  void ShowPage(PlayerPage page) override;
  void SetProgressText(std::string_view text) override;
  void ShowMessage(PlayerMessage message, std::string_view detail) override;
  void SetCaption(std::string_view caption) override;
  void SetWaitCursor(bool waiting) override;
  WindowBounds OuterBounds() const override;
  ClientSize ClientArea() const override;
  std::int32_t PanelHeight() const override;
  std::int32_t PanelWidth() const override { return playBarWidth_; }
  ClientSize ViewSize() const override;
  Rect WorkArea() const override;
  void SetOuterBounds(const WindowBounds& bounds) override;
  void RestoreWindow() override;
  void EnsureShown() override;
  void HideWindow() override;
  void CloseWindow() override;
  void SetPause(std::int32_t milliseconds) override;
  void SetTimerInterval(std::int32_t milliseconds) override;
  void StartTimer() override;
  void StopTimer() override;
  std::optional<SaveDialogResult> RunSaveDialog(const SaveDialogRequest& request) override;
  void SetPosition(int position) override;

  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PauseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data);

  LRESULT HandleFormMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateComponents();
  void FormCreate();
  void FormShow();
  void LayOutPanel();
  void Command(HWND control, WORD code);
  static PlayerKey KeyOf(WPARAM virtualKey);
  void CarryOut(KeyAction action);
  void PaintView();
  bool DrawShownFrame(HDC dc);  // false: no picture of the frame shown is held

  HFONT font_ = nullptr;
  HICON icon_ = nullptr;
  std::int32_t panelHeight_ = kPanelHeight;
  std::int32_t playBarWidth_ = 0;  // what shows every control of the play bar
  bool settingPause_ = false;
  // The frame on screen, stretched from its 32-bit pixels.
  ShownPicture shownPicture_;
  BITMAPINFO shownInfo_{};
  SpeedButtons speedButtons_;  // the speed buttons; the hints of every control
  PlayTimer playTimer_;
};

}  // namespace tarvomi::win32
