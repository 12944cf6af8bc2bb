#include "player/PaintBox.h"

#include <QPainter>
#include <algorithm>

#include "player/TBaseAnimateForm.h"

namespace tarvomi::qt {

PaintBox::PaintBox(TBaseAnimateForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  // The box paints every pixel itself (the frame, and black around it), so Qt need not clear it
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void PaintBox::ShowFrame() {
  if (painter_ != nullptr) {
    form_.DrawShownFrame(*painter_);
    drawn_ = true;
    return;
  }
  // Outside a paint event the view repaints the target area at once, through its own paint
  // event. A hidden window shows nothing; its next paint event draws the frame.
  const Rect& target = form_.Controller.TargetRect();
  repaint(target.Left, target.Top, target.Right - target.Left, target.Bottom - target.Top);
}

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The target rectangle always starts at the box's top-left corner; the columns right of it
  // and the rows below it (at 100 %, the last column and row) show black.
  const int right = std::clamp(form_.Controller.TargetRect().Right, 0, width());
  const int bottom = std::clamp(form_.Controller.TargetRect().Bottom, 0, height());
  if (right < width()) {
    painter.fillRect(right, 0, width() - right, height(), Qt::black);
  }
  if (bottom < height()) {
    painter.fillRect(0, bottom, right, height() - bottom, Qt::black);
  }
  painter_ = &painter;
  drawn_ = false;
  form_.Controller.AnimationBoxPaint();
  painter_ = nullptr;
  if (!drawn_) {
    // A window system keeps what a window showed; a Qt widget must draw it again whenever it
    // is exposed. While playing, the window's paint handler leaves the frame to the next step,
    // so the box shows again the frame it showed last.
    if (!form_.DrawShownFrame(painter)) {
      painter.fillRect(0, 0, right, bottom, Qt::black);
    }
  }
}

void BevelLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(1, 0, 1, height() - 1);
}

}  // namespace tarvomi::qt
