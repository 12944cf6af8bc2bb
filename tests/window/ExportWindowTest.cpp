// The window's image export through Qt's own save dialog on the offscreen platform: typed
// names, the two filters, cancelling, an invalid name, a folder that cannot be written, and
// the playback state around an export.

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <system_error>
#include <functional>

#include "player/linux/TBaseAnimateForm.h"
#include "support/ProgramFile.h"

using namespace tarvomi;
using namespace tarvomi::qt;

namespace {

// Writes a program file of `frames` frames of 40 x 30 pixels, each of one colour.
QString WriteProgramFile(const QString& folder, int frames, bool cycling) {
  StreamSettings settings;
  settings.FrameWidth = 40;
  settings.FrameHeight = 30;
  settings.FrameCount = frames - 1;
  settings.Cycling = cycling;
  settings.SourcePath = "scene.dat";
  std::vector<std::vector<std::uint16_t>> pictures;
  for (int k = 0; k < frames; ++k) {
    pictures.emplace_back(40 * 30, static_cast<std::uint16_t>(0x0421 * (k + 1)));
  }
  const QString path = folder + QStringLiteral("/program");
  tarvomi::testing::WriteAnimationFile(path.toStdString(), settings, pictures);
  return path;
}

using ModalAction = std::function<void(QWidget*)>;

// Handles the modal windows that open, one action each, in order, and keeps their texts. A
// window counts as new each time it is shown (the save dialog is one object, opened again).
class ModalDriver : public QObject {
 public:
  explicit ModalDriver(std::vector<ModalAction> actions) : actions_(std::move(actions)) {
    qApp->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
    timer_.start(5);
  }
  ~ModalDriver() override { qApp->removeEventFilter(this); }
  QStringList Texts;   // message box texts
  QStringList Titles;  // window titles
  std::size_t Handled() const { return next_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched) != nullptr) {
      pending_ = static_cast<QWidget*>(watched);
    }
    return false;
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal != pending_ || next_ >= actions_.size()) {
      return;
    }
    pending_ = nullptr;
    Titles << modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) Texts << box->text();
    actions_[next_++](modal);
  }

  std::vector<ModalAction> actions_;
  std::size_t next_ = 0;
  QPointer<QWidget> pending_;  // shown and not yet handled
  QTimer timer_;
};

// Types `name` into the save dialog, picks filter `filter` as a user would (0: leave it), and
// saves. `seen` receives the name and filter the dialog opened with.
ModalAction SaveAs(const QString& name, int filter = 0, QStringList* seen = nullptr) {
  return [=](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    QVERIFY(dialog != nullptr);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (seen != nullptr) {
      *seen << edit->text() << QString::number(types->currentIndex() + 1)
            << dialog->defaultSuffix();
    }
    if (filter > 0) {
      types->setCurrentIndex(filter - 1);
      emit types->activated(filter - 1);
      emit types->textActivated(types->itemText(filter - 1));
    }
    edit->setText(name);
    // Queued: a message box the dialog opens must find the driver free to answer it.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  };
}

ModalAction Cancel() {
  return [](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); };
}

ModalAction PressOk(int holdMilliseconds = 0) {
  return [=](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    QTimer::singleShot(holdMilliseconds, box, [box] { box->button(QMessageBox::Ok)->click(); });
  };
}

QStringList Files(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files);
  names.removeAll(QStringLiteral("program"));
  names.sort();
  return names;
}

}  // namespace

class ExportWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString out_;

  std::unique_ptr<TBaseAnimateForm> Start(int frames, bool cycling, bool halt) {
    auto form = std::make_unique<TBaseAnimateForm>();
    form->SelfRun(WriteProgramFile(dir_.path(), frames, cycling).toStdString());
    if (halt) form->Controller.ButtonsClick(SpeedButton::Stop);
    return form;
  }

 private slots:
  void init() {
    out_ = dir_.path() + QStringLiteral("/out-") + QTest::currentTestFunction();
    QDir().mkpath(out_);
  }

  void typedNamesAndFilters() {
    auto form = Start(4, true, true);
    form->Controller.ButtonsClick(SpeedButton::Step);  // frame 1, halted
    QStringList first;
    QStringList second;
    ModalDriver driver({SaveAs(out_ + QStringLiteral("/frames.bmp"), 0, &first),
                        SaveAs(out_ + QStringLiteral("/frames.jpg"), 2, &second)});
    form->SaveBMPButton->click();
    QCOMPARE(Files(out_),
             (QStringList{"frames-1.jpg", "frames-2.jpg", "frames-3.jpg", "frames-4.jpg"}));
    QCOMPARE(first, (QStringList{"", "1", ""}));
    QCOMPARE(driver.Titles.front(), QStringLiteral("Save images..."));
    form->SaveBMPButton->click();
    // The second opening offers the stem of the first, the JPEG filter again.
    QCOMPARE(second, (QStringList{"frames", "1", ""}));
    QVERIFY(Files(out_).contains(QStringLiteral("frames-4.bmp")));
    QCOMPARE(QFileInfo(out_ + QStringLiteral("/frames-1.bmp")).size(), 54 + 80 * 30);
    // Playback state and page as before; the cursor is back.
    QCOMPARE(form->Controller.FrameIndex(), 1);
    QVERIFY(form->Controller.Stopped());
    QVERIFY(!form->Controller.Exporting());
    QCOMPARE(form->Notebook1->currentWidget(), form->PlayingPage);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void aTypeChangeSetsTheDefaultExtensionOfLaterDialogs() {
    auto form = Start(2, true, true);
    QStringList second;
    QStringList third;
    ModalDriver driver({SaveAs(out_ + QStringLiteral("/a"), 2),
                        SaveAs(out_ + QStringLiteral("/b"), 1, &second),
                        SaveAs(out_ + QStringLiteral("/c"), 0, &third)});
    form->SaveBMPButton->click();
    form->SaveBMPButton->click();
    form->SaveBMPButton->click();
    QCOMPARE(second.at(2), QStringLiteral("exe"));
    QCOMPARE(third.at(2), QStringLiteral("kaf"));
    // The written names never depend on it.
    QCOMPARE(Files(out_),
             (QStringList{"a-1.bmp", "a-2.bmp", "b-1.jpg", "b-2.jpg", "c-1.jpg", "c-2.jpg"}));
  }

  void cancelWritesNothing() {
    auto form = Start(3, true, false);
    ModalDriver driver({Cancel()});
    form->SaveBMPButton->click();
    QCOMPARE(driver.Handled(), 1u);
    QVERIFY(Files(out_).isEmpty());
    QVERIFY(!form->Controller.Exporting());
    QVERIFY(form->PlayTimer->isActive());
  }

  void invalidName() {
    auto form = Start(3, true, true);
    ModalDriver driver({SaveAs(out_ + QStringLiteral("/.jpg")), PressOk()});
    form->SaveBMPButton->click();
    QCOMPARE(driver.Texts,
             QStringList{QString::fromLatin1(TextOf(PlayerMessage::InvalidName).Text)});
    QVERIFY(Files(out_).isEmpty());
    QCOMPARE(form->Notebook1->currentWidget(), form->PlayingPage);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!form->Controller.Exporting());
  }

  void aNameInAMissingFolderKeepsTheDialogOpen() {
    auto form = Start(3, true, true);
    const QString missing = out_ + QStringLiteral("/no-such-folder/x");
    bool stillOpen = false;
    QFileDialog* dialog = form->SaveAnimationDialog;
    // Answers the message, then finds the dialog still open and cancels it.
    const ModalAction okThenCancel = [&stillOpen, dialog](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      QTimer::singleShot(0, box, [&stillOpen, box, dialog] {
        box->button(QMessageBox::Ok)->click();
        QTimer::singleShot(0, dialog, [&stillOpen, dialog] {
          stillOpen = dialog->isVisible();
          dialog->reject();
        });
      });
    };
    ModalDriver driver({SaveAs(missing), okThenCancel});
    form->SaveBMPButton->click();
    QVERIFY(stillOpen);
    QCOMPARE(driver.Texts,
             QStringList{QString::fromLatin1(SaveFileDialog::kPathMissingText).arg(missing)});
    QVERIFY(Files(out_).isEmpty());
    QVERIFY(!QFileInfo::exists(out_ + QStringLiteral("/no-such-folder")));
  }

  void anEarlyEndedListExportsTheFramesThatPlay() {
    // The stream breaks off inside its last frame: the list ends with a copy of frame 2, which
    // is no frame of the animation and is not written.
    const QString path = WriteProgramFile(dir_.path(), 4, true);
    QFile::resize(path, QFileInfo(path).size() - 161 - 2);  // the trailer and one word
    auto form = std::make_unique<TBaseAnimateForm>();
    form->SelfRun(path.toStdString());
    form->Controller.ButtonsClick(SpeedButton::Stop);
    QCOMPARE(form->Controller.LastFrameIndex(), 2);
    ModalDriver driver({SaveAs(out_ + QStringLiteral("/early"))});
    form->SaveBMPButton->click();
    QCOMPARE(Files(out_), (QStringList{"early-1.jpg", "early-2.jpg", "early-3.jpg"}));
  }

  void unwritableFolderIsReportedOnceAndPlaybackGoesOn() {
    // A regular file where the folder should be: nothing can be written there, even by root.
    const QString notAFolder = out_ + QStringLiteral("/not-a-folder");
    std::ofstream(notAFolder.toStdString()) << "x";
    auto form = Start(3, true, false);
    form->FramePause->setText(QStringLiteral("0"));  // ticks arrive while the boxes are open
    for (const int filter : {1, 2}) {
      ModalDriver driver({PressOk(30)});
      const int before = form->Controller.FrameIndex();
      form->Controller.GoSaveBitmaps((notAFolder + QStringLiteral("/frames")).toStdString(),
                                     filter);
      QCOMPARE(form->Controller.FrameIndex(), before);  // no tick stepped during the export
      // One box: the message, then the first file and the system's cause.
      const QString text =
          QString::fromLatin1(filter == 1 ? TextOf(PlayerMessage::JpegFailure).Text
                                          : TextOf(PlayerMessage::BitmapFailure).Text) +
          QStringLiteral("\n\n") + notAFolder +
          (filter == 1 ? QStringLiteral("/frames-1.jpg: ") : QStringLiteral("/frames-1.bmp: ")) +
          QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message());
      QCOMPARE(driver.Texts, (QStringList{text}));
      QCOMPARE(driver.Titles.front(),
               filter == 1 ? QStringLiteral("Tarvomi") : QStringLiteral("Error"));
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    int previous = form->Controller.FrameIndex();
    int steps = 0;
    connect(form->PlayTimer, &QTimer::timeout, this, [&] {
      steps += form->Controller.FrameIndex() != previous ? 1 : 0;
      previous = form->Controller.FrameIndex();
    });
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY2(steps > 0, "playback did not go on after the export");
  }

  void exportRightAfterTheLastFrameOfACycle() {
    auto form = Start(4, true, false);
    form->PlayTimer->stop();
    for (int i = 0; i < 3; ++i) form->Controller.PlayTimerTimer();  // frames 1, 2, 3: position -1
    QVERIFY(!form->Controller.AtFrame());
    ModalDriver driver({SaveAs(out_ + QStringLiteral("/cycle"))});
    form->SaveBMPButton->click();
    QCOMPARE(Files(out_),
             (QStringList{"cycle-1.jpg", "cycle-2.jpg", "cycle-3.jpg", "cycle-4.jpg"}));
    QVERIFY(!form->Controller.AtFrame());
    QCOMPARE(form->Controller.FrameIndex(), -1);
    QVERIFY(form->Controller.Forwards());
  }
};

QTEST_MAIN(ExportWindowTest)
#include "ExportWindowTest.moc"
