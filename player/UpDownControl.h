#pragma once

#include <QLineEdit>
#include <QWidget>

namespace tarvomi::qt {

// A pair of arrow buttons that steps a number within a range and writes it into its buddy
// edit box as text with digit-group separators ("1,000"). Before each step it takes its
// position from the buddy's digits, so a number typed into the box is where stepping
// continues. (The window's key handling steps it for the Up and Down keys.)
class UpDownControl final : public QWidget {
  Q_OBJECT

 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);
  void SetIncrement(int increment) { increment_ = increment; }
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
  int minimum_ = 0;
  int maximum_ = 100;
  int increment_ = 1;
  int position_ = 0;
  QLineEdit* buddy_ = nullptr;
};

}  // namespace tarvomi::qt
