#pragma once

// The player without its window: the start-up, the playback state and its transitions, the
// view's geometry and the export flow. A window forwards its events here and implements
// PlayerWindow for what the controller shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "export/ImageFileWriters.h"
#include "frames/BitmapRecord.h"
#include "base/Rect.h"
#include "playback/KeyPolicy.h"
#include "playback/PlayBar.h"
#include "playback/PlayerWindow.h"
#include "playback/ViewGeometry.h"
#include "stream/AnimationStreamFormat.h"
#include "stream/ByteSource.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {

// How the start-up ended.
struct StartResult {
  enum class Kind {
    Plays,
    LoadErrorShown,  // the program file holds no stream that loads: the load error was shown,
                     // the program ends with a failure; Problem says why
    Failed,  // the file cannot be read, frame 0 has no memory, or the file the user named holds
             // no animation that plays: nothing shown, the window hidden; Problem says why
    Closed,  // the user closed the window while the frames loaded: the program ends as asked
  };
  Kind Outcome = Kind::Plays;
  // For Failed and LoadErrorShown: a sentence that follows the file's name. For Plays: empty, or
  // which frames play when loading ended early: every window tells the user so, and plays them.
  std::string Problem;
  std::error_code Error;  // for a file that cannot be read: the system's error
  explicit operator bool() const { return Outcome == Kind::Plays; }
};

class PlaybackController final : private ExportFailureReporter {
 public:
  explicit PlaybackController(PlayerWindow& window);
  ~PlaybackController() override;
  PlaybackController(const PlaybackController&) = delete;
  PlaybackController& operator=(const PlaybackController&) = delete;

  // --- State, read-only: changed only through the handlers and transitions below ----------
  // The frames, as codes; none before loading and after closing.
  const FrameStore& Frames() const { return frames_; }
  bool Loaded() const { return frames_.Count() > 0; }
  // Where playback stands (see Position): the frame the last step presented, its index and
  // the direction of the next step.
  std::int32_t FrameIndex() const { return position_.Index; }
  // Whether the position is at a frame (not before frame 0 or past the last one).
  bool AtFrame() const { return position_.Index >= 0 && position_.Index < frames_.Count(); }
  bool Forwards() const { return position_.Forwards; }
  std::int32_t LastFrameIndex() const { return lastFrameIndex_; }
  bool Stopped() const { return stopped_; }
  bool Cycling() const { return cycling_; }
  bool Busy() const { return busy_; }
  bool Exporting() const { return exporting_; }
  // The frame decoded for the view: the one ShownFrame names, once presented.
  const BitmapRecord* WorkBitmap() const { return workBitmap_.get(); }
  const Rect& SourceRect() const { return sourceRect_; }
  const Rect& TargetRect() const { return targetRect_; }
  // What the picture's proportions are locked to while the user sizes the window.
  const SizingLock& Lock() const { return sizingLock_; }
  const ::tarvomi::AnimationHeader& AnimationHeader() const { return animationHeader_; }
  // The frame presented last, the one the view shows; -1 before the first presentation.
  std::int32_t ShownFrame() const { return shownFrame_; }
  std::int32_t PlayInterval() const { return playInterval_; }
  bool PlaybackStarted() const { return playbackStarted_; }

  // --- Start and end ---------------------------------------------------------------------------
  // Frames are decoded when shown. A window for which a step's decoding costs more than it can
  // spare keeps the decoded frames too, each taken once, when all of them fit in `bytes`
  // (FrameRecordBytes each): a step then decodes only a frame not shown before. 0, the
  // default, keeps none. Takes effect at the next load.
  void KeepDecodedFrames(std::int64_t bytes) { keptFramesBudget_ = bytes; }

  // Finds the stream in the program file and loads it, with the loading page showing, then
  // starts playback. Without a stream, or with a refused one, the window is hidden, the load
  // error shown (unless `programPath` is blank) and the window closed.
  // A file the user named (`givenFile`) may also be a bare stream; when it holds no animation
  // that plays, and when a file cannot be read or frame 0 has no memory, the window is hidden
  // and the caller names the file and the problem (the load error speaks of the program's own
  // animation), then ends the program.
  StartResult SelfRun(ByteSource& program, std::string_view programPath, bool givenFile = false);
  // The same for a window that returns to its event loop while the frames load (a page's one
  // thread): BeginSelfRun starts, and each ContinueSelfRun decodes the next frame; the one that
  // returns the start's result ends it (BeginSelfRun returns it when nothing is left to load).
  // `program` must stay until then.
  std::optional<StartResult> BeginSelfRun(ByteSource& program, std::string_view programPath,
                                          bool givenFile = false);
  std::optional<StartResult> ContinueSelfRun();
  // Whether a load BeginSelfRun started is running: it ends with the start's result, or when the
  // window closes (FormClose).
  bool LoadInProgress() const { return loading_ != nullptr; }
  void StartAnimating();
  void PlayAnimation();
  // Stops the timer and releases the frames; every field of the playback returns to its state
  // before loading.
  void FormClose();
  // Enables what the play bar offers before anything is loaded.
  void FormShow();

  // --- Playback --------------------------------------------------------------------------------
  // Places playback at frame `index` (-1: before frame 0, where the next step goes forwards;
  // past the last frame: where a forward step past it leaves playback), as a player that was
  // stepped there stands.
  void GoToFrame(std::int32_t index, bool forwards);
  void PlayThisFrame();
  void PlayTimerTimer() { PlayThisFrame(); }
  void ButtonsClick(SpeedButton sender);
  void ReversingClick(bool down);
  // A click on the speed button drawn with `glyph`: its handler runs; Reversing changes its down
  // state and the window shows it.
  void SpeedButtonClick(Glyph glyph);
  // The pause box's text changed. When it holds other characters than digits, returns the
  // digits, which the window writes back (and this handler runs again); else sets the interval.
  std::optional<std::string> FramePauseChange(std::string_view text);
  // A key-down at the window itself or at the pause box (see KeyPolicy): Escape stops; the
  // window carries out what is returned.
  KeyAction FormKeyDown(PlayerKey key) { return KeyDown(KeyTarget::Window, key); }
  KeyAction FramePauseKeyDown(PlayerKey key) { return KeyDown(KeyTarget::PauseBox, key); }
  // A character typed while the window itself has the focus; it is consumed.
  void FormKeyPress(char32_t character);

  // --- View ------------------------------------------------------------------------------------
  void PositionForm(std::int16_t width, std::int16_t height);
  void InitTargetRect();
  void FormResize() { InitTargetRect(); }
  void ResetSizeButtonClick();
  // The view must be drawn again: while halted the current frame (or the last one, before frame
  // 0) is presented; while playing the next step draws.
  void AnimationBoxPaint();
  // A paint of the view (`viewWidth` x `viewHeight`) through `painter`: black where the frame
  // does not reach, then AnimationBoxPaint; the frame's area shows the picture the window holds
  // (the one just presented, or while playing the one shown last, as a window system keeps
  // it), else black. A frame presented meanwhile (PaintingView) is drawn by this paint: the
  // window only takes its picture.
  void PaintView(ViewPainter& painter, std::int32_t viewWidth, std::int32_t viewHeight);
  bool PaintingView() const { return paintingView_; }
  // Locks the picture's proportions to the frame's for the user's sizing, with the frame the
  // window manager adds around the client area (its outer size less its client size): taken at
  // the playback start, and again by a window that learns its frame later.
  void TakeWindowFrame(std::int32_t extraWidth, std::int32_t extraHeight);
  // Corrects the proposed outer rectangle of a drag of the border or corner `edge` so that the
  // picture keeps the frame's proportions; `current` is the outer rectangle the window had
  // before the drag.
  Rect WMSizing(int edge, const Rect& proposed, const Rect& current) const;

  // --- Export ----------------------------------------------------------------------------------
  void SaveBMPButtonClick();
  // The user confirmed the save dialog with a name and a type: the series is written.
  void SaveDialogConfirmed(const SaveDialogResult& chosen);
  void GoSaveBitmaps(const std::string& fileName, int filterIndex);
  // The series could not be written: one message, of the format's kind, with `detail` (the file
  // and the cause) below its text. The series stops at its first failure.
  void ExportFailed(ImageFileFormat format, std::string_view detail);
  // The dialog's file type changed to filter `filterIndex` (1-based) while it is open.
  void SaveAnimationDialogTypeChange(int filterIndex);
  const std::string& DialogFileName() const { return dialogFileName_; }

 private:
  // The position: frame Index, or before frame 0 at Index -1 (the last frame is on screen and
  // the next step goes forwards to frame 0). Changed only by the transitions that follow it.
  struct Position {
    std::int32_t Index = 0;
    bool Forwards = false;  // the next step goes towards later frames
  };
  void ToStart();             // nothing shown yet, as before loading
  void ToFirstFrame();        // frame 0, forwards
  void ToBeforeFirstFrame();  // before frame 0, forwards
  void Advance();             // one frame on (from before frame 0: frame 0)
  void Retreat();             // one frame back
  void Turn(bool forwards) { position_.Forwards = forwards; }

  struct Loading;
  StartResult FinishSelfRun(std::optional<LoadedAnimation> loaded, bool givenFile,
                            std::string_view programPath);
  KeyAction KeyDown(KeyTarget target, PlayerKey key);
  void ResetPlayback();
  // Decodes frame `index` into the view's picture and has the window draw it; nothing for an
  // index that is no frame.
  void PresentFrame(std::int32_t index);
  // Takes the pictures of every frame when `count` frames fit the kept frames' budget.
  void KeepFrames(std::int32_t count);
  // The frame a repaint or an export shows: where playback stands, else the last frame.
  std::int32_t HaltedFrame() const;
  void StepForward();
  void StepBackward();
  void SetFrameLabel();
  void UpdateButtons(bool playing);
  void AttachTickHandler();
  void DetachTickHandler();
  void ReportSaveFailure(ImageFileFormat format, const std::string& fileName,
                         const std::string& reason) override;

  PlayerWindow& window_;
  std::unique_ptr<Loading> loading_;  // between BeginSelfRun and the end of the load
  FrameStore frames_;
  std::unique_ptr<BitmapRecord> workBitmap_;  // the frame size: the frame decoded for the view
  std::int32_t workBitmapFrame_ = -1;         // which frame workBitmap_ holds; -1 for none
  std::int64_t keptFramesBudget_ = 0;         // see KeepDecodedFrames
  // Every frame's decoded picture, when they are kept (empty otherwise); a frame's is filled
  // when the frame is first shown.
  std::vector<std::unique_ptr<BitmapRecord>> keptFrames_;
  std::vector<bool> keptFrameDecoded_;
  Position position_;
  std::int32_t lastFrameIndex_ = 0;  // frames after frame 0
  bool stopped_ = true;              // halted: the timer does not run
  bool cycling_ = false;             // after the last frame comes frame 0; else ping-pong
  bool busy_ = false;                // a step is being performed
  bool exporting_ = false;           // an image export runs: ticks and Step do nothing
  Rect sourceRect_;                  // the part of a frame the view shows: all of it
  Rect targetRect_;                  // the area of the view that receives the frame
  SizingLock sizingLock_;            // what the user's sizing keeps; nothing before playback
  bool paintingView_ = false;        // PaintView runs
  ::tarvomi::AnimationHeader animationHeader_;
  std::int32_t shownFrame_ = -1;  // the frame presented last; -1 for none
  // The timer's period in milliseconds: 100 until the pause changes, then the pause + 1.
  std::int32_t playInterval_ = 100;
  bool playbackStarted_ = false;
  std::string dialogFileName_;          // the name the save dialog returned last
  std::string dialogDefaultExtension_;  // handed to the save dialog when it opens
};

}  // namespace tarvomi
