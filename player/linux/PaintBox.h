#pragma once

#include <QWidget>

namespace tarvomi::qt {

class TBaseAnimateForm;

// A drawing surface without a background of its own: it shows what the window draws into it.
// Outside the window's target rectangle it shows the window's black.
class PaintBox final : public QWidget {
  Q_OBJECT

 public:
  PaintBox(TBaseAnimateForm& form, QWidget* parent);

  // Draws the window's shown frame now, through a repaint of the box; nothing during the box's
  // own paint, which draws it.
  void ShowFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBaseAnimateForm& form_;
};

// A separator drawn as one vertical line along its left edge.
class BevelLine final : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvomi::qt
