#pragma once

#include <QString>
#include <QWidget>
#include <string_view>

#include "player/linux/DirectPaint.h"

class QPainter;

namespace tarvomi::qt {

// A one-line label for a text that changes with every playback step. Unlike QLabel it never
// asks for a new layout when its text changes, and it paints its own background, so that a
// synchronous repaint costs one text draw.
class FrameCounterLabel final : public QWidget {
  Q_OBJECT

 public:
  explicit FrameCounterLabel(QWidget* parent) : QWidget(parent), surface_(*this) {}

  QString text() const { return text_; }
  // Sets the text; it shows at the next paint.
  void setText(const QString& text);
  // Sets the text (Latin-1) and paints it at once, or at the next paint while the window shows
  // nothing. The text is written over the old one in place: once a text at least this long
  // has been shown, this needs no memory.
  void ShowTextNow(std::string_view latin1);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Draw(QPainter& painter) const;

  QString text_;
  DirectSurface surface_;
};

}  // namespace tarvomi::qt
