/*
 * Loads an animation through a PlayerWindow, steps through its frames on timer ticks, repaints the
 * halted frame and writes the frames out as image files. A start passes from BeginSelfRun through
 * ContinueSelfRun to FinishSelfRun, which takes over the decoded header and frames before
 * StartAnimating and PlayAnimation size the window and start the timer. From then on ticks and the
 * Step button both enter PlayThisFrame, which moves position_ and has PresentFrame decode the
 * frame and hand it to the window. The flags stopped_, busy_, exporting_ and paintingView_ decide
 * which calls do nothing, because the window may call back in the middle of an operation.
 * FormClose drops a running load and resets the playback.
 */
#include "playback/PlaybackController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "container/LocatePayload.h"
#include "export/ExportNaming.h"
#include "export/SaveFrameSeries.h"
#include "playback/PlaybackText.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {

MessageText TextOf(PlayerMessage message) {
  switch (message) {
    case PlayerMessage::LoadError:
      return {"Tarvomi", "ERROR:Cannot execute the animation. The file might be corrupted.",
              MessageIcon::None};
    case PlayerMessage::InvalidName:
      return {"Error", "Invalid filename.\nCannot save the animation file.", MessageIcon::Error};
    case PlayerMessage::BitmapFailure:
      return {"Error", "Cannot save the bitmap file.", MessageIcon::Error};
    case PlayerMessage::JpegFailure:
      return {"Tarvomi", "Cannot save the JPEG file.", MessageIcon::None};
  }
  // Reached for a value outside the enumerators, which then gives an empty text. The switch has no
  // default, so a compiler can warn when a new message is not handled.
  return {"Tarvomi", "", MessageIcon::None};
}

std::string MessageBodyOf(PlayerMessage message, std::string_view detail) {
  std::string body = TextOf(message).Text;
  // The detail becomes a paragraph of its own; without one the body is the plain text, with no
  // blank lines after it.
  if (!detail.empty()) body.append("\n\n").append(detail);
  return body;
}

namespace {

constexpr const char* kNoStreamText = "the program file holds no animation";

// The text without the characters 32 and below at both ends.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  // The result points into the caller's text and must not outlive it. The casts keep bytes of 128
  // and up, negative where char is signed, from counting as blanks, so a path ending in a UTF-8
  // letter keeps its last byte.
  return text;
}

// The folder part of a chosen file name: everything before its name part, without the last
// separator unless it is the root.
std::string FolderOf(const std::string& fileName) {
  std::string folder = fileName.substr(0, fileName.size() - NamePart(fileName).size());
  // "C:\pics\" loses its last separator, but "C:\" keeps it: "C:" alone would mean the current
  // folder of that drive. The size test keeps "/" whole and makes the look at the second last
  // character valid.
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') &&
      folder[folder.size() - 2] != ':') {
    folder.pop_back();
  }
  return folder;
}

// Restores a flag however the scope ends.
struct ClearOnExit {
  // The guard writes false, not the earlier value, so a nested guard on the same flag would clear
  // it while the outer scope still runs. PlayThisFrame and PaintView return early when their flag
  // is already set.
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

}  // namespace

PlaybackController::PlaybackController(PlayerWindow& window) : window_(window) {
  ResetPlayback();
}

PlaybackController::~PlaybackController() = default;

// The one reset of the playback: halted, nothing loaded, no step or export running, the
// position before the first frame.
void PlaybackController::ResetPlayback() {
  stopped_ = true;
  busy_ = false;
  exporting_ = false;
  shownFrame_ = -1;
  ToStart();
  playbackStarted_ = false;
  sizingLock_ = SizingLock{};
  // With the frames gone Loaded() is false, which turns ticks, repaints and a confirmed export
  // into no-ops.
  frames_ = FrameStore{};
  workBitmap_.reset();
  workBitmapFrame_ = -1;
  keptFrames_.clear();
  keptFrameDecoded_.clear();
}

// --- Start and end -------------------------------------------------------------------------

// A load in progress: the frames of a file the user named, or of the program's own stream.
struct PlaybackController::Loading {
  std::optional<AnimationFileLoader> File;  // a file the user named
  std::optional<AnimationLoader> Own;
  // A copy, because the load can outlast the call that passed the path as a view.
  std::string ProgramPath;

  // BeginSelfRun must have filled File or Own before this, Step or Take is called: without File,
  // Own is dereferenced untested.
  bool Done() const { return File ? File->Done() : Own->Done(); }
  void Step() { File ? File->Step() : Own->Step(); }
  LoadedAnimation Take() { return File ? File->Take() : Own->Take(); }
};

// The blocking form of the start: it runs the same two phases as a window with its own event loop,
// but stays here between the steps.
StartResult PlaybackController::SelfRun(ByteSource& program, std::string_view programPath,
                                        bool givenFile) {
  if (std::optional<StartResult> started = BeginSelfRun(program, programPath, givenFile)) {
    return *started;
  }
  for (;;) {
    if (std::optional<StartResult> started = ContinueSelfRun()) return *started;
  }
}

std::optional<StartResult> PlaybackController::BeginSelfRun(ByteSource& program,
                                                            std::string_view programPath,
                                                            bool givenFile) {
  window_.SetProgressText("Loading...");
  // Set up before the kind of source is known. The branches that end at once reset it again, so
  // that LoadInProgress is false when they return a result.
  loading_ = std::make_unique<Loading>();
  loading_->ProgramPath = programPath;
  // A named file goes to its loader as it is. The program's own file is searched first: an error
  // ends the start with that error's message, a result of 0 or more is where the loader begins,
  // and a negative one means there is no stream.
  if (givenFile) {
    window_.ShowPage(PlayerPage::Reading);
    loading_->File.emplace(program, &window_);
  } else if (const Result<std::int32_t> located = LocatePayload(program); !located) {
    loading_.reset();
    window_.HideWindow();
    return StartResult{StartResult::Kind::Failed, located.Message(), located.Error().Code};
  } else if (*located >= 0) {
    window_.ShowPage(PlayerPage::Reading);
    loading_->Own.emplace(program, *located, &window_);
  } else {
    loading_.reset();
    return FinishSelfRun(std::nullopt, givenFile, programPath);
  }
  return std::nullopt;
}

std::optional<StartResult> PlaybackController::ContinueSelfRun() {
  // No value stands both for "no load" and for "not finished yet"; LoadInProgress tells the two
  // apart.
  if (!loading_) return std::nullopt;
  loading_->Step();
  if (!loading_->Done()) return std::nullopt;
  // Taken out of the member first, so that no load counts as running while playback starts. The
  // local also keeps ProgramPath alive, which FinishSelfRun receives as a view.
  const std::unique_ptr<Loading> loading = std::move(loading_);
  return FinishSelfRun(loading->Take(), loading->File.has_value(), loading->ProgramPath);
}

StartResult PlaybackController::FinishSelfRun(std::optional<LoadedAnimation> loaded, bool givenFile,
                                              std::string_view programPath) {
  if (loaded && (loaded->Outcome.Status == LoadStatus::ReadError ||
                 loaded->Outcome.Status == LoadStatus::NoMemory)) {
    window_.HideWindow();
    // The system's message is preferred, being more exact; a zero error code means there is none,
    // and the load status is described instead.
    const std::error_code error = loaded->Outcome.Error;
    return {StartResult::Kind::Failed,
            error ? error.message() : DescribeLoadStatus(loaded->Outcome.Status), error};
  }
  if (loaded) {
    // Taken over before anything else, since the bitmap sizes, the caption and the window layout
    // are all worked out from animationHeader_.
    animationHeader_ = loaded->AnimationHeader;
    if (loaded->Accepted()) {
      // The view's decoded frame. The loader found that one fits the budget; the memory
      // itself may still be missing.
      try {
        workBitmap_ = CreateBitmapRecord(animationHeader_.FrameWidth, animationHeader_.FrameHeight);
        workBitmapFrame_ = -1;
      } catch (const std::bad_alloc&) {
        window_.HideWindow();
        return {StartResult::Kind::Failed, DescribeLoadStatus(LoadStatus::NoMemory), {}};
      }
      KeepFrames(loaded->Frames.Count());
      cycling_ = loaded->Cycling();
      lastFrameIndex_ = loaded->LastFrameIndex();
      sourceRect_ = Rect{0, 0, animationHeader_.FrameWidth - 1, animationHeader_.FrameHeight - 1};
      // From here Loaded() is true and the handlers act, so the work bitmap and any kept pictures
      // have to exist already.
      frames_ = std::move(loaded->Frames);
      StartAnimating();
      return {StartResult::Kind::Plays, EarlyEndText(loaded->Outcome, lastFrameIndex_), {}};
    }
    window_.ShowPage(PlayerPage::Playing);
  }
  window_.HideWindow();
  // Reading loaded below is valid: BeginSelfRun passes an empty one just for the program's own
  // file, so a named file comes here with an outcome.
  if (givenFile) {
    // The window stays (hidden) until the caller's message has been answered: closing it ends
    // the message loop the message needs.
    return {StartResult::Kind::Failed, NamedFileProblem(loaded->Outcome.Status), {}};
  }
  if (!Trimmed(programPath).empty()) {
    window_.ShowMessage(PlayerMessage::LoadError, {});
  }
  window_.CloseWindow();
  return {StartResult::Kind::LoadErrorShown,
          loaded ? DescribeLoadStatus(loaded->Outcome.Status) : kNoStreamText,
          {}};
}

// Needs the header and frames_ in place. The target rectangle is worked out before PlayAnimation
// presents frame 0.
void PlaybackController::StartAnimating() {
  window_.ShowPage(PlayerPage::Playing);
  window_.SetCaption(PlaybackCaption(animationHeader_.SourcePath));
  InitTargetRect();
  FormShow();
  PlayAnimation();
}

void PlaybackController::PlayAnimation() {
  stopped_ = false;
  cycling_ = animationHeader_.CycleMode != 0;
  // A stream that records how long its frames show starts at that speed.
  if (const std::uint32_t duration = FrameDuration(animationHeader_); duration != 0) {
    const std::int32_t pause = PauseForFrameDuration(duration);
    window_.SetPause(pause);
    // Called directly, so the interval is right whether or not the window reports SetPause as a
    // text change. If it does, the second call finds the same interval and changes nothing.
    FramePauseChange(std::to_string(pause));
  }
  window_.PrepareFrames(animationHeader_.FrameWidth, animationHeader_.FrameHeight);
  sourceRect_ = Rect{0, 0, animationHeader_.FrameWidth, animationHeader_.FrameHeight};
  PositionForm(FrameSideFor16Bits(animationHeader_.FrameWidth),
               FrameSideFor16Bits(animationHeader_.FrameHeight));
  // Measured after PositionForm has sized the window. The difference is the window manager's
  // frame: outer 656 x 519 around a client area of 640 x 480 gives 16 x 39.
  const ClientSize client = window_.ClientArea();
  const WindowBounds outer = window_.OuterBounds();
  TakeWindowFrame(outer.Width - client.Width, outer.Height - client.Height);
  // FrameCount serves as the last index: with 9, the frames run from 0 to 9 and the export is
  // asked for 10.
  lastFrameIndex_ = animationHeader_.FrameCount;
  PresentFrame(0);
  window_.EnableButton(SpeedButton::Stop, true);
  window_.ShowPage(PlayerPage::Playing);
  ButtonsClick(SpeedButton::Play);
  // Frame 0 is already on screen, so playback stands on it in both modes and the first tick moves
  // on to frame 1.
  ToFirstFrame();
  window_.CheckReversing(!cycling_);  // no click: ReversingClick does not run
  AttachTickHandler();
  playbackStarted_ = true;
}

void PlaybackController::FormClose() {
  // Dropped first, so that a later ContinueSelfRun finds no load and cannot start playback in a
  // closed window.
  loading_.reset();
  DetachTickHandler();
  window_.SetWaitCursor(true);
  ResetPlayback();
  window_.SetWaitCursor(false);
}

void PlaybackController::FormShow() {
  window_.EnableButton(SpeedButton::ResetSize, true);
}

// --- Position --------------------------------------------------------------------------------

void PlaybackController::ToStart() {
  position_ = Position{};
}

void PlaybackController::ToFirstFrame() {
  position_ = Position{0, true};
}

void PlaybackController::ToBeforeFirstFrame() {
  position_ = Position{-1, true};
}

void PlaybackController::Advance() {
  ++position_.Index;
}

void PlaybackController::Retreat() {
  --position_.Index;
}

void PlaybackController::GoToFrame(std::int32_t index, bool forwards) {
  // A negative index ignores the given direction. The upper end is not clamped: with last index 4,
  // index 5 stands past the end, where a forward step does nothing and a backward step shows frame
  // 4.
  if (index < 0 || !Loaded()) {
    ToBeforeFirstFrame();
    return;
  }
  position_ = Position{index, forwards};
}

// --- Playback ------------------------------------------------------------------------------

void PlaybackController::KeepFrames(std::int32_t count) {
  // All or nothing: 30 frames of 1,000,000 bytes against a budget of 25,000,000 keep none, not the
  // first 25. PresentFrame relies on this, testing just whether the list is empty. The list must
  // be empty on entry, as ResetPlayback leaves it.
  const std::int64_t bytes =
      FrameRecordBytes(animationHeader_.FrameWidth, animationHeader_.FrameHeight) * count;
  if (bytes > keptFramesBudget_) return;
  try {
    for (std::int32_t i = 0; i < count; ++i) {
      keptFrames_.push_back(
          CreateBitmapRecord(animationHeader_.FrameWidth, animationHeader_.FrameHeight));
    }
    keptFrameDecoded_.assign(static_cast<std::size_t>(count), false);
  } catch (const std::bad_alloc&) {
    // Some pictures may have been taken before memory ran out; a partial list would be indexed
    // past its end by PresentFrame.
    keptFrames_.clear();  // frames are decoded when shown, as without the budget
  }
}

void PlaybackController::PresentFrame(std::int32_t index) {
  // An index outside the frames leaves the shown picture and shownFrame_ as they are, so callers
  // may pass -1 or one past the end.
  if (index < 0 || index >= frames_.Count() || !workBitmap_) {
    return;
  }
  const BitmapRecord* picture = workBitmap_.get();
  // Kept pictures replace the work bitmap altogether. A slot is decoded at its first showing, and
  // again at a later one if that decoding failed.
  if (!keptFrames_.empty()) {
    const auto slot = static_cast<std::size_t>(index);
    picture = keptFrames_[slot].get();
    if (!keptFrameDecoded_[slot]) {
      keptFrameDecoded_[slot] = frames_.Decode(index, *keptFrames_[slot]);
    }
  } else if (workBitmapFrame_ != index) {
    // A frame whose file can no longer be read shows what could be decoded of it, and is tried
    // again when next shown.
    workBitmapFrame_ = frames_.Decode(index, *workBitmap_) ? index : -1;
  }
  // Set before the window is called, so that code the window runs during the call already reads
  // the new index.
  shownFrame_ = index;
  window_.PresentFrame(*picture, index);
}

std::int32_t PlaybackController::HaltedFrame() const {
  // After a cycle's last frame the position is -1 while that frame is still on screen: with 5
  // frames this gives 4. With no frames it gives -1, which PresentFrame ignores.
  return AtFrame() ? position_.Index : frames_.Count() - 1;
}

void PlaybackController::PlayThisFrame() {
  window_.EnsureShown();
  // A tick that arrives during a step or an export is dropped, not queued, so no burst of steps
  // follows.
  if (!Loaded() || busy_ || exporting_) {
    return;
  }
  busy_ = true;
  // busy_ is cleared however the step ends, so that a failed presentation does not stop every
  // later tick.
  const ClearOnExit clearBusy{busy_};
  if (position_.Forwards) {
    StepForward();
  } else {
    StepBackward();
  }
}

void PlaybackController::StepForward() {
  // An animation with a single frame ends up here: its first step moves from 0 to 1 and presents
  // nothing, and later forward steps return.
  if (position_.Index > lastFrameIndex_) {
    return;
  }
  Advance();
  SetFrameLabel();
  PresentFrame(position_.Index);
  // With last index 2, cycling runs 0, 1, 2, 0. While halted the position stays on the last frame
  // even when cycling, so that a repaint finds it there; the Step button does the wrapping.
  if (position_.Index == lastFrameIndex_) {
    if (cycling_ && !stopped_) {
      ToBeforeFirstFrame();
    } else {
      Turn(false);
    }
  }
}

void PlaybackController::StepBackward() {
  Retreat();
  SetFrameLabel();
  // Frame 0 has no frame before it: a step back from it shows frame 0.
  PresentFrame(std::max(position_.Index, 0));
  // Turning as soon as frame 0 is shown keeps it from showing twice: with last index 2 the steps
  // run 2, 1, 0, 1, 2.
  if (position_.Index == 0) {
    Turn(true);
  }
}

void PlaybackController::SetFrameLabel() {
  window_.SetFrameLabel(FrameLabelText(position_.Index, lastFrameIndex_).View());
}

void PlaybackController::ButtonsClick(SpeedButton sender) {
  switch (sender) {
    case SpeedButton::Play:
      stopped_ = false;
      UpdateButtons(true);
      // Cycling starts over from frame 0, while ping-pong resumes at its old position and in its
      // old direction.
      if (cycling_) {
        ToFirstFrame();
      }
      AttachTickHandler();
      break;
    case SpeedButton::Stop:
      DetachTickHandler();
      stopped_ = true;
      UpdateButtons(false);
      break;
    case SpeedButton::Step:
      // While playing, the timer already moves the position, and a step in between would skip
      // ahead of it.
      if (!stopped_) {
        return;
      }
      // StepForward left a halted position on the last frame, turned backwards. Going to -1 makes
      // this step show frame 0 instead of the last but one.
      if (cycling_ && position_.Index == lastFrameIndex_) {
        ToBeforeFirstFrame();
      }
      PlayThisFrame();
      break;
    default:
      break;
  }
}

// The enabled state of the transport buttons after Play (playing) or Stop.
void PlaybackController::UpdateButtons(bool playing) {
  window_.EnableButton(SpeedButton::Play, !playing);
  window_.EnableButton(SpeedButton::Stop, playing);
  window_.EnableButton(SpeedButton::Step, !playing);
  window_.EnableButton(SpeedButton::SaveBMP, true);
  window_.EnableButton(SpeedButton::Reversing, true);
}

void PlaybackController::AttachTickHandler() {
  window_.StartTimer();
}

void PlaybackController::DetachTickHandler() {
  window_.StopTimer();
}

void PlaybackController::ReversingClick(bool down) {
  // Read when the last frame is reached. Switching to cycling during a backward run lets that run
  // go on to frame 0 first.
  cycling_ = !down;
}

void PlaybackController::SpeedButtonClick(Glyph glyph) {
  switch (glyph) {
    case Glyph::Play:
      ButtonsClick(SpeedButton::Play);
      break;
    case Glyph::Stop:
      ButtonsClick(SpeedButton::Stop);
      break;
    case Glyph::Step:
      ButtonsClick(SpeedButton::Step);
      break;
    case Glyph::SaveImages:
      SaveBMPButtonClick();
      break;
    case Glyph::Reversing:
      // Down while cycling: the click turns ping-pong on.
      window_.CheckReversing(cycling_);
      // Both calls need the old value, so the one that changes cycling_ comes last: from true, the
      // button goes down and cycling_ becomes false.
      ReversingClick(cycling_);
      break;
    case Glyph::ResetSize:
      ResetSizeButtonClick();
      break;
    case Glyph::SaveAnimation:  // hidden: the program writes no animation files
      break;
  }
}

std::optional<std::string> PlaybackController::FramePauseChange(std::string_view text) {
  std::string digits = PauseDigits(text);
  if (digits != text) {
    return digits;
  }
  const std::int32_t interval = PauseIntervalFor(digits);
  // Setting an equal interval would restart the running period and delay the next tick.
  if (interval != playInterval_) {
    playInterval_ = interval;
    window_.SetTimerInterval(interval);  // a running timer starts a new period
  }
  return std::nullopt;
}

KeyAction PlaybackController::KeyDown(KeyTarget target, PlayerKey key) {
  const KeyAction action = KeyDownAction(target, key);
  // The stop is carried out here, and the action is still returned for the window to act on.
  if (action == KeyAction::Stop) {
    ButtonsClick(SpeedButton::Stop);
  }
  return action;
}

void PlaybackController::FormKeyPress(char32_t character) {
  if (CharacterStops(character)) {
    ButtonsClick(SpeedButton::Stop);
  }
}

// --- View ----------------------------------------------------------------------------------

void PlaybackController::PositionForm(std::int16_t width, std::int16_t height) {
  const ClientSize client = window_.ClientArea();
  window_.SetOuterBounds(PositionFormBounds(window_.OuterBounds(), client.Width, client.Height,
                                            window_.PanelHeight(), window_.PanelWidth(), width,
                                            height, window_.WorkArea()));
}

void PlaybackController::InitTargetRect() {
  const ClientSize view = window_.ViewSize();
  // Depends on the view's size and the frame's, so it has to run again after either changes.
  targetRect_ = TargetRectForView(view.Width, view.Height, animationHeader_.FrameWidth,
                                  animationHeader_.FrameHeight);
}

void PlaybackController::ResetSizeButtonClick() {
  // A maximised window would stay marked maximised at its new size.
  window_.RestoreWindow();
  PositionForm(FrameSideFor16Bits(animationHeader_.FrameWidth),
               FrameSideFor16Bits(animationHeader_.FrameHeight));
  // Follows PositionForm because it measures the view at its new size.
  InitTargetRect();
}

void PlaybackController::AnimationBoxPaint() {
  if (!stopped_ || !Loaded()) {
    return;
  }
  // Repainting the same frame costs no decoding once it has been decoded successfully: the bitmap
  // already holds it.
  PresentFrame(HaltedFrame());
}

void PlaybackController::PaintView(ViewPainter& painter, std::int32_t viewWidth,
                                   std::int32_t viewHeight) {
  if (paintingView_) return;  // a paint within a paint: the one under way draws
  const auto fill = [&painter](const Rect& area) {
    // Skips margins without area, such as those at the sides when the frame spans the view's whole
    // width.
    if (area.Right > area.Left && area.Bottom > area.Top) painter.FillBlack(area);
  };
  const ViewPaintPlan plan = PlanViewPaint(targetRect_, viewWidth, viewHeight);
  for (const Rect& margin : plan.Margins()) fill(margin);
  // Must be set before AnimationBoxPaint, whose PresentFrame calls the window: the window checks
  // PaintingView to avoid starting another paint.
  paintingView_ = true;
  const ClearOnExit painting{paintingView_};
  AnimationBoxPaint();
  if (!painter.DrawShownPicture()) fill(plan.Frame);
}

// With extras of 16 and 39, a panel 30 high and 300 wide, the last three values are 17, 70 and
// 316. A picture 320 wide then needs an outer width of 337, and at 316 the client area is just as
// wide as the panel.
void PlaybackController::TakeWindowFrame(std::int32_t extraWidth, std::int32_t extraHeight) {
  // The view spans the client area's width, under the play bar; its last column and row are
  // black at every size.
  sizingLock_ =
      SizingLock{FrameSideFor16Bits(animationHeader_.FrameWidth),
                 FrameSideFor16Bits(animationHeader_.FrameHeight), extraWidth + 1,
                 extraHeight + window_.PanelHeight() + 1, extraWidth + window_.PanelWidth()};
}

Rect PlaybackController::WMSizing(int edge, const Rect& proposed, const Rect& current) const {
  return CorrectSizingRect(edge, proposed, current, sizingLock_);
}

// --- Export --------------------------------------------------------------------------------

void PlaybackController::SaveBMPButtonClick() {
  SaveDialogRequest request;
  if (!dialogFileName_.empty()) {
    // The dialog opens in the folder of the previous export, where the stem names no folder.
    request.InitialFolder = FolderOf(dialogFileName_);
  }
  request.InitialName = StripExtension(NamePart(dialogFileName_));
  request.DefaultExtension = dialogDefaultExtension_;
  // Without a result nothing is stored, so the next dialog still opens with the earlier name and
  // folder.
  if (const std::optional<SaveDialogResult> chosen = window_.RunSaveDialog(request)) {
    SaveDialogConfirmed(*chosen);
  }
}

void PlaybackController::SaveDialogConfirmed(const SaveDialogResult& chosen) {
  if (chosen.FileName.empty() || !Loaded()) {
    return;
  }
  // Kept even if GoSaveBitmaps rejects the name, so the next dialog offers it for correction.
  dialogFileName_ = chosen.FileName;
  PresentFrame(HaltedFrame());
  GoSaveBitmaps(dialogFileName_, chosen.FilterIndex);
}

void PlaybackController::GoSaveBitmaps(const std::string& fileName, int filterIndex) {
  // Ticks and Step do nothing while the files are written (message boxes run their own loop).
  exporting_ = true;
  // In place before the name is checked, so that it also covers the InvalidName message and the
  // early return.
  const ClearOnExit clearExporting{exporting_};
  const SplitName name = SplitFileName(fileName);
  const ImageFileFormat format = FormatForFilterIndex(filterIndex);
  if (!name.Valid) {
    window_.ShowMessage(PlayerMessage::InvalidName, {});
    return;
  }
  window_.SetWaitCursor(true);
  window_.ShowPage(PlayerPage::Reading);
  window_.SetProgressText("Saving image files...");
  // Puts the page and cursor back on every way out, exceptions included. Being declared after
  // clearExporting it is destroyed first, so ticks stay blocked until the playing page is back.
  struct Restore {
    PlayerWindow& window;
    ~Restore() {
      window.ShowPage(PlayerPage::Playing);
      window.SetWaitCursor(false);
    }
  } restore{window_};
  FileSeriesOutput files;
  SeriesOutput* destination = window_.SeriesDestination();
  // The sum is 64 bits wide, so adding 1 cannot overflow even at the largest index. Failures come
  // back through ReportSaveFailure, as this object is passed as the reporter.
  SaveFrameSeries(frames_, std::int64_t{lastFrameIndex_} + 1, name, format, kProgressMaximum,
                  &window_, *this, destination != nullptr ? *destination : files);
}

void PlaybackController::ReportSaveFailure(ImageFileFormat format, const std::string& fileName,
                                           const std::string& reason) {
  // A failure tied to no file shows the reason alone; otherwise the name leads, as in "a.bmp: disk
  // full".
  ExportFailed(format, fileName.empty() ? reason : fileName + ": " + reason);
}

void PlaybackController::ExportFailed(ImageFileFormat format, std::string_view detail) {
  // Every format other than Bitmap gets the JPEG message.
  window_.ShowMessage(
      format == ImageFileFormat::Bitmap ? PlayerMessage::BitmapFailure : PlayerMessage::JpegFailure,
      detail);
}

void PlaybackController::SaveAnimationDialogTypeChange(int filterIndex) {
  // Filters count from 1, and any value but 1, including 0, selects exe. The choice is read when
  // SaveBMPButtonClick next builds a request.
  dialogDefaultExtension_ = filterIndex == 1 ? "kaf" : "exe";
}

}  // namespace tarvomi
