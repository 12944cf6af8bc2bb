// The player: shows the animation appended to its own program file.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "player/TBaseAnimateForm.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvomi"));
  auto* form = new tarvomi::TBaseAnimateForm;
  try {
    form->SelfRun();
  } catch (const std::exception& error) {
    // The program file could not be read, or memory ran out for the first frame.
    QMessageBox::critical(nullptr, QStringLiteral("Tarvomi"), QString::fromLocal8Bit(error.what()));
    return 1;
  }
  if (!form->isVisible() && form->FirstFrame == nullptr) {
    return 0;  // the start-up failed; its message was shown and the window closed
  }
  return QApplication::exec();
}
