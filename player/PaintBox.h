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

  // Draws the window's shown frame now: into the paint under way when the box is painting,
  // else through a repaint of the box at once.
  void ShowFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBaseAnimateForm& form_;
  class QPainter* painter_ = nullptr;  // the painter of the paint event under way
  bool drawn_ = false;                 // the window's paint handler drew into this paint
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
