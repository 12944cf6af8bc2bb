#pragma once

// The player window: start-up, playback, the view and the play bar.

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

#include "export/ImageFileWriters.h"
#include "export/SaveFrameSeries.h"
#include "frames/Bitmap15.h"
#include "frames/BitmapRecord.h"
#include "frames/Rect.h"
#include "player/FrameCounterLabel.h"
#include "player/SaveFileDialog.h"
#include "player/UpDownControl.h"
#include "player/ViewGeometry.h"
#include "stream/AnimationStreamFormat.h"
#include "stream/LoadProgress.h"

namespace tarvomi {

class PaintBox;
class BevelLine;

// A path that opens the running program's own file, also once it was renamed or deleted.
std::filesystem::path RunningProgramPath();

class TBaseAnimateForm final : public QWidget, private ProgressSink, private ExportFailureReporter {
  Q_OBJECT

 public:
  static constexpr const char* kLoadErrorText =
      "ERROR:Cannot execute the animation. The file might be corrupted.";
  // Two lines; where the design's text has a carriage return, Qt breaks lines at a line feed.
  static constexpr const char* kInvalidNameText =
      "Invalid filename.\nCannot save the animation file.";
  static constexpr const char* kBitmapFailureText = "Cannot save the bitmap file.";
  static constexpr const char* kJpegFailureText = "Cannot save the JPEG file.";

  TBaseAnimateForm();
  ~TBaseAnimateForm() override;

  // Shows the loading strip, finds the stream in the program file, loads it and starts
  // playback; with no stream, or a refused one, shows the error message and closes the window.
  // File errors are thrown (std::system_error) to the program entry.
  void SelfRun(const std::filesystem::path& programPath = RunningProgramPath());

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
  std::array<QToolButton*, 7> SpeedButtons() const;

  // --- Player state ------------------------------------------------------------------------
  std::unique_ptr<BitmapRecord> FirstFrame;  // frame 0; empty before loading and after closing
  // The frame the last step presented, the record at FrameIndex; empty means the position
  // before frame 0 (the last frame is on screen and Forwards is true).
  BitmapRecord* CurrentFrame = nullptr;
  std::int32_t FrameIndex = 0;      // -1 while CurrentFrame is empty, else 0 to LastFrameIndex
  std::int32_t LastFrameIndex = 0;  // frames after frame 0
  bool Forwards = false;            // the next step goes towards later frames
  bool Stopped = false;             // halted: no tick handler attached
  bool Cycling = false;             // after the last frame comes frame 0; else ping-pong
  bool Busy = false;                // a step is being performed
  bool Exporting = false;           // an image export runs: ticks and Step do nothing
  Bitmap15 WorkBitmap;              // the frame size; the export's drawing surface
  Rect SourceRect;                  // the whole WorkBitmap: the part of a frame the view shows
  Rect TargetRect;                  // the area of the view that receives the frame
  double AspectRatio = 0;           // outer height / outer width at the playback start
  double AspectAngle = 0;           // atan2(AspectRatio, 1)
  ::tarvomi::AnimationHeader AnimationHeader;
  // The frame presented last, the one the view shows; empty before the first presentation.
  const BitmapRecord* ShownFrame = nullptr;

  // --- Playback (the timer only calls the step) --------------------------------------------
  void PresentFrame(const BitmapRecord* frame);
  void PlayThisFrame();
  void ButtonsClick(QObject* sender);
  void PlayTimerTimer();
  void ReversingClick();
  void FramePauseChange();

  // --- View --------------------------------------------------------------------------------
  void PositionForm(std::int16_t width, std::int16_t height);
  void InitTargetRect();
  void FormResize();
  void ResetSizeButtonClick();
  void AnimationBoxPaint();
  // Corrects the proposed outer rectangle of a drag of the border or corner `edge` to the
  // locked proportions; `current` is the outer rectangle the window had before the drag.
  Rect WMSizing(int edge, const Rect& proposed, const Rect& current) const;

  // --- Start and end -----------------------------------------------------------------------
  void FormCreate();
  void FormShow();
  void Notebook1PageChanged();
  void StartAnimating();
  void PlayAnimation();
  void FormClose();
  void FreeBitmaps();
  void FormKeyDown(int key);
  void FormKeyPress(QChar key);
  void FramePauseKeyDown(int key);

  // --- Export ------------------------------------------------------------------------------
  void SaveBMPButtonClick();
  void GoSaveBitmaps(const QString& fileName, int filterIndex);
  void SaveAnimationDialogTypeChange(const QString& filter);
  void SaveAnimationButtonClick() {}

  // Draws ShownFrame, scaled from SourceRect to TargetRect; called while the view paints.
  // False when no frame has been presented.
  bool DrawShownFrame(class QPainter& painter);
  // The outer rectangle of the window, frame included.
  WindowBounds OuterBounds() const;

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
  void SetPage(QWidget* page);
  void UpdateButtons(bool playing);
  void AttachTickHandler();
  void DetachTickHandler();
  void StepForward();
  void StepBackward();
  void SetFrameLabel();
  void MakeFrameImages();
  void LayOutPanel();
  std::optional<QMargins> FrameMargins() const;
  Rect OuterRect() const;
  bool PlacementStands() const;
  QSize ClientSize() const;
  void NotePlacementApplied(bool spontaneous);
  QSize FrameExtra() const;
  void FitOuterSize();
  void ApplyFrameMinimum();
  void AdoptLateFrame();
  void WaitUntilFramed();
  void TakeAspect();
  void SetOuterBounds(const WindowBounds& bounds);
  void TrackUserDrag(bool spontaneous);
  void FinishUserDrag();
  void WatchDragEnd();
  void SetPosition(int position) override;  // the loader's and the export's progress
  void ReportSaveFailure(ImageFileFormat format, const std::string& fileName,
                         const std::string& reason) override;

  bool firstShowDone_ = false;
  QString dialogFileName_;          // the name the save dialog returned last
  QString dialogDefaultExtension_;  // handed to the save dialog when it opens
  bool settingUpDialog_ = false;    // filter changes are the program's, not the user's
  bool playbackStarted_ = false;
  // The frame on screen as 32 bits per pixel, made once at the playback start so that
  // presenting a frame needs no memory; convertedFrame_ is the record it holds.
  QImage shownImage_;
  const BitmapRecord* convertedFrame_ = nullptr;
  // The drag correction: a user's drag is seen as spontaneous moves and resizes while a mouse
  // button is held; once it is let go and the window has settled, the drag is corrected once.
  QTimer* dragWatchTimer_;
  Rect settledOuter_;  // outer rectangle while no drag runs
  Rect dragStart_;     // outer rectangle before the running drag
  Rect dragLast_;      // outer rectangle at the last poll after the button was let go
  bool dragging_ = false;
  bool dragSettling_ = false;      // the button was let go; waiting for the rectangle to rest
  QRect requestedClientRect_;      // the client rectangle the last placement asked for
  bool placementPending_ = false;  // the window system has not yet confirmed it
  QPoint requestedCentre_;         // the outer centre the last placement asked for
  QSize aspectClient_;             // the client size asked for at the playback start
  bool placed_ = false;            // the program has placed the window
  std::optional<QMargins> placedWithMargins_;     // the frame the last placement assumed
  mutable std::optional<QMargins> frameMargins_;  // the window manager's frame, once stated
  bool userPlaced_ = false;                       // the user has dragged the window
};

}  // namespace tarvomi
