/*
 * The constructor begins a paint on the window's backing store and the destructor ends and flushes
 * it, so what is drawn in between shows when the object goes out of scope.
 */
#include "player/DirectPaint.h"

#include <QBackingStore>
#include <QPainter>
#include <QWindow>

namespace tarvomi {

DirectPainter::DirectPainter(QWidget& widget, const QRect& area) : widget_(widget) {
  QWidget* window = widget.window();
  QBackingStore* store = window->backingStore();
  QWindow* handle = window->windowHandle();
  if (store == nullptr || handle == nullptr || !handle->isExposed() || !widget.isVisible()) {
    return;
  }
  const QRect visible = area & widget.rect();
  if (visible.isEmpty()) {
    return;
  }
  windowArea_ = QRect(widget.mapTo(window, visible.topLeft()), visible.size());
  store->beginPaint(QRegion(windowArea_));
  painter_ = new QPainter(store->paintDevice());
  // Set before the translation: windowArea_ is already in window coordinates and would otherwise
  // be shifted twice.
  painter_->setClipRect(windowArea_);
  painter_->translate(widget.mapTo(window, QPoint(0, 0)));
}

DirectPainter::~DirectPainter() {
  if (painter_ == nullptr) {
    return;
  }
  // The painter has to finish before the backing store's paint is ended.
  delete painter_;
  QWidget* window = widget_.window();
  QBackingStore* store = window->backingStore();
  store->endPaint();
  store->flush(QRegion(windowArea_), window->windowHandle());
}

}  // namespace tarvomi
