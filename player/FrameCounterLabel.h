#pragma once

#include <QString>
#include <QWidget>

class QPainter;

namespace tarvomi {

// A one-line label for a text that changes with every playback step. Unlike QLabel it never
// asks for a new layout when its text changes, and it paints its own background, so that a
// synchronous repaint costs one text draw.
class FrameCounterLabel final : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  QString text() const { return text_; }
  // Sets the text; it shows at the next paint.
  void setText(const QString& text);
  // Paints the text at once.
  void ShowNow();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Draw(QPainter& painter) const;

  QString text_;
};

}  // namespace tarvomi
