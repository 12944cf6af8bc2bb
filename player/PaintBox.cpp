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
  const ViewPaintPlan plan = PlanViewPaint(form_.Controller.TargetRect(), width(), height());
  const auto fill = [&painter](const Rect& area) {
    if (area.Right > area.Left && area.Bottom > area.Top) {
      painter.fillRect(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top,
                       Qt::black);
    }
  };
  for (const Rect& margin : plan.Margins()) fill(margin);
  painter_ = &painter;
  drawn_ = false;
  form_.Controller.AnimationBoxPaint();
  painter_ = nullptr;
  if (!drawn_) {
    // A window system keeps what a window showed; a Qt widget must draw it again whenever it
    // is exposed. While playing, the window's paint handler leaves the frame to the next step,
    // so the box shows again the frame it showed last.
    if (!form_.DrawShownFrame(painter)) fill(plan.Frame);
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
