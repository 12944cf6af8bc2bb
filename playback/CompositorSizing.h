#pragma once

#include <cstdint>
#include <optional>

#include "playback/PlayerWindow.h"
#include "playback/ViewGeometry.h"

namespace tarvomi {

// How a window keeps its picture's proportions where the compositor sizes it (Wayland's
// xdg-shell): while the user drags a border or a corner, the compositor proposes each size, and
// the window may take that size or less, never more. A corner drag takes the largest size in the
// proportions within each proposal. A border drag cannot: the compositor keeps the other side at
// its size from the drag's start (weston does), so the locked size would never grow; the window
// takes each proposal as it is, the picture letterboxed in it, and once the proposals have
// stopped (the drag has ended; the compositor tells the window so only in a state Qt does not
// report) it takes the locked size of the side that was dragged. Should the user only have held
// still, the next proposal still keeps the other side at the drag's start, and the drag goes on;
// the compositor stating its last proposal once more (weston does, after the drag) is no drag.
class CompositorSizing {
 public:
  // How long the proposals must have stopped before a border drag counts as ended.
  static constexpr int kSettleMilliseconds = 300;

  // The compositor proposed `proposed` to a window of size `before` (client sizes): the size to
  // take now. Afterwards Dragging() tells whether a border drag waits to settle.
  ClientSize Proposed(ClientSize before, ClientSize proposed, const SizingLock& lock);
  bool Dragging() const { return waiting_; }

  // The proposals stopped kSettleMilliseconds ago: the size the border drag settles at, once.
  std::optional<ClientSize> Settle(const SizingLock& lock);

  // The program sized the window itself (100 %, a state left): no drag runs.
  void Reset() {
    edge_ = 0;
    waiting_ = false;
  }

 private:
  ClientSize Take(ClientSize before, ClientSize proposed, const SizingLock& lock);

  int edge_ = 0;          // the border of the last border drag (kSizingRight or kSizingBottom)
  bool waiting_ = false;  // its proposals have not yet settled
  ClientSize start_;      // the size it started from
  ClientSize last_;       // the last size proposed in it
  ClientSize proposed_;   // the last size proposed, and the size the window took of it
  ClientSize taken_;
};

}  // namespace tarvomi
