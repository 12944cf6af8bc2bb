// The player: shows the animation appended to its own program file, or the animation file
// named as its one argument (a program file or a bare stream). Built as a module that the
// program file's launcher loads once it has found the libraries the module needs (Launcher.cpp).

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "player/linux/DisplayCheck.h"
#include "player/linux/TBaseAnimateForm.h"
#include "stream/PrintableText.h"

namespace {

// "tarvomi-player: FILE: CAUSE" on stderr, its control characters escaped.
void ReportOnStderr(const std::filesystem::path& file, const std::string& cause) {
  std::fprintf(stderr, "tarvomi-player: %s\n",
               tarvomi::TerminalSafe(file.string() + ": " + cause).c_str());
}

// The animation file could not be read or holds no animation that plays, or memory ran out for
// the first frame: the message names the file as the user knows it and the cause, also on
// stderr.
void ShowFatalError(const std::filesystem::path& file, const QString& cause) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarvomi"),
                  QStringLiteral("%1: %2").arg(QFile::decodeName(file.c_str()), cause));
  box.setTextFormat(Qt::PlainText);  // a file's name is shown as it is, never as markup
  ReportOnStderr(file, cause.toStdString());
  box.exec();
}

// Loading ended early and the frames that loaded play: the user is told which, on stderr and in
// a box that does not hold up the playback behind it.
void ShowLoadingEndedEarly(const std::filesystem::path& file, const std::string& text,
                           QWidget* window) {
  ReportOnStderr(file, text);
  auto* box = new QMessageBox(
      QMessageBox::Warning, QStringLiteral("Tarvomi"),
      QStringLiteral("%1: %2").arg(QFile::decodeName(file.c_str()), QString::fromStdString(text)),
      QMessageBox::Ok, window);
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TarvomiPlayerMain(int argc, char** argv) {
  // Past a file-size limit a write fails with an error the export reports, instead of the
  // signal ending the program with a partial file on disk.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const tarvomi::Result<> display = tarvomi::ChooseDisplay(); !display) {
    std::fprintf(stderr, "tarvomi-player: %s\n", display.Message().c_str());
    return 1;
  }
  QApplication application(argc, argv);  // takes Qt's own options out of argv
  if (argc > 2) {
    std::fputs("Usage: tarvomi-player [FILE]\n", stderr);
    return 2;
  }
  const bool givenFile = argc == 2;
  std::error_code ignored;
  const std::filesystem::path shownName =
      givenFile ? std::filesystem::path(argv[1])
                : std::filesystem::read_symlink("/proc/self/exe", ignored);
  QApplication::setApplicationName(QStringLiteral("Tarvomi"));
  // The window releases itself after closing, once the message loop runs; on the paths that end
  // before the loop, what is left of it is released here.
  const QPointer<tarvomi::qt::TBaseAnimateForm> form = new tarvomi::qt::TBaseAnimateForm;
  struct ReleaseForm {
    const QPointer<tarvomi::qt::TBaseAnimateForm>& form;
    ~ReleaseForm() { delete form.data(); }
  } release{form};
  try {
    const tarvomi::StartResult started =
        givenFile ? form->SelfRun(argv[1], /*givenFile=*/true) : form->SelfRun();
    if (started.Outcome == tarvomi::StartResult::Kind::Failed) {
      ShowFatalError(shownName, QString::fromStdString(started.Problem));
      return 1;
    }
    if (started.Outcome == tarvomi::StartResult::Kind::Closed) return 0;
    if (!started) {
      // The program's own stream did not load: its message was shown and the window closed.
      ReportOnStderr(shownName, started.Problem);
      return 1;
    }
    if (!started.Problem.empty()) ShowLoadingEndedEarly(shownName, started.Problem, form);
  } catch (const std::system_error& error) {  // reading the file, outside the loading
    ShowFatalError(shownName, QString::fromStdString(error.code().message()));
    return 1;
  } catch (const std::bad_alloc&) {
    ShowFatalError(shownName, QStringLiteral("not enough memory"));
    return 1;
  }
  return QApplication::exec();
}
