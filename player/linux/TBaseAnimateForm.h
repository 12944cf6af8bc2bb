#pragma once

// The player window on Linux: the play bar, the view and the loading strip in Qt widgets, over
// the toolkit-free playback controller.

#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "frames/BitmapRecord.h"
#include "base/Rect.h"
#include "playback/PlaybackController.h"
#include "playback/PlayerWindow.h"
#include "playback/ShownPicture.h"
#include "playback/ViewGeometry.h"
#include "playback/WindowPlacement.h"
#include "player/linux/DesktopSizing.h"
#include "player/linux/FrameCounterLabel.h"
#include "player/linux/SaveFileDialog.h"
#include "player/linux/UpDownControl.h"

namespace tarvomi::qt {

class PaintBox;
class BevelLine;

// A path that opens the running program's own file, also once it was renamed or deleted.
std::filesystem::path RunningProgramPath();

class TBaseAnimateForm final : public QWidget, public PlayerWindow {
  Q_OBJECT

 public:
  TBaseAnimateForm();
  ~TBaseAnimateForm() override;

  // Shows the loading strip, finds the stream in the program file, loads it and starts
  // playback; false when the start-up failed (no stream, or a refused one: the error message
  // was shown and the window closed). File errors are thrown (std::system_error) to the program
  // entry. A file the user named (`givenFile`) may also be a bare stream.
  StartResult SelfRun(const std::filesystem::path& programPath = RunningProgramPath(),
                      bool givenFile = false);

  // --- Components, named as their object names ------------------------------------------
  QFrame* Panel1;
  PaintBox* AnimationBox;
  QStackedWidget* Notebook1;
  QWidget* ReadingPage;
  QWidget* PlayingPage;
  QLabel* ProgressLabel;
  QProgressBar* ProgressBar;
  FrameCounterLabel* FrameLabel;
  QToolButton* PlayButton;
  QToolButton* StopButton;
  QToolButton* StepButton;
  QToolButton* SaveAnimationButton;
  QToolButton* SaveBMPButton;
  QToolButton* Reversing;
  QToolButton* ResetSizeButton;
  BevelLine* Bevel1;
  BevelLine* Bevel2;
  QLineEdit* FramePause;
  UpDownControl* udFramePause;
  QTimer* PlayTimer;
  SaveFileDialog* SaveAnimationDialog;
  // The seven flat buttons of the play bar.
  std::array<QToolButton*, kSpeedButtonEntrys.size()> SpeedButtons() const;

  // The playback: its state, transitions, geometry and export.
  PlaybackController Controller{*this};

  // Draws the shown frame, scaled from SourceRect to TargetRect; called while the view paints.
  // False when no frame has been presented.
  bool DrawShownFrame(class QPainter& painter);
  // The outer rectangle of the window, frame included.
  WindowBounds OuterBounds() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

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
  void SetPosition(int position) override;  // the loader's and the export's progress

  static PlayerKey KeyOf(const QKeyEvent& event);
  bool CarryOut(KeyAction action);
  void FormCreate();
  void FormShow();
  void LayOutPanel();

  bool firstShowDone_ = false;
  std::int32_t playBarWidth_ = 0;  // what shows every control of the play bar
  bool settingUpDialog_ = false;   // filter changes are the program's, not the user's
  // The frame on screen, and an image over its pixels that draws them as they are.
  ShownPicture shownPicture_;
  QImage shownImage_;
  // Where the window stands on the desktop, and its sizes.
  DesktopSizing sizing_{*this, Controller};
};

}  // namespace tarvomi::qt
