#include "player/FrameCounterLabel.h"

#include <QPainter>

#include "player/DirectPaint.h"

namespace tarvomi {

void FrameCounterLabel::setText(const QString& text) {
  text_ = text;
  update();
}

void FrameCounterLabel::ShowNow() {
  if (!PaintStraightToWindow(*this, rect(), [this](QPainter& painter) { Draw(painter); })) {
    update();
  }
}

void FrameCounterLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter);
}

void FrameCounterLabel::Draw(QPainter& painter) const {
  painter.fillRect(rect(), palette().window());
  painter.setPen(palette().windowText().color());
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace tarvomi
