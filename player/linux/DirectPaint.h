#pragma once

#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <optional>

namespace tarvomi::qt {

// Paints a widget straight onto its window's surface and shows it at once, as a window
// system's drawing context would: one paint into the window's backing store and a flush of the
// painted area, without a paint event of the widget tree. A widget keeps one: it remembers the
// region of the area it painted last, so that painting the same area again, as every playback
// step does, needs no memory of its own.
class DirectSurface {
 public:
  explicit DirectSurface(QWidget& widget) : widget_(widget) {}
  DirectSurface(const DirectSurface&) = delete;
  DirectSurface& operator=(const DirectSurface&) = delete;

  // Paints `area` (widget coordinates): `paint` gets a painter in widget coordinates and stays
  // inside the area; what lies outside the widget is clipped off. False when the window shows
  // nothing now (hidden, not exposed), and nothing was painted.
  template <typename Paint>
  bool PaintNow(const QRect& area, Paint&& paint) {
    if (!Begin(area)) {
      return false;
    }
    struct EndPaint {
      DirectSurface& surface;
      ~EndPaint() { surface.End(); }
    } end{*this};
    paint(*painter_);
    return true;
  }

 private:
  bool Begin(const QRect& area);
  void End();

  QWidget& widget_;
  QRegion lastRegion_;               // the area painted last, in window coordinates
  std::optional<QPainter> painter_;  // active between Begin and End
};

}  // namespace tarvomi::qt
