#include "player/linux/PaintBox.h"

#include <QPainter>

#include "player/linux/TBaseAnimateForm.h"

namespace tarvomi::qt {

PaintBox::PaintBox(TBaseAnimateForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  // The box paints every pixel itself (the frame, and black around it), so Qt need not clear it
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void PaintBox::ShowFrame() {
  // During the box's own paint, the paint draws the frame (see PaintView).
  if (form_.Controller.PaintingView()) return;
  // Outside a paint event the view repaints the target area at once, through its own paint
  // event. A hidden window shows nothing; its next paint event draws the frame.
  const Rect& target = form_.Controller.TargetRect();
  repaint(target.Left, target.Top, target.Right - target.Left, target.Bottom - target.Top);
}

void PaintBox::paintEvent(QPaintEvent*) {
  // A window system keeps what a window showed; a Qt widget must draw it again whenever it is
  // exposed: the paint shows the frame the window holds.
  class Painter final : public ViewPainter {
   public:
    Painter(QWidget& box, TBaseAnimateForm& form) : painter_(&box), form_(form) {}
    void FillBlack(const Rect& area) override {
      painter_.fillRect(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top,
                        Qt::black);
    }
    bool DrawShownPicture() override { return form_.DrawShownFrame(painter_); }

   private:
    QPainter painter_;
    TBaseAnimateForm& form_;
  } painter(*this, form_);
  form_.Controller.PaintView(painter, width(), height());
}

void BevelLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(1, 0, 1, height() - 1);
}

}  // namespace tarvomi::qt
