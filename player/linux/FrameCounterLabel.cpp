#include "player/linux/FrameCounterLabel.h"

#include <QPainter>

namespace tarvomi::qt {

void FrameCounterLabel::setText(const QString& text) {
  text_ = text;
  update();
}

void FrameCounterLabel::ShowTextNow(std::string_view latin1) {
  // Assigning Latin-1 text reuses the string's memory when it is not shared and large enough.
  text_ = QLatin1StringView(latin1.data(), static_cast<qsizetype>(latin1.size()));
  if (!surface_.PaintNow(rect(), [this](QPainter& painter) { Draw(painter); })) {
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

}  // namespace tarvomi::qt
