// The playback controller against a recording window: start-up, the order of frames, the
// buttons, the keys, the pause and the geometry, with the animation held in memory.

#include "playback/PlaybackController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "playback/PlayBar.h"

#include "support/ProgramFile.h"
#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

constexpr std::uint16_t kFrameBase = 100;  // every pixel of frame k holds kFrameBase + k
constexpr std::int32_t kPanelHeight = 32;
constexpr std::int32_t kBorder = 4;    // the window frame on each side
constexpr std::int32_t kCaption = 20;  // and the caption above the client area

// Records what the controller shows and plays the window system's part: bounds set are the
// bounds the window has at once.
class RecordingWindow final : public PlayerWindow {
 public:
  std::vector<int> Presented;                 // frame numbers, read from the pixels
  const PlaybackController* Owner = nullptr;  // the controller, when the test tells
  bool PresentedWhilePainting = false;        // the last presentation came during PaintView
  std::string Label = "Frame";
  std::map<SpeedButton, bool> Enabled;
  bool ReversingDown = false;
  bool Maximised = false;
  WindowBounds Restored;  // the bounds a maximised window returns to
  PlayerPage Page = PlayerPage::Playing;
  std::string ProgressText;
  std::vector<int> Positions;
  std::vector<PlayerMessage> Messages;
  std::vector<std::string> MessageDetails;
  std::string Caption = "Tarvomi";
  int WaitCursors = 0;
  WindowBounds Outer{100, 100, 724 + 2 * kBorder, kPanelHeight + kBorder + kCaption};
  std::int32_t PlayBarWidth = 0;  // what the play bar needs; 0: narrower than every frame
  Rect Work{0, 0, 100000, 100000};
  bool Shown = true;
  bool Closed = false;
  std::int32_t Interval = 100;
  std::string PauseText;  // what SetPause wrote last
  bool TimerRunning = false;
  std::optional<SaveDialogResult> DialogAnswer;
  std::vector<SaveDialogRequest> DialogRequests;
  std::function<void()> WhileMessageShows;  // what arrives while a message box is up

  int LastPresented() const { return Presented.empty() ? -1 : Presented.back(); }

  void PresentFrame(const BitmapRecord& frame, std::int32_t) override {
    Presented.push_back(frame.Lines[0][0] - kFrameBase);
    PresentedWhilePainting = Owner != nullptr && Owner->PaintingView();
  }
  void PrepareFrames(std::int32_t, std::int32_t) override {}
  void SetFrameLabel(std::string_view text) override { Label = text; }
  void EnableButton(SpeedButton button, bool enabled) override { Enabled[button] = enabled; }
  void CheckReversing(bool down) override { ReversingDown = down; }
  void ShowPage(PlayerPage page) override { Page = page; }
  void SetProgressText(std::string_view text) override { ProgressText = text; }
  void SetPosition(int position) override { Positions.push_back(position); }
  void ShowMessage(PlayerMessage message, std::string_view detail) override {
    Messages.push_back(message);
    MessageDetails.emplace_back(detail);
    if (WhileMessageShows) WhileMessageShows();
  }
  void SetCaption(std::string_view caption) override { Caption = caption; }
  void SetWaitCursor(bool waiting) override { WaitCursors += waiting ? 1 : -1; }
  WindowBounds OuterBounds() const override { return Outer; }
  ClientSize ClientArea() const override {
    return ClientSize{Outer.Width - 2 * kBorder, Outer.Height - kBorder - kCaption};
  }
  std::int32_t PanelHeight() const override { return kPanelHeight; }
  std::int32_t PanelWidth() const override { return PlayBarWidth; }
  Rect WorkArea() const override { return Work; }
  ClientSize ViewSize() const override {
    const ClientSize client = ClientArea();
    return ClientSize{client.Width, client.Height - kPanelHeight};
  }
  void SetOuterBounds(const WindowBounds& bounds) override { Outer = bounds; }
  void RestoreWindow() override {
    if (Maximised) Outer = Restored;
    Maximised = false;
  }
  void EnsureShown() override { Shown = true; }
  void HideWindow() override { Shown = false; }
  void CloseWindow() override {
    Shown = false;
    Closed = true;
  }
  void SetPause(std::int32_t milliseconds) override { PauseText = std::to_string(milliseconds); }
  void SetTimerInterval(std::int32_t milliseconds) override { Interval = milliseconds; }
  void StartTimer() override { TimerRunning = true; }
  void StopTimer() override { TimerRunning = false; }
  std::optional<SaveDialogResult> RunSaveDialog(const SaveDialogRequest& request) override {
    DialogRequests.push_back(request);
    return DialogAnswer;
  }
};

std::vector<std::uint8_t> ProgramBytes(int frames, bool cycling) {
  return testing::NumberedFramesFile(frames, cycling, kFrameBase, 60, 40);
}

// A controller that has loaded `frames` frames and started playing; halted unless asked.
struct Player {
  RecordingWindow Window;
  PlaybackController Controller{Window};

  Player(int frames, bool cycling, bool halt = true) {
    Window.Owner = &Controller;
    const auto bytes = ProgramBytes(frames, cycling);
    MemoryByteSource source(bytes);
    EXPECT_TRUE(Controller.SelfRun(source, "/tmp/program"));
    if (halt) Controller.ButtonsClick(SpeedButton::Stop);
  }

  // Places the controller at frame `index` (-1: before frame 0) in the given mode.
  void Place(int index, bool forwards, bool stopped) {
    Controller.ButtonsClick(stopped ? SpeedButton::Stop : SpeedButton::Play);
    Controller.GoToFrame(index, forwards);
  }

  // The frame where playback stands; -1 before frame 0 or past the last one.
  int CurrentIndex() const { return Controller.AtFrame() ? Controller.FrameIndex() : -1; }
};

TEST(PlaybackControllerTest, StartsPlayingSizedToTheFrame) {
  Player player(3, /*cycling=*/true, /*halt=*/false);
  const PlaybackController& c = player.Controller;
  const RecordingWindow& w = player.Window;
  EXPECT_EQ(w.Caption, "Korveld Tarvomi: scene.dat");
  EXPECT_FALSE(c.Stopped());
  EXPECT_TRUE(w.TimerRunning);
  EXPECT_EQ(c.LastFrameIndex(), 2);
  EXPECT_EQ(player.CurrentIndex(), 0);
  EXPECT_EQ(w.Presented, std::vector<int>{0});
  EXPECT_EQ(c.SourceRect(), (Rect{0, 0, 60, 40}));
  // The client holds the panel and the frame at 100 % plus one column and row.
  EXPECT_EQ(w.ClientArea().Width, 61);
  EXPECT_EQ(w.ClientArea().Height, kPanelHeight + 41);
  player.Controller.InitTargetRect();
  EXPECT_EQ(c.TargetRect(), (Rect{0, 0, 60, 40}));
  EXPECT_EQ(w.Page, PlayerPage::Playing);
  EXPECT_FALSE(w.ReversingDown);
  // Sizing keeps the frame's proportions, with the window's frame, the play bar and the view's
  // last column and row fixed.
  EXPECT_EQ(c.Lock().FrameWidth, 60);
  EXPECT_EQ(c.Lock().FrameHeight, 40);
  EXPECT_EQ(c.Lock().FixedWidth, w.Outer.Width - 60);
  EXPECT_EQ(c.Lock().FixedHeight, w.Outer.Height - 40);
  EXPECT_TRUE(w.Enabled.at(SpeedButton::ResetSize));
  EXPECT_FALSE(w.Positions.empty());

  Player pingPong(2, /*cycling=*/false, false);
  EXPECT_TRUE(pingPong.Window.ReversingDown);
  EXPECT_FALSE(pingPong.Controller.Cycling());
}

TEST(PlaybackControllerTest, StartUpRefusals) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string path;
    bool message;
  };
  std::vector<std::uint8_t> refused = ProgramBytes(2, true);
  refused[testing::kPlayerLength + 2] ^= 0xFF;  // inside the signature
  const Case cases[] = {
      {"no stream", std::vector<std::uint8_t>(700'000, 0), "/tmp/program", true},
      {"a refused stream", refused, "/tmp/program", true},
      {"a blank program path shows no message", refused, " \t ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window;
    PlaybackController controller(window);
    MemoryByteSource source(c.bytes);
    EXPECT_FALSE(controller.SelfRun(source, c.path));
    EXPECT_TRUE(window.Closed);
    EXPECT_EQ(window.Messages.size(), c.message ? 1U : 0U);
    EXPECT_EQ(window.Page, PlayerPage::Playing);
    EXPECT_FALSE(controller.Loaded());
    EXPECT_FALSE(window.TimerRunning);
  }
  EXPECT_STREQ(TextOf(PlayerMessage::LoadError).Text,
               "ERROR:Cannot execute the animation. The file might be corrupted.");
}

// A file the user named that holds no animation is not the program's own corrupted animation:
// no load error; the caller names the file and the problem.
TEST(PlaybackControllerTest, ANamedFileWithoutAnAnimationIsRefusedForTheCaller) {
  const std::string text = "shopping list: bread, milk, a new animation player\n";
  std::vector<std::uint8_t> cut = ProgramBytes(2, true);
  cut.resize(testing::kPlayerLength + 100);  // the stream ends inside its header block
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* problem;
  };
  const Case cases[] = {
      {std::vector<std::uint8_t>(text.begin(), text.end()),
       "not an animation file (neither a program file with an animation nor a bare stream)"},
      {std::vector<std::uint8_t>(5000, 'x'),
       "not an animation file (neither a program file with an animation nor a bare stream)"},
      {cut, "a damaged animation file: the stream ends inside its header block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    RecordingWindow window;
    PlaybackController controller(window);
    MemoryByteSource source(c.bytes);
    const StartResult started = controller.SelfRun(source, "notes.txt", /*givenFile=*/true);
    EXPECT_EQ(started.Outcome, StartResult::Kind::Failed);
    EXPECT_EQ(started.Problem, c.problem);
    EXPECT_TRUE(window.Messages.empty());
    EXPECT_FALSE(window.Closed);  // the caller's message comes first
    EXPECT_FALSE(controller.Loaded());
  }
}

TEST(PlaybackControllerTest, OneStep) {
  struct Case {
    const char* name;
    bool cycling, stopped, forwards;
    int index;      // before
    int presented;  // -1: nothing presented
    int indexAfter;
    bool forwardsAfter;
    int currentAfter;  // -1: at no frame
  };
  // Four frames: L = 3.
  const Case cases[] = {
      {"forward past the last: nothing", true, true, true, 4, -1, 4, true, -1},
      {"forward from -1", true, false, true, -1, 0, 0, true, 0},
      {"forward from 1", false, false, true, 1, 2, 2, true, 2},
      {"to the last, cycling and playing", true, false, true, 2, 3, -1, true, -1},
      {"to the last, ping-pong", false, false, true, 2, 3, 3, false, 3},
      {"to the last, cycling but halted", true, true, true, 2, 3, 3, false, 3},
      {"backward from 3", false, false, false, 3, 2, 2, false, 2},
      {"backward to 0", false, false, false, 1, 0, 0, true, 0},
      // Before frame 0 the next step can only go forwards, whatever was asked.
      {"backward asked before frame 0", false, false, false, -1, 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player player(4, c.cycling);
    player.Place(c.index, c.forwards, c.stopped);
    player.Window.Presented.clear();
    player.Controller.PlayThisFrame();
    EXPECT_EQ(player.Window.LastPresented(), c.presented);
    EXPECT_EQ(player.Controller.FrameIndex(), c.indexAfter);
    EXPECT_EQ(player.Controller.Forwards(), c.forwardsAfter);
    EXPECT_EQ(player.CurrentIndex(), c.currentAfter);
    EXPECT_FALSE(player.Controller.Busy());
  }
}

TEST(PlaybackControllerTest, OneFrameAnimation) {
  Player player(1, true);
  PlaybackController& c = player.Controller;
  EXPECT_EQ(c.LastFrameIndex(), 0);
  c.ButtonsClick(SpeedButton::Step);  // cycling at L wraps first: frame 0 again
  EXPECT_EQ(c.FrameIndex(), 0);
  c.ReversingClick(true);  // ping-pong
  c.GoToFrame(0, true);
  player.Window.Presented.clear();
  c.PlayThisFrame();  // no frame after frame 0: nothing is presented
  EXPECT_EQ(c.FrameIndex(), 1);
  EXPECT_EQ(player.Window.Label, "Frame 1/0  ");
  EXPECT_TRUE(player.Window.Presented.empty());
  c.PlayThisFrame();
  EXPECT_EQ(c.FrameIndex(), 1);
}

TEST(PlaybackControllerTest, ButtonStates) {
  struct Case {
    SpeedButton action;
    bool play, stop, step;
  };
  for (const Case& c :
       {Case{SpeedButton::Play, false, true, false}, Case{SpeedButton::Stop, true, false, true}}) {
    SCOPED_TRACE(static_cast<int>(c.action));
    Player player(3, true);
    const RecordingWindow& w = player.Window;
    player.Controller.ButtonsClick(c.action);
    EXPECT_EQ(w.Enabled.at(SpeedButton::Play), c.play);
    EXPECT_EQ(w.Enabled.at(SpeedButton::Stop), c.stop);
    EXPECT_EQ(w.Enabled.at(SpeedButton::Step), c.step);
    EXPECT_TRUE(w.Enabled.at(SpeedButton::SaveBMP));
    EXPECT_TRUE(w.Enabled.at(SpeedButton::Reversing));
    EXPECT_EQ(w.TimerRunning, c.action == SpeedButton::Play);
    player.Controller.ButtonsClick(SpeedButton::Step);  // Step changes no button
    EXPECT_EQ(w.Enabled.at(SpeedButton::Play), c.play);
    EXPECT_EQ(w.Enabled.at(SpeedButton::Stop), c.stop);
  }
}

TEST(PlaybackControllerTest, FrameOrder) {
  struct Case {
    const char* name;
    bool cycling, playing;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {"cycling, playing", true, true, {1, 2, 3, 0, 1, 2, 3, 0}},
      {"ping-pong, playing", false, true, {1, 2, 3, 2, 1, 0, 1, 2}},
      {"cycling, stepping", true, false, {1, 2, 3, 0, 1, 2, 3, 0}},
      {"ping-pong, stepping", false, false, {1, 2, 3, 2, 1, 0, 1, 2}},
  };
  // Frames decoded when shown, and decoded frames kept (each decoded once, shown again).
  for (const std::int64_t kept : {std::int64_t{0}, std::int64_t{1} << 30}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", kept " << kept);
      RecordingWindow window;
      PlaybackController controller(window);
      controller.KeepDecodedFrames(kept);
      const auto bytes = ProgramBytes(4, c.cycling);
      MemoryByteSource source(bytes);
      ASSERT_TRUE(controller.SelfRun(source, "/tmp/program"));
      if (!c.playing) controller.ButtonsClick(SpeedButton::Stop);
      window.Presented.clear();
      for (std::size_t i = 0; i < c.frames.size(); ++i) {
        if (c.playing) {
          controller.PlayTimerTimer();
        } else {
          controller.ButtonsClick(SpeedButton::Step);
        }
      }
      EXPECT_EQ(window.Presented, c.frames);
    }
  }
}

TEST(PlaybackControllerTest, HaltedAfterTheLastFrameOfACycle) {
  Player player(4, true, false);
  PlaybackController& c = player.Controller;
  for (int i = 0; i < 3; ++i) c.PlayTimerTimer();  // frames 1, 2, 3
  c.ButtonsClick(SpeedButton::Stop);
  EXPECT_EQ(c.FrameIndex(), -1);
  EXPECT_FALSE(c.AtFrame());
  EXPECT_EQ(player.Window.Label, "Frame 3/3  ");
  c.AnimationBoxPaint();  // the repaint shows the last frame
  EXPECT_EQ(player.Window.LastPresented(), 3);
  c.ButtonsClick(SpeedButton::Step);
  EXPECT_EQ(player.Window.LastPresented(), 0);
  EXPECT_EQ(c.FrameIndex(), 0);
}

TEST(PlaybackControllerTest, RepaintPresentsOnlyWhileHalted) {
  Player player(4, true);
  PlaybackController& c = player.Controller;
  c.ButtonsClick(SpeedButton::Step);
  c.ButtonsClick(SpeedButton::Step);  // frame 2, halted
  player.Window.Presented.clear();
  c.AnimationBoxPaint();
  EXPECT_EQ(player.Window.Presented, std::vector<int>{2});
  c.ButtonsClick(SpeedButton::Play);
  player.Window.Presented.clear();
  c.AnimationBoxPaint();
  EXPECT_TRUE(player.Window.Presented.empty());
}

TEST(PlaybackControllerTest, StepWhilePlayingDoesNothing) {
  Player player(4, true, false);
  player.Window.Presented.clear();
  player.Controller.ButtonsClick(SpeedButton::Step);
  EXPECT_TRUE(player.Window.Presented.empty());
  EXPECT_EQ(player.Controller.FrameIndex(), 0);
}

TEST(PlaybackControllerTest, PlayRestartsACycleAndResumesPingPong) {
  Player cycle(4, true);
  cycle.Controller.ButtonsClick(SpeedButton::Step);
  cycle.Controller.ButtonsClick(SpeedButton::Step);  // frame 2
  cycle.Window.Presented.clear();
  cycle.Controller.ButtonsClick(SpeedButton::Play);
  EXPECT_TRUE(cycle.Window.Presented.empty());  // nothing presented at once
  cycle.Controller.PlayTimerTimer();
  EXPECT_EQ(cycle.Window.LastPresented(), 1);

  Player pingPong(4, false);
  for (int i = 0; i < 4; ++i) pingPong.Controller.ButtonsClick(SpeedButton::Step);  // 1 2 3 2
  pingPong.Controller.ButtonsClick(SpeedButton::Play);
  pingPong.Controller.PlayTimerTimer();
  EXPECT_EQ(pingPong.Window.LastPresented(), 1);
}

TEST(PlaybackControllerTest, ReversingSwitchesTheModeFromTheNextStep) {
  Player player(4, true, false);
  PlaybackController& c = player.Controller;
  c.PlayTimerTimer();  // 1
  c.ReversingClick(true);
  EXPECT_FALSE(c.Cycling());
  player.Window.Presented.clear();
  for (int i = 0; i < 4; ++i) c.PlayTimerTimer();
  EXPECT_EQ(player.Window.Presented, (std::vector<int>{2, 3, 2, 1}));
  c.ReversingClick(false);
  EXPECT_TRUE(c.Cycling());
  player.Window.Presented.clear();
  for (int i = 0; i < 5; ++i) c.PlayTimerTimer();
  EXPECT_EQ(player.Window.Presented, (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST(PlaybackControllerTest, TicksAndStepsDuringAnExportAreLost) {
  Player player(4, true, false);
  PlaybackController& c = player.Controller;
  c.PlayTimerTimer();  // 1
  // The export's message box runs the window system's loop: ticks and clicks arrive in it.
  player.Window.WhileMessageShows = [&c] {
    c.PlayTimerTimer();
    c.ButtonsClick(SpeedButton::Stop);
    c.ButtonsClick(SpeedButton::Step);
  };
  c.GoSaveBitmaps("/tmp/.jpg", 1);  // a name without a stem: "Invalid filename."
  EXPECT_EQ(player.Window.Messages, std::vector<PlayerMessage>{PlayerMessage::InvalidName});
  EXPECT_EQ(c.FrameIndex(), 1);
  player.Window.WhileMessageShows = nullptr;
  c.PlayTimerTimer();
  EXPECT_EQ(player.Window.LastPresented(), 2);
}

TEST(PlaybackControllerTest, EscapeStopsFromTheWindowAndThePauseBox) {
  for (int source = 0; source < 3; ++source) {
    SCOPED_TRACE(source);
    Player player(3, true, false);
    PlaybackController& c = player.Controller;
    c.FormKeyDown(PlayerKey::Other);
    c.FramePauseKeyDown(PlayerKey::Other);
    c.FormKeyPress(U'x');
    EXPECT_FALSE(c.Stopped());
    if (source == 0) c.FormKeyDown(PlayerKey::Escape);
    if (source == 1) c.FormKeyPress(27);
    if (source == 2) c.FramePauseKeyDown(PlayerKey::Escape);
    EXPECT_TRUE(c.Stopped());
    EXPECT_FALSE(player.Window.TimerRunning);
    EXPECT_TRUE(player.Window.Enabled.at(SpeedButton::Play));
  }
}

// Moving between controls and the pause box's arrows come before the handlers and do not stop
// playback; every other key-down is consumed (no Alt+F4, no cursor keys in the box).
TEST(PlaybackControllerTest, KeyDownActions) {
  struct Case {
    KeyTarget target;
    PlayerKey key;
    KeyAction action;
  };
  const Case cases[] = {
      {KeyTarget::Window, PlayerKey::Tab, KeyAction::FocusNext},
      {KeyTarget::PauseBox, PlayerKey::Tab, KeyAction::FocusNext},
      {KeyTarget::PauseBox, PlayerKey::BackTab, KeyAction::FocusPrevious},
      {KeyTarget::PauseBox, PlayerKey::Up, KeyAction::PauseUp},
      {KeyTarget::PauseBox, PlayerKey::Down, KeyAction::PauseDown},
      {KeyTarget::Window, PlayerKey::Up, KeyAction::Consume},
      {KeyTarget::Window, PlayerKey::Other, KeyAction::Consume},
      {KeyTarget::PauseBox, PlayerKey::Other, KeyAction::Consume},
      {KeyTarget::Window, PlayerKey::Escape, KeyAction::Stop},
      {KeyTarget::PauseBox, PlayerKey::Escape, KeyAction::Stop},
      // What a key types edits the box, and only the box.
      {KeyTarget::PauseBox, PlayerKey::Character, KeyAction::Edit},
      {KeyTarget::PauseBox, PlayerKey::Clipboard, KeyAction::Edit},
      {KeyTarget::Window, PlayerKey::Character, KeyAction::Consume},
      {KeyTarget::Window, PlayerKey::Clipboard, KeyAction::Consume},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.key));
    Player player(3, true, false);
    PlaybackController& c = player.Controller;
    const KeyAction action =
        test.target == KeyTarget::Window ? c.FormKeyDown(test.key) : c.FramePauseKeyDown(test.key);
    EXPECT_EQ(action, test.action);
    EXPECT_EQ(c.Stopped(), test.action == KeyAction::Stop);
  }
}

// The buttons' clicks by their glyphs: Reversing goes down and up with the mode.
TEST(PlaybackControllerTest, SpeedButtonClicksByGlyph) {
  Player player(4, true, false);
  PlaybackController& c = player.Controller;
  c.SpeedButtonClick(Glyph::Stop);
  EXPECT_TRUE(c.Stopped());
  c.SpeedButtonClick(Glyph::Step);
  EXPECT_EQ(player.Window.LastPresented(), 1);
  c.SpeedButtonClick(Glyph::Reversing);
  EXPECT_FALSE(c.Cycling());
  EXPECT_TRUE(player.Window.ReversingDown);
  c.SpeedButtonClick(Glyph::Reversing);
  EXPECT_TRUE(c.Cycling());
  EXPECT_FALSE(player.Window.ReversingDown);
  c.SpeedButtonClick(Glyph::SaveAnimation);  // hidden; does nothing
  c.SpeedButtonClick(Glyph::Play);
  EXPECT_FALSE(c.Stopped());
}

TEST(PlaybackControllerTest, StartsAtTheRecordedFrameDuration) {
  struct Case {
    const char* name;
    std::uint32_t duration;  // microseconds, as the stream records it
    std::string pauseText;   // what the pause box is given; empty: nothing
    std::int32_t interval;
  };
  const Case cases[] = {
      {"none recorded keeps the pause box's 100", 0, "", 100},
      {"25 frames a second", 40'000, "39", 40},
      {"30000/1001 frames a second", 33'367, "32", 33},
      {"a GIF's 2 s", 2'000'000, "1999", 2000},
      {"below a millisecond", 400, "0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamSettings settings{8, 2, 1, true, c.duration, "clip.mp4"};
    const auto stream = testing::EncodeStream(
        settings, {std::vector<std::uint16_t>(16, 1), std::vector<std::uint16_t>(16, 2)});
    RecordingWindow window;
    PlaybackController controller(window);
    MemoryByteSource source(stream);
    ASSERT_TRUE(controller.SelfRun(source, "/tmp/clip", /*givenFile=*/true));
    EXPECT_EQ(window.PauseText, c.pauseText);
    EXPECT_EQ(window.Interval, c.interval);
    EXPECT_EQ(controller.PlayInterval(), c.interval);
  }
}

TEST(PlaybackControllerTest, PauseText) {
  struct Case {
    const char* typed;
    std::optional<std::string> rewritten;
    std::int32_t interval;
  };
  const Case cases[] = {
      {"250", std::nullopt, 251},
      {"2a5", "25", 26},
      {"", std::nullopt, 1},
      {"007", std::nullopt, 8},
      {"99999999999", std::nullopt, 101},
      {"2147483647", std::nullopt, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RecordingWindow window;
    PlaybackController controller(window);
    auto rewritten = controller.FramePauseChange(c.typed);
    EXPECT_EQ(rewritten, c.rewritten);
    if (rewritten) {
      EXPECT_EQ(window.Interval, 100) << "the interval waits for the digits";
      EXPECT_FALSE(controller.FramePauseChange(*rewritten));
    }
    EXPECT_EQ(window.Interval, c.interval);
    EXPECT_EQ(controller.PlayInterval(), c.interval);
  }
}

TEST(PlaybackControllerTest, ResetSizeReturnsToFullSizeKeepingTheRatio) {
  Player player(2, true);
  PlaybackController& c = player.Controller;
  const WindowBounds full = player.Window.Outer;
  player.Window.Outer.Width += 40;
  player.Window.Outer.Height += 30;
  c.FormResize();
  // A view of other proportions shows the frame in its own, centred.
  EXPECT_EQ(c.TargetRect(), (Rect{0, 1, 100, 68}));
  c.ResetSizeButtonClick();
  EXPECT_EQ(player.Window.Outer.Width, full.Width);
  EXPECT_EQ(player.Window.Outer.Height, full.Height);
  EXPECT_EQ(c.TargetRect(), (Rect{0, 0, 60, 40}));
  // A drag of the right border keeps the picture's proportions, not the window's.
  const Rect before{full.Left, full.Top, full.Left + full.Width, full.Top + full.Height};
  Rect dragged = before;
  dragged.Right += 69;
  const Rect corrected = c.WMSizing(kSizingRight, dragged, before);
  EXPECT_EQ(corrected.Right, dragged.Right);
  player.Window.Outer =
      WindowBounds{corrected.Left, corrected.Top, corrected.Right - corrected.Left,
                   corrected.Bottom - corrected.Top};
  c.FormResize();
  const ClientSize view = player.Window.ViewSize();
  EXPECT_EQ(c.TargetRect(), (Rect{0, 0, view.Width - 1, view.Height - 1}));
  EXPECT_EQ(view.Width - 1, 60 + 69);
  EXPECT_EQ(view.Height - 1, 86);  // 129 x 2 / 3

  // Maximised, the window is restored first and sized from where it was before.
  player.Window.Restored = WindowBounds{30, 40, full.Width + 90, full.Height + 60};
  player.Window.Outer = WindowBounds{0, 0, 1280, 1024};
  player.Window.Maximised = true;
  c.ResetSizeButtonClick();
  EXPECT_FALSE(player.Window.Maximised);
  EXPECT_EQ(player.Window.Outer.Width, full.Width);
  EXPECT_EQ(player.Window.Outer.Height, full.Height);
}

// A frame narrower than the play bar: the window is as wide as the bar needs, the frame keeps
// its proportions at the centre of the view, black beside it.
TEST(PlaybackControllerTest, AFrameNarrowerThanThePlayBarIsCentred) {
  RecordingWindow window;
  window.PlayBarWidth = 200;
  PlaybackController c{window};
  const auto bytes = ProgramBytes(2, true);
  MemoryByteSource source(bytes);
  ASSERT_TRUE(c.SelfRun(source, "/tmp/program"));
  c.FormResize();
  EXPECT_EQ(window.ViewSize().Width, 200);
  EXPECT_EQ(c.TargetRect(), (Rect{69, 0, 129, 40}));
  EXPECT_EQ(c.Lock().MinimumWidth, window.Outer.Width);
}

// A paint of the view: black where the frame does not reach, the frame presented again while
// halted and drawn by the paint itself, black in its area when the window holds no picture.
TEST(PlaybackControllerTest, APaintFillsTheMarginsAndDrawsTheHeldPicture) {
  struct Recorder final : ViewPainter {
    std::vector<Rect> Black;
    int Drawn = 0;
    bool Holds = true;
    void FillBlack(const Rect& area) override { Black.push_back(area); }
    bool DrawShownPicture() override {
      ++Drawn;
      return Holds;
    }
  };
  Player player(3, true);
  PlaybackController& c = player.Controller;
  c.FormResize();
  const ClientSize view = player.Window.ViewSize();
  ASSERT_EQ(view.Width, 61);
  player.Window.Presented.clear();
  Recorder halted;
  c.PaintView(halted, view.Width, view.Height);
  EXPECT_EQ(player.Window.Presented.size(), 1U);
  EXPECT_TRUE(player.Window.PresentedWhilePainting);  // the window leaves the drawing to it
  EXPECT_EQ(halted.Drawn, 1);
  EXPECT_EQ(halted.Black, (std::vector<Rect>{Rect{60, 0, 61, 41}, Rect{0, 40, 60, 41}}));
  EXPECT_FALSE(c.PaintingView());

  c.ButtonsClick(SpeedButton::Play);
  player.Window.Presented.clear();
  Recorder playing;
  playing.Holds = false;
  c.PaintView(playing, view.Width, view.Height);
  EXPECT_TRUE(player.Window.Presented.empty());  // the next step draws
  EXPECT_EQ(playing.Black.back(), (Rect{0, 0, 60, 40}));
}

TEST(PlaybackControllerTest, ClosingResetsThePlayback) {
  Player player(4, true, false);
  PlaybackController& c = player.Controller;
  c.PlayTimerTimer();
  c.FormClose();
  EXPECT_TRUE(c.Stopped());
  EXPECT_FALSE(player.Window.TimerRunning);
  EXPECT_FALSE(c.Loaded());
  EXPECT_FALSE(c.AtFrame());
  EXPECT_EQ(c.ShownFrame(), -1);
  EXPECT_FALSE(c.Busy());
  EXPECT_FALSE(c.Exporting());
  EXPECT_EQ(player.Window.WaitCursors, 0);
  player.Window.Presented.clear();
  c.PlayTimerTimer();  // a late tick does nothing
  c.AnimationBoxPaint();
  EXPECT_TRUE(player.Window.Presented.empty());
}

TEST(PlaybackControllerTest, ExportDialogAndItsOutcomes) {
  Player player(3, true);
  PlaybackController& c = player.Controller;
  RecordingWindow& w = player.Window;

  // Cancelled: nothing is written and nothing changes.
  c.SaveBMPButtonClick();
  ASSERT_EQ(w.DialogRequests.size(), 1U);
  EXPECT_STREQ(w.DialogRequests[0].Title, "Save images...");
  EXPECT_EQ(w.DialogRequests[0].FilterIndex, 1);
  EXPECT_EQ(w.DialogRequests[0].InitialName, "");
  EXPECT_FALSE(c.Exporting());

  // A name without a name part is refused with its message.
  w.DialogAnswer = SaveDialogResult{"/tmp/folder/.jpg", 1};
  c.SaveBMPButtonClick();
  EXPECT_EQ(w.Messages, std::vector<PlayerMessage>{PlayerMessage::InvalidName});
  EXPECT_FALSE(c.Exporting());

  // A folder that cannot be written: the first file's failure is shown, naming the file and
  // the cause, and ends the series; playback goes on.
  w.Messages.clear();
  w.MessageDetails.clear();
  w.Positions.clear();
  w.DialogAnswer = SaveDialogResult{"/nonexistent-folder/shot.bmp", 2};
  c.SaveBMPButtonClick();
  EXPECT_EQ(w.Messages, std::vector<PlayerMessage>{PlayerMessage::BitmapFailure});
  ASSERT_EQ(w.MessageDetails.size(), 1U);
  EXPECT_EQ(w.MessageDetails[0],
            "/nonexistent-folder/shot-1.bmp: " +
                std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_EQ(w.Positions, (std::vector<int>{33}));
  EXPECT_EQ(w.Page, PlayerPage::Playing);
  EXPECT_EQ(w.WaitCursors, 0);
  EXPECT_FALSE(c.Exporting());
  c.ButtonsClick(SpeedButton::Step);
  EXPECT_EQ(c.FrameIndex(), 1);

  // The next dialog starts from the previous name, in its folder, with the extension the last
  // type change chose.
  c.SaveAnimationDialogTypeChange(2);
  w.DialogAnswer.reset();
  c.SaveBMPButtonClick();
  EXPECT_EQ(w.DialogRequests.back().InitialFolder, "/nonexistent-folder");
  EXPECT_EQ(w.DialogRequests.back().InitialName, "shot");
  EXPECT_EQ(w.DialogRequests.back().DefaultExtension, "exe");
  c.SaveAnimationDialogTypeChange(1);
  c.SaveBMPButtonClick();
  EXPECT_EQ(w.DialogRequests.back().DefaultExtension, "kaf");
  EXPECT_STREQ(TextOf(PlayerMessage::BitmapFailure).Text, "Cannot save the bitmap file.");
}

// --- The conformance script, which the browser test runs against the page as well -------------

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

Glyph GlyphNamed(const std::string& name) {
  for (const SpeedButtonEntry& entry : kSpeedButtonEntrys) {
    if (name == entry.Name) return entry.Picture;
  }
  ADD_FAILURE() << "no button is named " << name;
  return Glyph::SaveAnimation;  // does nothing
}

// Checks one "expect" line: `what` and its words.
void CheckExpected(const Player& player, const std::string& what, const std::string& words) {
  const RecordingWindow& window = player.Window;
  if (what == "label") {
    EXPECT_EQ(Trimmed(window.Label), words);
  } else if (what == "enabled") {
    std::istringstream names(words);
    const std::set<std::string> expected{std::istream_iterator<std::string>(names), {}};
    std::set<std::string> enabled;
    for (const auto& [button, on] : window.Enabled) {
      if (on) enabled.insert(EntryOf(GlyphOf(button)).Name);
    }
    EXPECT_EQ(enabled, expected);
  } else if (what == "timer") {
    EXPECT_EQ(window.TimerRunning ? "on" : "off", words);
  } else if (what == "interval") {
    EXPECT_EQ(std::to_string(window.Interval), words);
  } else if (what == "reversing") {
    EXPECT_EQ(window.ReversingDown ? "down" : "up", words);
  } else {
    ADD_FAILURE() << "nothing to expect is called " << what;
  }
}

TEST(PlaybackControllerTest, TheConformanceScript) {
  std::ifstream script(TARVOMI_CONFORMANCE_SCRIPT);
  ASSERT_TRUE(script) << "cannot read " << TARVOMI_CONFORMANCE_SCRIPT;
  std::unique_ptr<Player> player;
  std::string line;
  int checks = 0;
  for (int number = 1; std::getline(script, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(::testing::Message() << "line " << number << ": " << line);
    std::istringstream words(line);
    std::string action;
    words >> action;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (action == "start") {
      int frames = 0;
      std::string order;
      std::istringstream(rest) >> frames >> order;
      player = std::make_unique<Player>(frames, order == "cycle", /*halt=*/false);
      continue;
    }
    ASSERT_TRUE(player) << "no animation started";
    if (action == "tick") {
      ASSERT_TRUE(player->Window.TimerRunning) << "a tick of a timer that does not run";
      player->Controller.PlayTimerTimer();
    } else if (action == "click") {
      player->Controller.SpeedButtonClick(GlyphNamed(rest));
    } else if (action == "pause") {
      // The box takes the digits it is given back, which come to the handler once more.
      std::string text = rest;
      while (const std::optional<std::string> digits = player->Controller.FramePauseChange(text)) {
        text = *digits;
      }
    } else if (action == "key" && rest == "Escape") {
      player->Controller.FormKeyDown(PlayerKey::Escape);
    } else if (action == "expect") {
      std::istringstream expected(rest);
      std::string what;
      expected >> what;
      std::string value;
      std::getline(expected >> std::ws, value);
      CheckExpected(*player, what, value);
      ++checks;
    } else {
      FAIL() << "no such action";
    }
  }
  EXPECT_GT(checks, 0) << "the script expects nothing";
}

}  // namespace
}  // namespace tarvomi
