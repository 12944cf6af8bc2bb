#pragma once

#include <QLineEdit>
#include <QWidget>

namespace tarvomi::qt {

// The pause box's arrows: a pair of arrow buttons that steps the pause within the box's range
// (SteppedPause, as the system's up-down control does on Windows) and writes it into its buddy
// edit box as text with digit-group separators ("1,000"). A number typed into the box is where
// stepping continues. (The window's key handling steps it for the Up and Down keys.)
class UpDownControl final : public QWidget {
  Q_OBJECT

 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  void SetPosition(int position);
  int Position() const { return position_; }
  void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
  // Steps by `steps` increments, without wrapping around at the ends.
  void Step(int steps);

  // The text written into the buddy for a position: digits grouped by thousands with ",".
  static QString PositionText(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int position_ = 0;
  QLineEdit* buddy_ = nullptr;
};

}  // namespace tarvomi::qt
