#pragma once

// Where the player window stands on a Linux desktop, and its sizes: on X11, a window manager
// that places and frames it on its own time (see WindowPlacement) and the user's drags of its
// borders, corrected to the playback's proportions once they end; on Wayland, a compositor that
// proposes the sizes of a resize. The window forwards its events; the controller's sizing asks
// for and reads the bounds through here.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "playback/CompositorSizing.h"
#include "playback/PlaybackController.h"
#include "playback/WindowPlacement.h"

namespace tarvomi::qt {

class DesktopSizing final : public QObject, private QAbstractNativeEventFilter {
 public:
  DesktopSizing(QWidget& window, PlaybackController& controller);
  ~DesktopSizing() override;
  DesktopSizing(const DesktopSizing&) = delete;
  DesktopSizing& operator=(const DesktopSizing&) = delete;

  bool OnWayland() const;

  // The bounds the controller reads and sets, and the user's request for a size (PlayerWindow's
  // RestoreWindow).
  ClientSize ClientArea() const;
  WindowBounds OuterBounds() const;
  Rect WorkArea() const;
  void SetOuterBounds(const WindowBounds& requested);
  void Restore();

  // Start-up: waits (briefly) for the window manager's frame around the shown strip, then gives
  // the strip the form's outer width, centred on its screen.
  void WaitUntilFramed();
  void FitOuterSize();

  // The window's events: a move or resize reported (before the window lays itself out), and
  // after it; a change of the maximised state; the window system's own events.
  void Reported(bool spontaneous);
  void Resized(bool spontaneous);
  void Moved(bool spontaneous);
  void StateChanged();
  void NativeEvent(const QByteArray& eventType, void* message);

 private:
  std::optional<FrameExtents> Frame() const;
  bool Enlarged() const;
  Rect OuterRect() const;
  QSize FrameExtra() const;
  void TakeWindowFrame();
  void ApplyFrameMinimum();
  void AdoptLateFrame();
  void TrackUserDrag(bool spontaneous);
  void WatchDragEnd();
  void CorrectDrag(const Rect& start, const Rect& dragged);
  bool ButtonHeld() const;
  // The mouse buttons' raw events, which arrive among the window's in the server's order.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  void KeepRatioOnWayland(bool spontaneous);
  void SettleWaylandDrag();

  QWidget& window_;
  PlaybackController& controller_;
  WindowPlacement placement_;
  QTimer dragWatch_;              // polls whether a running drag has ended
  bool watchingButtons_ = false;  // the buttons' raw events come: heldButtons_ tells, not a query
  unsigned heldButtons_ = 0;      // the buttons down, one bit each, as their events came
  mutable std::optional<FrameExtents> frameMargins_;  // the window manager's frame, once stated
  mutable std::optional<FrameExtents> normalFrame_;   // the last one read while not maximised
  // Wayland: the bounds asked for while the compositor had yet to confirm the window's return
  // from a maximised state; taken once it has.
  std::optional<WindowBounds> boundsAfterRestore_;
  // Wayland: the sizes the compositor proposes, the size the window last took, and the wait
  // for a border drag's proposals to stop.
  CompositorSizing compositorSizing_;
  ClientSize takenSize_;
  QTimer settleWatch_;
};

}  // namespace tarvomi::qt
