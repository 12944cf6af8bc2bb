#pragma once

// What the player's core asks of a window. The Qt window on Linux and the Win32 window on
// Windows implement it; the core's tests use a recording fake.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frames/BitmapRecord.h"
#include "frames/ProgressSink.h"
#include "playback/Glyphs.h"
#include "playback/ViewGeometry.h"

namespace tarvomi {

class SeriesOutput;

// The play bar's buttons whose state the core sets. The save-animation button stays hidden.
enum class SpeedButton { Play, Stop, Step, SaveBMP, Reversing, ResetSize };

// The speed button's glyph, which is its index in the play bar's table.
constexpr Glyph GlyphOf(SpeedButton button) {
  switch (button) {
    case SpeedButton::Play:
      return Glyph::Play;
    case SpeedButton::Stop:
      return Glyph::Stop;
    case SpeedButton::Step:
      return Glyph::Step;
    case SpeedButton::SaveBMP:
      return Glyph::SaveImages;
    case SpeedButton::Reversing:
      return Glyph::Reversing;
    case SpeedButton::ResetSize:
      return Glyph::ResetSize;
  }
  return Glyph::Play;
}

// The two pages of the notebook above the view: the loading strip and the play bar.
enum class PlayerPage { Reading, Playing };

// The messages the player shows, each in a modal box with one OK button.
enum class PlayerMessage {
  LoadError,      // no stream, or a refused one, at the start
  InvalidName,    // the export's name has no name part or an empty extension
  BitmapFailure,  // one bitmap file of a series could not be written
  JpegFailure,    // one JPEG file of a series could not be written
};

enum class MessageIcon { None, Error };

struct MessageText {
  const char* Caption;
  const char* Text;  // lines are broken by a line feed
  MessageIcon Icon;
};

MessageText TextOf(PlayerMessage message);
// The box's text: the message's own, then `detail` (when there is one) after an empty line.
std::string MessageBodyOf(PlayerMessage message, std::string_view detail);

// What the save dialog of the export starts with.
struct SaveDialogRequest {
  const char* Title = "Save images...";
  int FilterIndex = 1;           // 1: "Series of JPEG files (*.jpg)"; 2: bitmap files
  std::string InitialFolder;     // empty: the dialog's own choice
  std::string InitialName;       // the previous name's name part, without its extension
  std::string DefaultExtension;  // added to a name typed without one; empty: none
};

// The name the user chose (as bytes of the platform's file names; UTF-8 on Windows) and the
// 1-based index of the filter selected when the dialog was closed.
struct SaveDialogResult {
  std::string FileName;
  int FilterIndex = 1;
};

// The export's two filters, as the dialog lists them.
inline constexpr const char* kExportFilterNames[2] = {"Series of JPEG files (*.jpg)",
                                                      "Series of Windows bitmap files (*.bmp)"};
inline constexpr const char* kExportFilterPatterns[2] = {"*.jpg", "*.bmp"};

struct ClientSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// Where a window's view is drawn during a paint of the view (see PlaybackController::PaintView).
class ViewPainter {
 public:
  virtual ~ViewPainter() = default;
  virtual void FillBlack(const Rect& area) = 0;
  // Draws the picture the window holds, from the controller's SourceRect to its TargetRect;
  // false when it holds none of the frame the controller shows (nothing is drawn).
  virtual bool DrawShownPicture() = 0;
};

// The progress bar is the ProgressSink: positions 0 to 100, drawn at once.
class PlayerWindow : public ProgressSink {
 public:
  // Draws `frame`, the animation's frame `index`, into the view now, from the controller's
  // SourceRect to its TargetRect. The record is the controller's and holds the frame only until
  // the next call: a window keeps what it draws (its ShownPicture), not the record.
  virtual void PresentFrame(const BitmapRecord& frame, std::int32_t index) = 0;
  // Readies the view for frames of this size before the first is presented.
  virtual void PrepareFrames(std::int32_t width, std::int32_t height) = 0;
  // Writes the frame label's text and draws the label at once.
  virtual void SetFrameLabel(std::string_view text) = 0;
  virtual void EnableButton(SpeedButton button, bool enabled) = 0;
  // Sets the Reversing button's down state without running its click handler.
  virtual void CheckReversing(bool down) = 0;
  // Shows a page of the notebook and draws it at once.
  virtual void ShowPage(PlayerPage page) = 0;
  // The text above the progress bar on the loading page, drawn at once.
  virtual void SetProgressText(std::string_view text) = 0;
  // Shows the message's box; a `detail` that is not empty is a line of its own below the text
  // (for an export failure: the file and the cause).
  virtual void ShowMessage(PlayerMessage message, std::string_view detail) = 0;
  virtual void SetCaption(std::string_view caption) = 0;
  virtual void SetWaitCursor(bool waiting) = 0;

  // The window's outer rectangle (frame and caption included), its client size, the height of
  // the play bar above the view, the width the play bar needs to show every control, and the
  // view's size.
  virtual WindowBounds OuterBounds() const = 0;
  virtual ClientSize ClientArea() const = 0;
  virtual std::int32_t PanelHeight() const = 0;
  virtual std::int32_t PanelWidth() const = 0;
  virtual ClientSize ViewSize() const = 0;
  // Where windows may stand on the screen that shows this one (the desktop less its task bars
  // and docks), in the coordinates of OuterBounds.
  virtual Rect WorkArea() const = 0;
  virtual void SetOuterBounds(const WindowBounds& bounds) = 0;
  // The user asks for a size (100 %): leaves a maximised or full-screen state for the window's
  // normal one, and OuterBounds reads where the window really stands from then on.
  virtual void RestoreWindow() = 0;

  // Shows and raises a hidden window on the play bar's page; nothing when it is shown.
  virtual void EnsureShown() = 0;
  virtual void HideWindow() = 0;
  virtual void CloseWindow() = 0;

  // Writes `milliseconds` into the pause box, its arrows at that position where it lies within
  // their range, as the user would type it (the box's change reaches FramePauseChange).
  virtual void SetPause(std::int32_t milliseconds) = 0;

  // The play timer: it calls the controller's PlayTimerTimer every period while it runs.
  // Setting the interval of a running timer starts a new period.
  virtual void SetTimerInterval(std::int32_t milliseconds) = 0;
  virtual void StartTimer() = 0;
  virtual void StopTimer() = 0;

  // Runs the export's save dialog; empty when the user cancelled it. A dialog that cannot block
  // (a page's) is opened and returns empty: it calls the controller's SaveDialogConfirmed when
  // the user confirms it.
  virtual std::optional<SaveDialogResult> RunSaveDialog(const SaveDialogRequest& request) = 0;
  // Where the export writes its files: empty for the file system.
  virtual SeriesOutput* SeriesDestination() { return nullptr; }
};

}  // namespace tarvomi
