#include "player/linux/DesktopSizing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <limits>

#include "playback/PlayBar.h"
#include "player/linux/X11Desktop.h"

namespace tarvomi::qt {
namespace {

// How often a running drag looks whether the mouse button is still held.
constexpr int kDragWatchMilliseconds = 20;

// The states in which the window manager decides the window's size.
constexpr Qt::WindowStates kEnlarged = Qt::WindowMaximized | Qt::WindowFullScreen;

Rect ToRect(const QRect& r) {
  return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

DesktopSizing::DesktopSizing(QWidget& window, PlaybackController& controller)
    : window_(window), controller_(controller) {
  dragWatch_.setInterval(kDragWatchMilliseconds);
  connect(&dragWatch_, &QTimer::timeout, this, &DesktopSizing::WatchDragEnd);
  settleWatch_.setSingleShot(true);
  settleWatch_.setInterval(CompositorSizing::kSettleMilliseconds);
  connect(&settleWatch_, &QTimer::timeout, this, &DesktopSizing::SettleWaylandDrag);
  if (OnX11() && WatchPointerButtons()) {
    watchingButtons_ = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
}

DesktopSizing::~DesktopSizing() {
  if (watchingButtons_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Whether a mouse button is held: as the buttons' events said up to the event being handled,
// where they come, so that a drag let go of before its last resize was handled is seen as such.
bool DesktopSizing::ButtonHeld() const {
  return watchingButtons_ ? heldButtons_ != 0 : PointerButtonHeld();
}

bool DesktopSizing::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  const std::optional<PointerButtonChange> change = PointerButtonChangeOf(eventType, message);
  if (!change) return false;
  const bool wasHeld = heldButtons_ != 0;
  heldButtons_ = change->Pressed ? heldButtons_ | change->Button : heldButtons_ & ~change->Button;
  // Taken hold of again: a drag that still runs ended with the release before, and is
  // corrected now, before the window manager reports the next one.
  if (!wasHeld && heldButtons_ != 0) {
    if (const std::optional<Rect> start = placement_.ButtonPressed()) {
      dragWatch_.stop();
      CorrectDrag(*start, OuterRect());
    }
  }
  return false;  // Qt sees the event as well
}

void DesktopSizing::NativeEvent(const QByteArray& eventType, void* message) {
  if (IsFrameExtentsChange(eventType, message)) {
    frameMargins_.reset();  // read again when next needed
    QMetaObject::invokeMethod(this, &DesktopSizing::AdoptLateFrame, Qt::QueuedConnection);
  }
}

void DesktopSizing::Reported(bool spontaneous) {
  placement_.Reported(ToRect(window_.geometry()), spontaneous);
}

void DesktopSizing::Resized(bool spontaneous) {
  AdoptLateFrame();
  TrackUserDrag(spontaneous);
  KeepRatioOnWayland(spontaneous);
}

void DesktopSizing::Moved(bool spontaneous) {
  AdoptLateFrame();
  TrackUserDrag(spontaneous);
}

// Maximising and restoring are no drags.
void DesktopSizing::StateChanged() {
  dragWatch_.stop();
  placement_.StateChanged(OuterRect(), (window_.windowState() & kEnlarged) != 0);
}

// The window manager's frame around the client area, read once it is stated (see X11Desktop).
// A platform without a window manager (offscreen) has no frame. The frame of a window that is
// not maximised is kept for its return from a maximised state (see Restore); the window
// manager states the maximised frame before Qt reports the state, so its own state is asked.
std::optional<FrameExtents> DesktopSizing::Frame() const {
  if (!OnX11()) return FrameExtents{};
  if (!frameMargins_) {
    frameMargins_ = ReadFrameExtents(window_.winId());
    if (frameMargins_ && !Enlarged()) normalFrame_ = frameMargins_;
  }
  return frameMargins_;
}

// Maximised or full screen, as Qt reports it or, on X11, as the window manager states it
// already.
bool DesktopSizing::Enlarged() const {
  return (window_.windowState() & kEnlarged) != 0 ||
         (OnX11() && WindowManagerEnlarged(window_.winId()));
}

// The outer rectangle: the client area and the frame around it.
Rect DesktopSizing::OuterRect() const {
  const FrameExtents frame = Frame().value_or(FrameExtents{});
  return ToRect(
      window_.geometry().marginsAdded(QMargins(frame.Left, frame.Top, frame.Right, frame.Bottom)));
}

// The outer size added to the client size; none while the frame is not known.
QSize DesktopSizing::FrameExtra() const {
  const FrameExtents frame = Frame().value_or(FrameExtents{});
  return QSize(frame.Left + frame.Right, frame.Top + frame.Bottom);
}

// The frame around the client area, for the proportions of the user's sizing. The window
// manager reports its frame asynchronously, so it may become known only after the playback
// start, and is taken again before each drag is corrected.
void DesktopSizing::TakeWindowFrame() {
  const QSize extra = FrameExtra();
  controller_.TakeWindowFrame(extra.width(), extra.height());
}

// Lets the window manager map and frame the strip, so that it shows while loading and its
// frame is known to the sizing that follows. Input waits; only window system events run. A
// window manager that is late is not waited for longer: its frame is taken when it comes.
void DesktopSizing::WaitUntilFramed() {
  constexpr int kFramingMilliseconds = 1000;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QElapsedTimer waited;
  waited.start();
  while (!Frame() && !waited.hasExpired(kFramingMilliseconds)) {
    QThread::msleep(5);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// The window's outer width becomes 724 pixels and it is centred on its screen. The outer
// minimum of 50 x 50 and the centre need the frame: while it is unknown the client has no
// minimum (the loading strip keeps its height), and both are set again when it arrives.
void DesktopSizing::FitOuterSize() {
  ApplyFrameMinimum();
  SetOuterBounds(LoadingStripBounds(WorkArea(), window_.height() + FrameExtra().height()));
}

void DesktopSizing::ApplyFrameMinimum() {
  if (!Frame()) {
    window_.setMinimumSize(0, 0);
    return;
  }
  const QSize extra = FrameExtra();
  window_.setMinimumSize(std::max(1, kMinimumOuterSide - extra.width()),
                         std::max(1, kMinimumOuterSide - extra.height()));
}

// Called on every move and resize and when the window manager states another frame: when the
// frame differs from the one the last placement assumed (none, or one the window manager
// changed afterwards), the minimum is set again and the window placed again around the centre
// it was given, its client size unchanged. A window the user has moved or sized stays where it
// is, and so does one the window manager has maximised, whose state Qt reports only after the
// frame and the size that come with it.
void DesktopSizing::AdoptLateFrame() {
  const WindowPlacement::FrameAdoption adoption = placement_.AdoptFrame(Frame(), Enlarged());
  if (adoption.NewFrame) ApplyFrameMinimum();
  if (adoption.PlaceAt) SetOuterBounds(*adoption.PlaceAt);
}

// While the last placement stands, the size and position it asked for (see WindowPlacement).
ClientSize DesktopSizing::ClientArea() const {
  return placement_.ClientArea(Frame(), ClientSize{window_.width(), window_.height()});
}

// The screen's area less its panels and docks, as the window manager states it.
Rect DesktopSizing::WorkArea() const {
  const QScreen* screen = window_.screen();
  if (screen == nullptr)
    return Rect{0, 0, std::numeric_limits<std::int32_t>::max() / 2,
                std::numeric_limits<std::int32_t>::max() / 2};
  const QRect available = screen->availableGeometry();
  return Rect{available.left(), available.top(), available.left() + available.width(),
              available.top() + available.height()};
}

WindowBounds DesktopSizing::OuterBounds() const {
  return placement_.OuterBounds(Frame(), OuterRect());
}

// The window takes no size below its minimum: a smaller request is raised to it here, so that the
// placement (and the proportions taken from it) are those of the window as it really is.
void DesktopSizing::SetOuterBounds(const WindowBounds& requested) {
  compositorSizing_.Reset();  // the program's own size: no border drag goes on
  if (boundsAfterRestore_) {
    boundsAfterRestore_ = requested;  // see RestoreWindow
    return;
  }
  const QSize extra = FrameExtra();
  WindowBounds bounds = requested;
  bounds.Width = std::max(bounds.Width, window_.minimumWidth() + extra.width());
  bounds.Height = std::max(bounds.Height, window_.minimumHeight() + extra.height());
  const Rect client = placement_.Place(bounds, Frame());
  window_.setGeometry(client.Left, client.Top, client.Right - client.Left,
                      client.Bottom - client.Top);
}

// Window managers differ in what a size asked of a maximised window does; the state is left
// first, so that the window is never left marked maximised at another size.
void DesktopSizing::Restore() {
  placement_.UserActs();  // 100 %: a click on the play bar
  const bool reported = (window_.windowState() & kEnlarged) != 0;
  if (!Enlarged()) {
    boundsAfterRestore_.reset();  // a compositor that never answered: this size is taken at once
    return;
  }
  // The frame the window manager states now, the maximised one, taken before the state is
  // left, as when its report comes before the click: the place the program gave the window
  // before it was maximised then stands (see WindowPlacement), and 100 % keeps its centre rather
  // than the maximised window's.
  frameMargins_.reset();
  AdoptLateFrame();
  if (reported) {
    window_.setWindowState(window_.windowState() & ~kEnlarged);
  } else {
    AskWindowManagerToRestore(window_.winId());  // enlarged, the state not yet reported to Qt
  }
  // A Wayland window keeps its maximised size until the compositor says otherwise (a buffer of
  // another size before that is a protocol error): the size asked for next waits for it.
  if (OnWayland()) boundsAfterRestore_.emplace();
  // The size asked for next assumes the frame of the window before it was maximised, which the
  // window manager gives it back, rather than the maximised one it still states: a second
  // request once the frame is stated again races with the first in some window managers.
  if (normalFrame_) {
    frameMargins_ = normalFrame_;
    ApplyFrameMinimum();
  }
}

bool DesktopSizing::OnWayland() const {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// On Wayland the compositor proposes each size of a resize and the window may take less (see
// CompositorSizing). Once the compositor has sized the window after its return from a maximised
// state, the size asked for meanwhile is taken.
void DesktopSizing::KeepRatioOnWayland(bool spontaneous) {
  if (!OnWayland()) return;
  const ClientSize current{window_.width(), window_.height()};
  const ClientSize before = takenSize_;
  takenSize_ = current;
  if (!spontaneous) return;
  if (boundsAfterRestore_ && !(window_.windowHandle()->windowStates() & kEnlarged)) {
    const WindowBounds bounds = *boundsAfterRestore_;
    boundsAfterRestore_.reset();
    if (bounds.Width > 0) SetOuterBounds(bounds);
    return;
  }
  if (!controller_.PlaybackStarted() || (window_.windowState() & kEnlarged)) return;
  TakeWindowFrame();
  const ClientSize taken = compositorSizing_.Proposed(before, current, controller_.Lock());
  if (compositorSizing_.Dragging()) settleWatch_.start();
  if (taken.Width != current.Width || taken.Height != current.Height) {
    window_.resize(taken.Width, taken.Height);
  }
}

// A border drag's proposals have stopped: the window takes the locked size of the dragged side.
void DesktopSizing::SettleWaylandDrag() {
  if (window_.windowState() & kEnlarged) {
    compositorSizing_.Reset();
    return;
  }
  if (const std::optional<ClientSize> settled = compositorSizing_.Settle(controller_.Lock())) {
    window_.resize(settled->Width, settled->Height);
  }
}

// A border or corner on the left or top moves the window and sizes it, often in two separate
// events; the window manager resizes the window while the drag runs, and correcting in the
// middle would fight it. So the drag is corrected once it has ended (see WindowPlacement).
void DesktopSizing::TrackUserDrag(bool spontaneous) {
  const bool maximised = (window_.windowState() & kEnlarged) != 0;
  if (placement_.TrackChange(OuterRect(), spontaneous, controller_.PlaybackStarted(), maximised,
                             [this] { return ButtonHeld(); })) {
    dragWatch_.start();
  }
}

void DesktopSizing::WatchDragEnd() {
  const Rect dragged = OuterRect();
  const std::optional<Rect> start = placement_.PollDrag(dragged, ButtonHeld());
  if (!start) return;
  dragWatch_.stop();
  CorrectDrag(*start, dragged);
}

// A drag from `start` that ended at `dragged`, corrected once to the playback's proportions.
void DesktopSizing::CorrectDrag(const Rect& start, const Rect& dragged) {
  TakeWindowFrame();
  const Rect corrected = controller_.WMSizing(SizingEdgeOf(start, dragged), dragged, start);
  placement_.Settled(corrected);
  if (corrected != dragged) {
    SetOuterBounds(WindowBounds{corrected.Left, corrected.Top, corrected.Right - corrected.Left,
                                corrected.Bottom - corrected.Top});
  }
}

}  // namespace tarvomi::qt
