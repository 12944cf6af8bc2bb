/*
 * Begin opens a paint on the window's backing store and places the painter at the widget's origin;
 * End closes it and flushes the same region to the screen. End may run only after Begin returned
 * true.
 */
#include "player/linux/DirectPaint.h"

#include <QBackingStore>
#include <QWindow>

namespace tarvomi::qt {

bool DirectSurface::Begin(const QRect& area) {
  QWidget* window = widget_.window();
  QBackingStore* store = window->backingStore();
  QWindow* handle = window->windowHandle();
  if (store == nullptr || handle == nullptr || !handle->isExposed() || !widget_.isVisible()) {
    return false;
  }
  const QRect visible = area & widget_.rect();
  if (visible.isEmpty()) {
    return false;
  }
  const QPoint origin = widget_.mapTo(window, QPoint(0, 0));
  const QRect windowArea = visible.translated(origin);
  // Building a region allocates, so an unchanged area keeps the old one.
  if (lastRegion_.boundingRect() != windowArea) {
    lastRegion_ = QRegion(windowArea);
  }
  store->beginPaint(lastRegion_);
  painter_.emplace(store->paintDevice());
  painter_->translate(origin);
  if (visible != area) {
    // Only a drawing that reaches past the widget needs a clip; a clip costs a little on every
    // paint.
    painter_->setClipRect(visible);
  }
  return true;
}

void DirectSurface::End() {
  // The painter must finish before endPaint, while its paint device is still valid.
  painter_.reset();
  QWidget* window = widget_.window();
  QBackingStore* store = window->backingStore();
  store->endPaint();
  store->flush(lastRegion_, window->windowHandle());
}

}  // namespace tarvomi::qt
