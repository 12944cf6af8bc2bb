/*
 * Stacks two arrow buttons in one small widget and turns a left press into a single step up or
 * down. Step and outside callers both end in SetPosition, which clamps the value before storing it
 * and rewriting the buddy's text.
 */
#include "player/linux/UpDownControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

#include "playback/PlayBar.h"
#include "playback/PlaybackText.h"

namespace tarvomi::qt {

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  resize(14, 18);
}

void UpDownControl::SetPosition(int position) {
  position_ = std::clamp(position, kPauseBox.Minimum, kPauseBox.Maximum);
  if (buddy_ != nullptr) {
    buddy_->setText(PositionText(position_));
  }
}

void UpDownControl::Step(int steps) {
  SetPosition(SteppedPause(buddy_ != nullptr ? buddy_->text().toStdString() : std::string(),
                           position_, steps));
}

QString UpDownControl::PositionText(int position) {
  // Widening before the negation keeps the lowest int from overflowing; the sign goes on after
  // grouping, so it is not counted as a digit.
  QString digits = QString::number(position < 0 ? -static_cast<long long>(position) : position);
  // Commas go in from the right, so an insertion does not shift the places still to come: 1234567
  // gets one at 4, then at 1, giving 1,234,567; 100 starts at 0 and gets none.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(i, QLatin1Char(','));
  }
  return position < 0 ? QLatin1Char('-') + digits : digits;
}

void UpDownControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int half = height() / 2;
  const QRect upper(0, 0, width(), half);
  // The lower half takes the odd pixel: a height of 19 splits into 9 and 10.
  const QRect lower(0, half, width(), height() - half);
  for (const QRect& part : {upper, lower}) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = part;
    button.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
  }
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = upper.adjusted(2, 1, -2, -1);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &arrow, &painter, this);
  arrow.rect = lower.adjusted(2, 1, -2, -1);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void UpDownControl::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || event->button() != Qt::LeftButton) {
    return;
  }
  Step(event->position().y() < height() / 2.0 ? 1 : -1);
}

}  // namespace tarvomi::qt
