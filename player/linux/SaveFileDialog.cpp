#include "player/linux/SaveFileDialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace tarvomi::qt {

SaveFileDialog::SaveFileDialog(QWidget* parent) : QFileDialog(parent) {
  // Qt's own dialog, the same on every desktop; it asks before replacing a file.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
}

void SaveFileDialog::accept() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) {
    const QFileInfo chosen(files.front());
    if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
      QMessageBox box(QMessageBox::Warning, windowTitle(),
                      QString::fromLatin1(kPathMissingText).arg(chosen.filePath()), QMessageBox::Ok,
                      this);
      box.setTextFormat(Qt::PlainText);  // a typed name is shown as typed, never as markup
      box.exec();
      return;
    }
  }
  QFileDialog::accept();
}

}  // namespace tarvomi::qt
