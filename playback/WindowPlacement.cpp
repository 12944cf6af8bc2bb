#include "playback/WindowPlacement.h"

#include <algorithm>

namespace tarvomi {
namespace {

std::int32_t ExtraWidth(std::optional<FrameExtents> frame) {
  return frame ? frame->Left + frame->Right : 0;
}

std::int32_t ExtraHeight(std::optional<FrameExtents> frame) {
  return frame ? frame->Top + frame->Bottom : 0;
}

}  // namespace

Rect WindowPlacement::Place(const WindowBounds& outer, std::optional<FrameExtents> frame) {
  centreX_ = outer.Left + outer.Width / 2;
  centreY_ = outer.Top + outer.Height / 2;
  placed_ = true;
  userPlaced_ = false;  // the program's place now, until the user acts on the window again
  placedWith_ = frame;
  const std::int32_t left = outer.Left + (frame ? frame->Left : 0);
  const std::int32_t top = outer.Top + (frame ? frame->Top : 0);
  requestedClient_ = Rect{left, top, left + outer.Width - ExtraWidth(frame),
                          top + outer.Height - ExtraHeight(frame)};
  pending_ = true;
  return requestedClient_;
}

void WindowPlacement::Reported(const Rect& client, bool spontaneous) {
  if (spontaneous && pending_ && client == requestedClient_) pending_ = false;
}

void WindowPlacement::UserActs() {
  pending_ = false;
}

bool WindowPlacement::Stands(std::optional<FrameExtents> frame) const {
  return placed_ && (pending_ || placedWith_ != frame);
}

ClientSize WindowPlacement::ClientArea(std::optional<FrameExtents> frame, ClientSize client) const {
  if (!Stands(frame)) return client;
  return ClientSize{requestedClient_.Right - requestedClient_.Left,
                    requestedClient_.Bottom - requestedClient_.Top};
}

WindowBounds WindowPlacement::OuterBounds(std::optional<FrameExtents> frame,
                                          const Rect& outer) const {
  if (!Stands(frame)) {
    return WindowBounds{outer.Left, outer.Top, outer.Right - outer.Left, outer.Bottom - outer.Top};
  }
  return RequestedOuter(frame);
}

WindowBounds WindowPlacement::RequestedOuter(std::optional<FrameExtents> frame) const {
  const std::int32_t width = requestedClient_.Right - requestedClient_.Left + ExtraWidth(frame);
  const std::int32_t height = requestedClient_.Bottom - requestedClient_.Top + ExtraHeight(frame);
  return WindowBounds{centreX_ - width / 2, centreY_ - height / 2, width, height};
}

WindowPlacement::FrameAdoption WindowPlacement::AdoptFrame(std::optional<FrameExtents> frame,
                                                           bool enlarged) {
  if (!placed_ || !frame || frame == placedWith_) return {};
  if (userPlaced_ || enlarged) {
    placedWith_ = frame;
    return FrameAdoption{true, std::nullopt};
  }
  WindowBounds outer = RequestedOuter(frame);
  outer.Left = std::max(0, outer.Left);  // never pushed off the screen's top or left edge
  outer.Top = std::max(0, outer.Top);
  return FrameAdoption{true, outer};
}

bool WindowPlacement::TrackChange(const Rect& outer, bool spontaneous, bool playing, bool maximised,
                                  const std::function<bool()>& buttonHeld) {
  if (dragging_) return false;
  if (!spontaneous || !playing || maximised || !buttonHeld()) {
    settledOuter_ = outer;  // the program's own sizes, or the window manager's
    return false;
  }
  dragging_ = true;
  userPlaced_ = true;
  pending_ = false;
  dragStart_ = settledOuter_;
  dragSettling_ = false;
  return true;
}

std::optional<Rect> WindowPlacement::PollDrag(const Rect& outer, bool buttonHeld) {
  if (!dragging_) return std::nullopt;
  if (buttonHeld) {
    dragSettling_ = false;
    return std::nullopt;
  }
  if (!dragSettling_ || outer != dragLast_) {
    dragSettling_ = true;
    dragLast_ = outer;
    return std::nullopt;
  }
  dragging_ = false;
  return dragStart_;
}

std::optional<Rect> WindowPlacement::ButtonPressed() {
  if (!dragging_) return std::nullopt;
  dragging_ = false;
  return dragStart_;
}

void WindowPlacement::StateChanged(const Rect& outer, bool maximised) {
  dragging_ = false;
  settledOuter_ = outer;
  // Restored: where the window goes is the window manager's, unless the program has placed it
  // since it was maximised (100 %), whatever order the window manager's reports come in.
  if (!maximised) return;
  pending_ = false;  // the window manager decides the size now
  // A maximised window loses its borders: the frame that changes with them is no reason to
  // place the window again (that would undo the maximising).
  userPlaced_ = true;
}

}  // namespace tarvomi
