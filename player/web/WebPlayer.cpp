// The browser face: PlayerWindow over the page's own elements (face.js), and the entry points
// the page calls when the user acts. The controller drives playback exactly as in the desktop
// windows; the page only carries out what it asks: present, label, buttons, timer, dialogs.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/Page.h"
#include "export/ExportNaming.h"
#include "frames/MemoryBudget.h"
#include "playback/Glyphs.h"
#include "playback/KeyPolicy.h"
#include "playback/PlayBar.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackText.h"
#include "playback/PlayerWindow.h"
#include "playback/ShownPicture.h"
#include "stream/ByteSource.h"
#include "player/web/ZipArchive.h"

namespace tarvomi::web {
namespace {

// --- What the page does (face.js); sizes are in device pixels ------------------------------
// Addresses reach JavaScript as signed 32-bit numbers: those above 2 GiB are negative until made
// unsigned (`>>> 0`), which every function here that takes one does first.

// clang-format off
EM_JS(void, PagePresent, (const std::uint8_t* rgba, int width, int height, int left, int top,
                          int right, int bottom, int changedLeft, int changedTop,
                          int changedRight, int changedBottom), {
  TarvomiFace.present(rgba >>> 0, width, height, [left, top, right, bottom],
                      [changedLeft, changedTop, changedRight, changedBottom]);
});
EM_JS(void, PageFillBlack, (int left, int top, int right, int bottom), {
  TarvomiFace.fillBlack(left, top, right, bottom);
});
EM_JS(void, PageSetFrameLabel, (const char* text, int length), {
  TarvomiFace.setFrameLabel(UTF8ToString(text >>> 0, length));
});
EM_JS(void, PageEnableButton, (int glyph, int enabled), {
  TarvomiFace.enableButton(glyph, enabled != 0);
});
EM_JS(void, PageSetPause, (int milliseconds), { TarvomiFace.setPause(milliseconds); });
EM_JS(void, PageCheckReversing, (int down), { TarvomiFace.checkReversing(down != 0); });
EM_JS(void, PageShowPage, (int playing), { TarvomiFace.showPage(playing != 0); });
EM_JS(void, PageSetProgressText, (const char* text, int length), {
  TarvomiFace.setProgressText(UTF8ToString(text >>> 0, length));
});
EM_JS(void, PageSetProgress, (int position), { TarvomiFace.setProgress(position); });
EM_JS(void, PageShowMessage, (const char* caption, const char* text, int error), {
  TarvomiFace.showMessage(UTF8ToString(caption >>> 0), UTF8ToString(text >>> 0), error != 0);
});
EM_JS(void, PageSetCaption, (const char* text, int length), {
  TarvomiFace.setCaption(UTF8ToString(text >>> 0, length));
});
EM_JS(void, PageSetWaitCursor, (int waiting), { TarvomiFace.setWaitCursor(waiting != 0); });
EM_JS(int, PageBound, (int which), { return TarvomiFace.bound(which); });
EM_JS(void, PageSetOuterBounds, (int left, int top, int width, int height), {
  TarvomiFace.setOuterBounds(left, top, width, height);
});
EM_JS(void, PageShowWindow, (int shown), { TarvomiFace.showWindow(shown != 0); });
EM_JS(void, PageCloseWindow, (), { TarvomiFace.closeWindow(); });
EM_JS(void, PageSetTimer, (int milliseconds, int running), {
  TarvomiFace.setTimer(milliseconds, running != 0);
});
EM_JS(void, PageShowSaveDialog, (const char* title, const char* name, int filterIndex,
                                 const char* jpegFilter, const char* bitmapFilter), {
  TarvomiFace.showSaveDialog(UTF8ToString(title >>> 0), UTF8ToString(name >>> 0), filterIndex,
                             [UTF8ToString(jpegFilter >>> 0), UTF8ToString(bitmapFilter >>> 0)]);
});
EM_JS(void, PageDownload, (const std::uint8_t* bytes, double length, const char* name), {
  TarvomiFace.download(HEAPU8.subarray(bytes >>> 0, (bytes >>> 0) + length),
                       UTF8ToString(name >>> 0));
});
// clang-format on

enum PageBoundIndex {
  kOuterLeft,
  kOuterTop,
  kOuterWidth,
  kOuterHeight,
  kPanelHeight,
  kViewWidth,
  kViewHeight,
  kPanelWidth
};

class WebWindow final : public PlayerWindow, private ViewPainter {
 public:
  PlaybackController Controller{*this};

  // The view drawn whole, by the core's paint sequence: the canvas was sized (and so cleared).
  void Paint() {
    const ClientSize view = ViewSize();
    painting_ = true;
    Controller.PaintView(*this, view.Width, view.Height);
    painting_ = false;
  }

  // The user confirmed the save dialog: the series is written into an archive named after its
  // stem, which the browser downloads unless no file could be written.
  void Save(const std::string& fileName, int filterIndex) {
    const std::string name = SplitFileName(NamePart(fileName)).Stem + ".zip";
    Result<> written = archive_.Begin();
    if (written) {
      Controller.SaveDialogConfirmed(SaveDialogResult{fileName, filterIndex});
      written = archive_.Finish();
    }
    if (!written) {
      Controller.ExportFailed(FormatForFilterIndex(filterIndex), name + ": " + written.Message());
    } else if (archive_.Files() > 0) {
      PageDownload(archive_.Bytes().data(), static_cast<double>(archive_.Bytes().size()),
                   name.c_str());
    }
    archive_.Clear();
  }

 private:
  void PrepareFrames(std::int32_t width, std::int32_t height) override {
    picture_.Prepare(width, height);
  }

  // Only the part of the picture that changed is drawn again, where the view shows the picture
  // drawn before at the same place; else the whole view is painted (Paint).
  void PresentFrame(const BitmapRecord& frame, std::int32_t index) override {
    const Rect changed = picture_.Show(frame, index);
    if (painting_) return;  // the paint under way draws the picture next
    if (drawnTarget_ != Controller.TargetRect()) return Paint();
    DrawPicture(changed);
  }
  void DrawPicture(const Rect& part) {
    const Rect& target = Controller.TargetRect();
    PagePresent(reinterpret_cast<const std::uint8_t*>(picture_.Pixels()), picture_.Width(),
                picture_.Height(), target.Left, target.Top, target.Right, target.Bottom, part.Left,
                part.Top, part.Right, part.Bottom);
  }

  // The paint sequence's drawing.
  void FillBlack(const Rect& area) override {
    PageFillBlack(area.Left, area.Top, area.Right, area.Bottom);
    drawnTarget_.reset();  // black may cover the picture drawn before
  }
  bool DrawShownPicture() override {
    if (!picture_.Holds(Controller.ShownFrame())) return false;
    DrawPicture(Rect{0, 0, picture_.Width(), picture_.Height()});
    drawnTarget_ = Controller.TargetRect();
    return true;
  }

  void SetFrameLabel(std::string_view text) override {
    PageSetFrameLabel(text.data(), static_cast<int>(text.size()));
  }
  void EnableButton(SpeedButton button, bool enabled) override {
    PageEnableButton(static_cast<int>(GlyphOf(button)), enabled ? 1 : 0);
  }
  void CheckReversing(bool down) override { PageCheckReversing(down ? 1 : 0); }
  void ShowPage(PlayerPage page) override { PageShowPage(page == PlayerPage::Playing ? 1 : 0); }
  void SetProgressText(std::string_view text) override {
    PageSetProgressText(text.data(), static_cast<int>(text.size()));
  }
  void SetPosition(int position) override { PageSetProgress(position); }
  void ShowMessage(PlayerMessage message, std::string_view detail) override {
    const MessageText text = TextOf(message);
    PageShowMessage(text.Caption, MessageBodyOf(message, detail).c_str(),
                    text.Icon == MessageIcon::Error ? 1 : 0);
  }
  void SetCaption(std::string_view caption) override {
    PageSetCaption(caption.data(), static_cast<int>(caption.size()));
  }
  void SetWaitCursor(bool waiting) override { PageSetWaitCursor(waiting ? 1 : 0); }

  WindowBounds OuterBounds() const override {
    return WindowBounds{PageBound(kOuterLeft), PageBound(kOuterTop), PageBound(kOuterWidth),
                        PageBound(kOuterHeight)};
  }
  ClientSize ClientArea() const override {
    return ClientSize{PageBound(kOuterWidth), PageBound(kOuterHeight)};
  }
  std::int32_t PanelHeight() const override { return PageBound(kPanelHeight); }
  std::int32_t PanelWidth() const override { return PageBound(kPanelWidth); }
  // A page scrolls: the player is kept off negative coordinates only.
  Rect WorkArea() const override {
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max() / 2;
    return Rect{0, 0, kFar, kFar};
  }
  ClientSize ViewSize() const override {
    return ClientSize{PageBound(kViewWidth), PageBound(kViewHeight)};
  }
  void SetOuterBounds(const WindowBounds& bounds) override {
    PageSetOuterBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  }
  void RestoreWindow() override {}  // a page is never maximised

  void EnsureShown() override { PageShowWindow(1); }
  void HideWindow() override { PageShowWindow(0); }
  void CloseWindow() override {
    picture_.Forget();  // the frames are released
    PageCloseWindow();
  }

  void SetPause(std::int32_t milliseconds) override { PageSetPause(milliseconds); }
  void SetTimerInterval(std::int32_t milliseconds) override {
    interval_ = milliseconds;
    if (running_) PageSetTimer(interval_, 1);  // a running timer starts a new period
  }
  void StartTimer() override {
    running_ = true;
    PageSetTimer(interval_, 1);
  }
  void StopTimer() override {
    running_ = false;
    PageSetTimer(interval_, 0);
  }

  // The page's dialog does not block: it is opened here and calls web_save when the user
  // confirms it.
  std::optional<SaveDialogResult> RunSaveDialog(const SaveDialogRequest& request) override {
    PageShowSaveDialog(request.Title, request.InitialName.c_str(), request.FilterIndex,
                       kExportFilterNames[0], kExportFilterNames[1]);
    return std::nullopt;
  }
  // The files go into one archive, which the browser downloads.
  SeriesOutput* SeriesDestination() override { return &archive_; }

  ZipArchive archive_;  // the series being saved
  // The frame shown, as the canvas takes it.
  ShownPicture picture_{PixelOrder::Rgba, ShownPicture::Changes::Tracked};
  std::optional<Rect> drawnTarget_;  // where the view shows the picture whole; none once cleared
  bool painting_ = false;            // Paint is under way
  std::int32_t interval_ = 100;
  bool running_ = false;
};

std::unique_ptr<WebWindow> gWindow;
// The bytes of the file shown (left uninitialised: the page copies them in); the frames are
// decoded from them.
// (shared: a page's packed stream keeps the frames' codes there while they play).
std::shared_ptr<std::vector<std::uint8_t>> gFile;
std::unique_ptr<SharedByteSource> gSource;  // over gFile, while its frames load
std::string gProblem;
std::string gReturned;

}  // namespace
}  // namespace tarvomi::web

using tarvomi::web::gFile;
using tarvomi::web::gProblem;
using tarvomi::web::gReturned;
using tarvomi::web::gSource;
using tarvomi::web::gWindow;

extern "C" {

// Memory for the file the page hands over (its bytes are copied there by the page), or null
// when there is not that much; the animation shown or loading before is dropped first.
EMSCRIPTEN_KEEPALIVE std::uint8_t* web_file_buffer(int length) {
  gWindow.reset();
  gSource.reset();
  gFile.reset();
  try {
    gFile = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(std::max(length, 0)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return gFile->data();
}

// The file the page handed over is `length` bytes long, fewer than it asked memory for.
EMSCRIPTEN_KEEPALIVE void web_file_length(int length) {
  if (gFile) gFile->resize(std::min(gFile->size(), static_cast<std::size_t>(std::max(length, 0))));
}

namespace {

// 0 when it plays (web_problem says which frames when loading ended early), 1 when it holds no
// animation that plays (web_problem says why).
int Started(const tarvomi::StartResult& started) {
  gProblem = started.Problem;
  // The frames' codes are the core's own now, or kept in a packed stream's bytes, which the
  // frame store holds on to: the page's hold on the file ends.
  gSource.reset();
  gFile.reset();
  return started ? 0 : 1;
}

}  // namespace

// Starts loading the file in the buffer: as web_load, or -1 while frames remain to be loaded.
EMSCRIPTEN_KEEPALIVE int web_open(const char* name) {
  gWindow = std::make_unique<tarvomi::web::WebWindow>();
  // A step that decodes its frame costs a page about what drawing the frame costs; decoded
  // frames are kept where all of them fit in what a phone gives a page.
  gWindow->Controller.KeepDecodedFrames(std::int64_t{256} << 20);
  if (!gFile) gFile = std::make_shared<std::vector<std::uint8_t>>();
  gSource = std::make_unique<tarvomi::SharedByteSource>(gFile);
  const std::optional<tarvomi::StartResult> started =
      gWindow->Controller.BeginSelfRun(*gSource, name, /*givenFile=*/true);
  return started ? Started(*started) : -1;
}

// Loads frames for about `milliseconds` (the page shows the progress between calls), then as
// web_open: -1 while frames remain, 0 when it plays, 1 when it holds no animation that plays.
EMSCRIPTEN_KEEPALIVE int web_load(double milliseconds) {
  if (!gWindow) return 1;
  const double until = emscripten_get_now() + milliseconds;
  do {
    if (const std::optional<tarvomi::StartResult> started = gWindow->Controller.ContinueSelfRun()) {
      return Started(*started);
    }
  } while (emscripten_get_now() < until);
  return -1;
}

// The most bytes a page's stream may have once the page has inflated it (with the browser's
// own decompression); a longer one is refused with web_too_large's text.
EMSCRIPTEN_KEEPALIVE double web_stream_limit() {
  return static_cast<double>(tarvomi::DefaultMemoryBudget());
}

EMSCRIPTEN_KEEPALIVE const char* web_too_large() {
  gProblem = tarvomi::StreamTooLargeText(tarvomi::DefaultMemoryBudget());
  return gProblem.c_str();
}

// Why a page's animation cannot be read when the page reached the browser as text in another
// character set than its own (a server that names one overrides the page's).
EMSCRIPTEN_KEEPALIVE const char* web_wrong_characters() {
  gProblem =
      "the page's animation was read as text in another character set than the page's own "
      "(windows-1252); a server that sends the page must send it as it is, naming no other";
  return gProblem.c_str();
}

// The save dialog was confirmed with `name` and the type `filterIndex` (1-based).
EMSCRIPTEN_KEEPALIVE void web_save(const char* name, int filterIndex) {
  if (gWindow) gWindow->Save(name, filterIndex);
}

EMSCRIPTEN_KEEPALIVE const char* web_problem() {
  return gProblem.c_str();
}

EMSCRIPTEN_KEEPALIVE void web_click(int glyph) {
  if (gWindow) gWindow->Controller.SpeedButtonClick(static_cast<tarvomi::Glyph>(glyph));
}

// A key-down at the page's player (target 0) or its pause box (1); returns the KeyAction.
EMSCRIPTEN_KEEPALIVE int web_key_down(int target, int key) {
  if (!gWindow) return static_cast<int>(tarvomi::KeyAction::Consume);
  const auto playerKey = static_cast<tarvomi::PlayerKey>(key);
  return static_cast<int>(target == 0 ? gWindow->Controller.FormKeyDown(playerKey)
                                      : gWindow->Controller.FramePauseKeyDown(playerKey));
}

// The pause box's text changed: the digits to write back, or null when it holds only digits.
EMSCRIPTEN_KEEPALIVE const char* web_pause_change(const char* text) {
  if (!gWindow) return nullptr;
  const std::optional<std::string> digits = gWindow->Controller.FramePauseChange(text);
  if (!digits) return nullptr;
  gReturned = *digits;
  return gReturned.c_str();
}

// The pause box's arrows used `steps` times while it shows `text` and its arrows stand at
// `position`: their new position (SteppedPause).
EMSCRIPTEN_KEEPALIVE int web_pause_step(const char* text, int position, int steps) {
  return tarvomi::SteppedPause(text, position, steps);
}

EMSCRIPTEN_KEEPALIVE void web_tick() {
  if (gWindow) gWindow->Controller.PlayTimerTimer();
}

EMSCRIPTEN_KEEPALIVE void web_resized() {
  if (gWindow) gWindow->Controller.FormResize();
}

EMSCRIPTEN_KEEPALIVE void web_paint() {
  if (gWindow) gWindow->Paint();
}

EMSCRIPTEN_KEEPALIVE void web_shown() {
  if (gWindow) gWindow->Controller.FormShow();
}

// A drag of the player's border or corner `edge` (the Windows sizing codes: 2 right, 6 bottom, 8
// bottom right) proposes the outer rectangle `proposed` (left, top, right, bottom) from the one
// it had, `current`; the rectangle that keeps the proportions is written over `proposed`.
EMSCRIPTEN_KEEPALIVE void web_sizing(int edge, std::int32_t* proposed,
                                     const std::int32_t* current) {
  if (!gWindow) return;
  const tarvomi::Rect corrected = gWindow->Controller.WMSizing(
      edge, tarvomi::Rect{proposed[0], proposed[1], proposed[2], proposed[3]},
      tarvomi::Rect{current[0], current[1], current[2], current[3]});
  proposed[0] = corrected.Left;
  proposed[1] = corrected.Top;
  proposed[2] = corrected.Right;
  proposed[3] = corrected.Bottom;
}

// The core's enumerations the page passes numbers of, as "Group.Name=value" lines, so that the
// page's script holds no copy of their values.
EMSCRIPTEN_KEEPALIVE const char* web_enumerations() {
  using tarvomi::Glyph;
  using tarvomi::KeyAction;
  using tarvomi::PlayerKey;
  gReturned.clear();
  const auto add = [](const char* name, auto value) {
    gReturned += std::string(name) + "=" + std::to_string(static_cast<int>(value)) + "\n";
  };
  add("PlayerKey.Escape", PlayerKey::Escape);
  add("PlayerKey.Tab", PlayerKey::Tab);
  add("PlayerKey.BackTab", PlayerKey::BackTab);
  add("PlayerKey.Up", PlayerKey::Up);
  add("PlayerKey.Down", PlayerKey::Down);
  add("PlayerKey.Character", PlayerKey::Character);
  add("PlayerKey.Clipboard", PlayerKey::Clipboard);
  add("PlayerKey.Other", PlayerKey::Other);
  add("KeyAction.FocusNext", KeyAction::FocusNext);
  add("KeyAction.FocusPrevious", KeyAction::FocusPrevious);
  add("KeyAction.PauseUp", KeyAction::PauseUp);
  add("KeyAction.PauseDown", KeyAction::PauseDown);
  add("KeyAction.Stop", KeyAction::Stop);
  add("KeyAction.Edit", KeyAction::Edit);
  add("KeyAction.Consume", KeyAction::Consume);
  add("Glyph.Reversing", tarvomi::GlyphOf(tarvomi::SpeedButton::Reversing));
  return gReturned.c_str();
}

// The play bar's table, for the page to build its controls from: one line a speed button
// ("name<TAB>hint<TAB>checkable<TAB>shown"), then the pause box
// ("name<TAB>hint<TAB>min<TAB>max<TAB>step <TAB>initial").
EMSCRIPTEN_KEEPALIVE const char* web_play_bar() {
  gReturned.clear();
  for (const tarvomi::SpeedButtonEntry& entry : tarvomi::kSpeedButtonEntrys) {
    gReturned += std::string(entry.Name) + "\t" + entry.Hint + "\t" +
                 (entry.Checkable ? "1" : "0") + "\t" + (entry.Shown ? "1" : "0") + "\n";
  }
  const tarvomi::PauseBoxEntry& pause = tarvomi::kPauseBox;
  gReturned += std::string(pause.Name) + "\t" + pause.Hint + "\t" + std::to_string(pause.Minimum) +
               "\t" + std::to_string(pause.Maximum) + "\t" + std::to_string(pause.Increment) +
               "\t" + std::to_string(pause.Initial);
  return gReturned.c_str();
}

// A glyph's picture as RGBA bytes, its side in pixels first (as a 32-bit word).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_glyph(int glyph, int enabled) {
  static std::vector<std::uint8_t> picture;
  const tarvomi::GlyphPicture pixels =
      tarvomi::GlyphPixels(static_cast<tarvomi::Glyph>(glyph), enabled != 0);
  picture.assign(4 + pixels.Pixels.size() * 4, 0);
  const auto side = static_cast<std::uint32_t>(pixels.Side);
  std::memcpy(picture.data(), &side, 4);
  std::uint8_t* out = picture.data() + 4;
  for (const std::uint32_t pixel : pixels.Pixels) {  // 0xAARRGGBB
    *out++ = static_cast<std::uint8_t>(pixel >> 16);
    *out++ = static_cast<std::uint8_t>(pixel >> 8);
    *out++ = static_cast<std::uint8_t>(pixel);
    *out++ = static_cast<std::uint8_t>(pixel >> 24);
  }
  return picture.data();
}

}  // extern "C"
