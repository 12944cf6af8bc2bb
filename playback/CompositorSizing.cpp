#include "playback/CompositorSizing.h"

namespace tarvomi {
namespace {

Rect AtOrigin(ClientSize size) {
  return Rect{0, 0, size.Width, size.Height};
}

ClientSize SizeOf(const Rect& rect) {
  return ClientSize{rect.Right - rect.Left, rect.Bottom - rect.Top};
}

}  // namespace

ClientSize CompositorSizing::Proposed(ClientSize before, ClientSize proposed,
                                      const SizingLock& lock) {
  if (!lock.Locked()) return proposed;
  const ClientSize taken = Take(before, proposed, lock);
  proposed_ = proposed;
  taken_ = taken;
  return taken;
}

ClientSize CompositorSizing::Take(ClientSize before, ClientSize proposed, const SizingLock& lock) {
  // The compositor's last proposal again (as a drag ends, or with a change of the window's
  // state): what the window took of it stands.
  if (proposed.Width == proposed_.Width && proposed.Height == proposed_.Height &&
      before.Width == taken_.Width && before.Height == taken_.Height) {
    return before;
  }
  const bool wider = proposed.Width != before.Width;
  const bool taller = proposed.Height != before.Height;
  const bool keepsStart = edge_ == kSizingRight    ? proposed.Height == start_.Height
                          : edge_ == kSizingBottom ? proposed.Width == start_.Width
                                                   : false;
  if (keepsStart && (wider || taller || waiting_)) {
    waiting_ = true;
    last_ = proposed;
    return proposed;
  }
  // The window has no place of its own here: a left or top border counts as the right or
  // bottom one (the compositor keeps the opposite border where it was).
  if (wider != taller) {
    edge_ = wider ? kSizingRight : kSizingBottom;
    waiting_ = true;
    start_ = before;
    last_ = proposed;
    return proposed;
  }
  if (!wider) return before;  // the same size again
  Reset();
  return SizeOf(LargestLockedSize(proposed.Width, proposed.Height, lock));
}

std::optional<ClientSize> CompositorSizing::Settle(const SizingLock& lock) {
  if (!waiting_) return std::nullopt;
  waiting_ = false;
  taken_ = SizeOf(CorrectSizingRect(edge_, AtOrigin(last_), AtOrigin(start_), lock));
  return taken_;
}

}  // namespace tarvomi
