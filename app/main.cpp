// The player: shows the animation appended to its own program file.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "app/DisplayCheck.h"
#include "player/TBaseAnimateForm.h"

namespace {

// The program file could not be read, or memory ran out for the first frame: the message names
// the file as the user knows it and the cause.
void ShowFatalError(const QString& cause) {
  std::error_code ignored;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
  QMessageBox::critical(
      nullptr, QStringLiteral("Tarvomi"),
      QStringLiteral("%1: %2").arg(QString::fromStdString(program.string()), cause));
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with an error the export reports, instead of the
  // signal ending the program with a partial file on disk.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const auto problem = tarvomi::DisplayProblem()) {
    std::fprintf(stderr, "tarvomi-player: %s\n", problem->c_str());
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvomi"));
  // The window releases itself after closing, once the message loop runs; on the paths that end
  // before the loop, what is left of it is released here.
  const QPointer<tarvomi::TBaseAnimateForm> form = new tarvomi::TBaseAnimateForm;
  struct ReleaseForm {
    const QPointer<tarvomi::TBaseAnimateForm>& form;
    ~ReleaseForm() { delete form.data(); }
  } release{form};
  try {
    form->SelfRun();
  } catch (const std::system_error& error) {
    ShowFatalError(QString::fromStdString(error.code().message()));
    return 1;
  } catch (const std::bad_alloc&) {
    ShowFatalError(QStringLiteral("not enough memory for the first frame"));
    return 1;
  }
  if (!form->isVisible() && form->Controller.FirstFrame == nullptr) {
    return 0;  // the start-up failed; its message was shown and the window closed
  }
  return QApplication::exec();
}
