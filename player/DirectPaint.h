#pragma once

#include <QRect>
#include <QWidget>

class QPainter;

namespace tarvomi {

// Paints `area` of `widget` (widget coordinates) straight onto its window's surface and shows
// it at once, as a window system's drawing context would: one paint into the window's backing
// store and a flush of that area, without a paint event of the widget tree. `paint` draws in
// widget coordinates, clipped to the area. False when the window shows nothing now (hidden,
// not exposed), and nothing was painted.
template <typename Paint>
bool PaintStraightToWindow(QWidget& widget, const QRect& area, Paint&& paint);

// The non-template part: begins the paint; returns the painter's device offset, or false.
class DirectPainter {
 public:
  DirectPainter(QWidget& widget, const QRect& area);
  ~DirectPainter();
  DirectPainter(const DirectPainter&) = delete;
  DirectPainter& operator=(const DirectPainter&) = delete;

  bool Active() const { return painter_ != nullptr; }
  QPainter& Painter() { return *painter_; }

 private:
  QWidget& widget_;
  QRect windowArea_;
  QPainter* painter_ = nullptr;
};

template <typename Paint>
bool PaintStraightToWindow(QWidget& widget, const QRect& area, Paint&& paint) {
  DirectPainter painter(widget, area);
  if (!painter.Active()) {
    return false;
  }
  paint(painter.Painter());
  return true;
}

}  // namespace tarvomi
