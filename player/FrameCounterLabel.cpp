/*
 * One Draw serves both ways to the screen: the paint event that setText schedules and the
 * immediate paint of ShowTextNow.
 */
#include "player/FrameCounterLabel.h"

#include <QPainter>

namespace tarvomi {

void FrameCounterLabel::setText(const QString& text) {
  text_ = text;
  update();
}

void FrameCounterLabel::ShowTextNow(std::string_view latin1) {
  // resize() keeps the string's capacity, and data() copies only a string that is shared.
  text_.resize(static_cast<qsizetype>(latin1.size()));
  QChar* out = text_.data();
  for (const char c : latin1) {
    *out++ = QLatin1Char(c);
  }
  // On false the new text, already stored, is left to a scheduled paint event.
  if (!surface_.PaintNow(rect(), [this](QPainter& painter) { Draw(painter); })) {
    update();
  }
}

void FrameCounterLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter);
}

void FrameCounterLabel::Draw(QPainter& painter) const {
  // Covers the whole label, so that a shorter text leaves nothing of a longer one behind it.
  painter.fillRect(rect(), palette().window());
  painter.setPen(palette().windowText().color());
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace tarvomi
