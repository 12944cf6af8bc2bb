#include "player/PaintBox.h"

#include <QPainter>
#include <algorithm>

#include "player/TBaseAnimateForm.h"

namespace tarvomi {

PaintBox::PaintBox(TBaseAnimateForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  // The box paints every pixel itself (the frame, and black around it), so Qt need not clear it
  // first; while playing, an exposed box keeps what it showed until the next step.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void PaintBox::ShowWorkBitmap() {
  if (painter_ != nullptr) {
    form_.DrawWorkBitmap(*painter_);
    return;
  }
  presenting_ = true;
  repaint();
  presenting_ = false;
}

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The target rectangle always starts at the box's top-left corner; the columns right of it
  // and the rows below it (at 100 %, the last column and row) show black.
  const int right = std::clamp(form_.TargetRect.Right, 0, width());
  const int bottom = std::clamp(form_.TargetRect.Bottom, 0, height());
  if (right < width()) {
    painter.fillRect(right, 0, width() - right, height(), Qt::black);
  }
  if (bottom < height()) {
    painter.fillRect(0, bottom, right, height() - bottom, Qt::black);
  }
  painter_ = &painter;
  if (presenting_) {
    form_.DrawWorkBitmap(painter);
  } else {
    form_.AnimationBoxPaint();
  }
  painter_ = nullptr;
}

void BevelLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(1, 0, 1, height() - 1);
}

}  // namespace tarvomi
