// The player window on the offscreen platform: its components, the play bar layout, and
// playback driven through the window's own handlers.

#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "player/PaintBox.h"
#include "player/TBaseAnimateForm.h"
#include "support/ProgramFile.h"

using namespace tarvomi;

namespace {

constexpr std::uint16_t kFrameBase = 100;  // every pixel of frame k holds kFrameBase + k

// Writes a program file: 655,360 bytes of player stand-in, then a stream of `frames` frames of
// `width` x `height` pixels.
QString WriteProgramFile(const QTemporaryDir& dir, int frames, bool cycling,
                         std::int32_t width = 60, std::int32_t height = 40) {
  StreamSettings settings;
  settings.FrameWidth = width;
  settings.FrameHeight = height;
  settings.FrameCount = frames - 1;
  settings.Cycling = cycling;
  settings.SourcePath = "  C:\\Work\\scene.dat ";
  std::vector<std::vector<std::uint16_t>> pictures;
  for (int k = 0; k < frames; ++k) {
    pictures.emplace_back(static_cast<std::size_t>(width * height),
                          static_cast<std::uint16_t>(kFrameBase + k));
  }
  const QString path = dir.filePath(QStringLiteral("animation-%1-%2").arg(frames).arg(cycling));
  testing::WriteAnimationFile(path.toStdString(), settings, pictures);
  return path;
}

// The frame the view shows on screen, by the pixel at the centre of its target rectangle; -1
// when none was presented since the last Forget.
int PresentedFrame(const TBaseAnimateForm& form) {
  if (form.ShownFrame == nullptr) {
    return -1;
  }
  const QPoint centre = form.AnimationBox->mapTo(
      &form, QPoint(form.TargetRect.Right / 2, form.TargetRect.Bottom / 2));
  const QImage shot =
      form.screen()->grabWindow(form.winId(), centre.x(), centre.y(), 1, 1).toImage();
  const QRgb rgb = shot.pixel(0, 0);
  const int word = (qRed(rgb) >> 3) << 10 | (qGreen(rgb) >> 3) << 5 | qBlue(rgb) >> 3;
  return word - kFrameBase;
}

void ForgetPresentedFrame(TBaseAnimateForm& form) {
  form.ShownFrame = nullptr;
}

// The index of a record in the list, -1 for none.
int IndexOf(const TBaseAnimateForm& form, const BitmapRecord* record) {
  int index = 0;
  for (const BitmapRecord* r = form.FirstFrame.get(); r != nullptr; r = r->Next.get(), ++index) {
    if (r == record) return index;
  }
  return -1;
}

// Runs the event loop for `milliseconds`.
void RunEventLoop(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

void SendKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
}

}  // namespace

class PlayerWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // A window that has loaded `frames` frames and started playing; halted unless asked.
  std::unique_ptr<TBaseAnimateForm> Start(int frames, bool cycling, bool halt = true) {
    auto form = std::make_unique<TBaseAnimateForm>();
    form->SelfRun(WriteProgramFile(dir_, frames, cycling).toStdString());
    if (halt) form->ButtonsClick(form->StopButton);
    return form;
  }

 private slots:
  void componentsBeforeLoading() {
    TBaseAnimateForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Tarvomi"));
    QCOMPARE(form.Notebook1->currentWidget()->objectName(), QStringLiteral("PlayingPage"));
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("ProgressLabel"))->text(),
             QStringLiteral("ProgressLabel"));
    QCOMPARE(form.findChild<FrameCounterLabel*>(QStringLiteral("FrameLabel"))->text(),
             QStringLiteral("Frame"));
    const std::pair<const char*, const char*> hints[] = {
        {"PlayButton", "Play"},
        {"StopButton", "Stop"},
        {"StepButton", "Step"},
        {"SaveAnimationButton", "Save animation to file"},
        {"SaveBMPButton", "Save as series of image files"},
        {"Reversing", "Reversing"},
        {"ResetSizeButton", "100%"},
    };
    for (const auto& [name, hint] : hints) {
      auto* button = form.findChild<QToolButton*>(QLatin1String(name));
      QVERIFY2(button != nullptr, name);
      QCOMPARE(button->toolTip(), QLatin1String(hint));
      QVERIFY2(!button->isEnabled(), name);
      QVERIFY(button->autoRaise());
    }
    QVERIFY(form.Reversing->isCheckable());
    QVERIFY(!form.Reversing->isChecked());
    auto* pause = form.findChild<QLineEdit*>(QStringLiteral("FramePause"));
    QCOMPARE(pause->text(), QStringLiteral("100"));
    QCOMPARE(pause->toolTip(), QStringLiteral("Pause between frames (ms)"));
    QCOMPARE(form.findChild<UpDownControl*>(QStringLiteral("udFramePause"))->Position(), 100);
    QCOMPARE(form.PlayTimer->interval(), 100);
    QCOMPARE(form.PlayTimer->timerType(), Qt::PreciseTimer);
    QVERIFY(!form.PlayTimer->isActive());
    QVERIFY(form.Stopped);
    QVERIFY(!form.FirstFrame);
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::black));
  }

  void playBarLayout() {
    TBaseAnimateForm form;
    for (QToolButton* button : form.SpeedButtons()) {
      QCOMPARE(button->size(), QSize(26, 26));
      QCOMPARE(button->y(), 1);
    }
    QCOMPARE(form.PlayButton->x(), 1);
    QCOMPARE(form.StopButton->x(), 28);
    QCOMPARE(form.StepButton->x(), 55);
    QCOMPARE(form.Bevel1->geometry(), QRect(82, 1, 2, 26));
    QCOMPARE(form.SaveBMPButton->x(), 85);
    QCOMPARE(form.Bevel2->geometry(), QRect(112, 1, 2, 26));
    QCOMPARE(form.Reversing->x(), 115);
    QCOMPARE(form.ResetSizeButton->x(), 142);
    QCOMPARE(form.FramePause->pos(), QPoint(169, 4));
    QCOMPARE(form.FrameLabel->pos(), QPoint(170 + form.FramePause->width(), 8));
    QCOMPARE(form.Panel1->height(), 32);
    form.show();  // places the up-down
    QCOMPARE(form.udFramePause->geometry(), QRect(169 + form.FramePause->width() - 15, 6, 14, 18));
    QVERIFY(form.ResetSizeButton->isEnabled());
    QVERIFY(!form.SaveAnimationButton->isVisible());
  }

  void startsPlayingSizedToTheFrame() {
    auto form = Start(3, true, /*halt=*/false);
    QCOMPARE(form->windowTitle(), QStringLiteral("Korveld Tarvomi: scene.dat"));
    QVERIFY(!form->Stopped);
    QVERIFY(form->PlayTimer->isActive());
    QCOMPARE(form->LastFrameIndex, 2);
    QCOMPARE(IndexOf(*form, form->CurrentFrame), 0);
    QCOMPARE(PresentedFrame(*form), 0);
    QCOMPARE(form->SourceRect, (Rect{0, 0, 60, 40}));
    QCOMPARE(form->AnimationBox->size(), QSize(61, 41));
    QCOMPARE(form->TargetRect, (Rect{0, 0, 60, 40}));
    QCOMPARE(form->Notebook1->currentWidget(), form->PlayingPage);
    QVERIFY(!form->Reversing->isChecked());
    QVERIFY(form->AspectRatio > 0);
    QCOMPARE(form->AspectAngle, std::atan2(form->AspectRatio, 1.0));
    QCOMPARE(form->FirstFrame->Next->Previous, form->FirstFrame.get());
    auto pingPong = Start(2, false, false);
    QVERIFY(pingPong->Reversing->isChecked());
    QVERIFY(!pingPong->Cycling);
  }

  void oneStep_data() {
    QTest::addColumn<bool>("cycling");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("forwards");
    QTest::addColumn<int>("index");      // before; the current frame is the record at the index
    QTest::addColumn<int>("presented");  // -1: nothing presented
    QTest::addColumn<int>("indexAfter");
    QTest::addColumn<bool>("forwardsAfter");
    QTest::addColumn<int>("currentAfter");  // -1: empty
    // Four frames: L = 3.
    QTest::newRow("forward past the last: nothing")
        << true << true << true << 4 << -1 << 4 << true << 3;
    QTest::newRow("forward from -1") << true << false << true << -1 << 0 << 0 << true << 0;
    QTest::newRow("forward from 1") << false << false << true << 1 << 2 << 2 << true << 2;
    QTest::newRow("to the last, cycling and playing")
        << true << false << true << 2 << 3 << -1 << true << -1;
    QTest::newRow("to the last, ping-pong") << false << false << true << 2 << 3 << 3 << false << 3;
    QTest::newRow("to the last, cycling but halted")
        << true << true << true << 2 << 3 << 3 << false << 3;
    QTest::newRow("backward from 3") << false << false << false << 3 << 2 << 2 << false << 2;
    QTest::newRow("backward to 0") << false << false << false << 1 << 0 << 0 << true << 0;
  }

  void oneStep() {
    QFETCH(bool, cycling);
    QFETCH(bool, stopped);
    QFETCH(bool, forwards);
    QFETCH(int, index);
    QFETCH(int, presented);
    QFETCH(int, indexAfter);
    QFETCH(bool, forwardsAfter);
    QFETCH(int, currentAfter);
    auto form = Start(4, cycling);
    form->Stopped = stopped;
    form->Forwards = forwards;
    form->FrameIndex = index;
    form->CurrentFrame = nullptr;
    BitmapRecord* record = form->FirstFrame.get();
    for (int i = 0; i < std::min(index, 3) && index >= 0; ++i) record = record->Next.get();
    if (index >= 0) form->CurrentFrame = record;
    ForgetPresentedFrame(*form);
    form->PlayThisFrame();
    QCOMPARE(PresentedFrame(*form), presented);
    QCOMPARE(form->FrameIndex, indexAfter);
    QCOMPARE(form->Forwards, forwardsAfter);
    QCOMPARE(IndexOf(*form, form->CurrentFrame), currentAfter);
    QVERIFY(!form->Busy);
  }

  void oneFrameAnimation() {
    auto form = Start(1, true);
    QCOMPARE(form->LastFrameIndex, 0);
    QCOMPARE(form->FirstFrame->Previous, nullptr);
    form->ButtonsClick(form->StepButton);  // cycling at L wraps first: frame 0 again
    QCOMPARE(form->FrameIndex, 0);
    form->Cycling = false;
    form->Forwards = true;
    ForgetPresentedFrame(*form);
    form->PlayThisFrame();  // no record after frame 0: nothing is presented
    QCOMPARE(form->FrameIndex, 1);
    QCOMPARE(form->FrameLabel->text(), QStringLiteral("Frame 1/0  "));
    QCOMPARE(PresentedFrame(*form), -1);
    form->PlayThisFrame();
    QCOMPARE(form->FrameIndex, 1);
  }

  void buttonStates_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("step");
    QTest::newRow("Play") << "PlayButton" << false << true << false;
    QTest::newRow("Stop") << "StopButton" << true << false << true;
  }

  void buttonStates() {
    QFETCH(QString, action);
    QFETCH(bool, play);
    QFETCH(bool, stop);
    QFETCH(bool, step);
    auto form = Start(3, true);
    form->ButtonsClick(form->findChild<QToolButton*>(action));
    QCOMPARE(form->PlayButton->isEnabled(), play);
    QCOMPARE(form->StopButton->isEnabled(), stop);
    QCOMPARE(form->StepButton->isEnabled(), step);
    QVERIFY(form->SaveBMPButton->isEnabled());
    QVERIFY(form->Reversing->isEnabled());
    QCOMPARE(form->PlayTimer->isActive(), action == QLatin1String("PlayButton"));
    // Step changes no button.
    form->ButtonsClick(form->StepButton);
    QCOMPARE(form->PlayButton->isEnabled(), play);
    QCOMPARE(form->StopButton->isEnabled(), stop);
  }

  void sequences_data() {
    QTest::addColumn<bool>("cycling");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QList<int>>("frames");
    QTest::newRow("cycling, playing") << true << true << QList<int>{1, 2, 3, 0, 1, 2, 3, 0};
    QTest::newRow("ping-pong, playing") << false << true << QList<int>{1, 2, 3, 2, 1, 0, 1, 2};
    QTest::newRow("cycling, stepping") << true << false << QList<int>{1, 2, 3, 0, 1, 2, 3, 0};
    QTest::newRow("ping-pong, stepping") << false << false << QList<int>{1, 2, 3, 2, 1, 0, 1, 2};
  }

  void sequences() {
    QFETCH(bool, cycling);
    QFETCH(bool, playing);
    QFETCH(QList<int>, frames);
    auto form = Start(4, cycling, !playing);
    form->PlayTimer->stop();  // the test ticks by hand
    QList<int> seen;
    for (int i = 0; i < frames.size(); ++i) {
      if (playing) {
        form->PlayTimerTimer();
      } else {
        form->ButtonsClick(form->StepButton);
      }
      seen << PresentedFrame(*form);
    }
    QCOMPARE(seen, frames);
  }

  void haltedAfterTheLastFrameOfACycle() {
    auto form = Start(4, true, false);
    form->PlayTimer->stop();
    for (int i = 0; i < 3; ++i) form->PlayTimerTimer();  // frames 1, 2, 3
    form->ButtonsClick(form->StopButton);
    QCOMPARE(form->FrameIndex, -1);
    QCOMPARE(form->CurrentFrame, nullptr);
    QCOMPARE(form->FrameLabel->text(), QStringLiteral("Frame 3/3  "));
    ForgetPresentedFrame(*form);
    form->AnimationBox->repaint();  // the repaint shows the last record
    QCOMPARE(PresentedFrame(*form), 3);
    form->ButtonsClick(form->StepButton);
    QCOMPARE(PresentedFrame(*form), 0);
    QCOMPARE(form->FrameIndex, 0);
  }

  void stepWhilePlayingDoesNothing() {
    auto form = Start(4, true, false);
    ForgetPresentedFrame(*form);
    form->ButtonsClick(form->StepButton);
    QCOMPARE(PresentedFrame(*form), -1);
    QCOMPARE(form->FrameIndex, 0);
  }

  void playRestartsACycleAndResumesPingPong() {
    auto cycle = Start(4, true);
    cycle->ButtonsClick(cycle->StepButton);
    cycle->ButtonsClick(cycle->StepButton);  // frame 2
    ForgetPresentedFrame(*cycle);
    cycle->ButtonsClick(cycle->PlayButton);
    QCOMPARE(PresentedFrame(*cycle), -1);  // nothing presented at once
    cycle->PlayTimer->stop();
    cycle->PlayTimerTimer();
    QCOMPARE(PresentedFrame(*cycle), 1);

    auto pingPong = Start(4, false);
    for (int i = 0; i < 4; ++i) pingPong->ButtonsClick(pingPong->StepButton);  // 1 2 3 2
    pingPong->ButtonsClick(pingPong->PlayButton);
    pingPong->PlayTimer->stop();
    pingPong->PlayTimerTimer();
    QCOMPARE(PresentedFrame(*pingPong), 1);
  }

  void reversingSwitchesTheModeFromTheNextStep() {
    auto form = Start(4, true, false);
    form->PlayTimer->stop();
    form->PlayTimerTimer();  // 1
    form->Reversing->click();
    QVERIFY(!form->Cycling);
    QList<int> seen;
    for (int i = 0; i < 4; ++i) {
      form->PlayTimerTimer();
      seen << PresentedFrame(*form);
    }
    QCOMPARE(seen, (QList<int>{2, 3, 2, 1}));
    form->Reversing->click();
    QVERIFY(form->Cycling);
    seen.clear();
    for (int i = 0; i < 5; ++i) {
      form->PlayTimerTimer();
      seen << PresentedFrame(*form);
    }
    QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 0}));
  }

  void ticksDuringAnExportAreLost() {
    auto form = Start(4, true, false);
    form->PlayTimer->stop();
    form->PlayTimerTimer();  // 1
    form->Exporting = true;
    form->PlayTimerTimer();
    form->ButtonsClick(form->StepButton);
    QCOMPARE(form->FrameIndex, 1);
    form->Exporting = false;
    form->PlayTimerTimer();
    QCOMPARE(PresentedFrame(*form), 2);
  }

  void pauseBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("interval");
    QTest::newRow("250") << "250"
                         << "250" << 251;
    QTest::newRow("letter among digits") << "2a5"
                                         << "25" << 26;
    QTest::newRow("empty") << ""
                           << "" << 1;
    QTest::newRow("leading zeros") << "007"
                                   << "007" << 8;
    QTest::newRow("too large") << "99999999999"
                               << "99999999999" << 101;
    QTest::newRow("largest pause") << "2147483647"
                                   << "2147483647" << 2147483647;
  }

  void pauseBox() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, interval);
    TBaseAnimateForm form;
    form.FramePause->setText(typed);
    QCOMPARE(form.FramePause->text(), kept);
    QCOMPARE(form.PlayTimer->interval(), interval);
  }

  void upDownStepsThePause() {
    TBaseAnimateForm form;
    form.show();
    form.FramePause->setFocus();
    SendKey(form.FramePause, Qt::Key_Up);
    QCOMPARE(form.FramePause->text(), QStringLiteral("110"));
    QCOMPARE(form.PlayTimer->interval(), 111);
    SendKey(form.FramePause, Qt::Key_Down);
    SendKey(form.FramePause, Qt::Key_Down);
    QCOMPARE(form.FramePause->text(), QStringLiteral("90"));
    form.udFramePause->SetPosition(1000);  // written as "1,000"; the separator is removed
    QCOMPARE(form.FramePause->text(), QStringLiteral("1000"));
    QCOMPARE(form.PlayTimer->interval(), 1001);
    form.udFramePause->Step(1);
    QCOMPARE(form.FramePause->text(), QStringLiteral("1000"));  // no wrap-around
    form.FramePause->setText(QStringLiteral("250"));
    form.udFramePause->Step(1);  // continues from the typed number
    QCOMPARE(form.FramePause->text(), QStringLiteral("260"));
  }

  void keysInThePauseBox() {
    auto form = Start(3, true, false);
    form->FramePause->setFocus();
    form->FramePause->setText(QStringLiteral("123"));
    form->FramePause->setCursorPosition(3);
    for (const int key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_End}) {
      SendKey(form->FramePause, key);
    }
    SendKey(form->FramePause, Qt::Key_4, QStringLiteral("4"));
    QCOMPARE(form->FramePause->text(), QStringLiteral("1234"));  // the cursor never moved
    SendKey(form->FramePause, Qt::Key_Backspace, QStringLiteral("\b"));
    QCOMPARE(form->FramePause->text(), QStringLiteral("123"));
    SendKey(form->FramePause, Qt::Key_Escape, QStringLiteral("\x1b"));
    QVERIFY(form->Stopped);
    QCOMPARE(form->FramePause->text(), QStringLiteral("123"));
  }

  void escapeOnTheWindowStops() {
    auto form = Start(3, true, false);
    SendKey(form.get(), Qt::Key_Escape, QStringLiteral("\x1b"));
    QVERIFY(form->Stopped);
    QVERIFY(!form->PlayTimer->isActive());
    SendKey(form.get(), Qt::Key_Escape, QStringLiteral("\x1b"));  // while halted: no change
    QVERIFY(form->Stopped);
    QVERIFY(form->PlayButton->isEnabled());
  }

  void activationGivesNoControlTheFocus() {
    auto form = Start(3, true, false);
    form->activateWindow();
    QTRY_VERIFY(form->isActiveWindow());
    QVERIFY(QApplication::focusWidget() != form->FramePause);
    // The user clicks into the pause box, switches to another window and back: the pause box
    // has lost the focus, and typed digits reach the window instead.
    form->FramePause->setFocus(Qt::MouseFocusReason);
    QVERIFY(form->FramePause->hasFocus());
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    form->activateWindow();
    QTRY_VERIFY(form->isActiveWindow());
    QTRY_VERIFY(QApplication::focusWidget() != form->FramePause);
    const QString pause = form->FramePause->text();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("25"));
    QCOMPARE(form->FramePause->text(), pause);
  }

  void repaintDrawsOnlyWhileHalted() {
    auto form = Start(4, true);
    form->ButtonsClick(form->StepButton);
    form->ButtonsClick(form->StepButton);  // frame 2, halted
    ForgetPresentedFrame(*form);
    form->AnimationBox->repaint();
    QCOMPARE(PresentedFrame(*form), 2);
    form->ButtonsClick(form->PlayButton);
    ForgetPresentedFrame(*form);
    form->AnimationBox->repaint();
    QCOMPARE(PresentedFrame(*form), -1);
  }

  void resetSizeReturnsToFullSize() {
    auto form = Start(2, true);
    const QSize full = form->size();
    const double ratio = form->AspectRatio;
    form->resize(full.width() + 40, full.height() + 30);
    QCOMPARE(form->TargetRect, (Rect{0, 0, 100, 70}));
    form->ResetSizeButton->click();
    QCOMPARE(form->size(), full);
    QCOMPARE(form->TargetRect, (Rect{0, 0, 60, 40}));
    QCOMPARE(form->AspectRatio, ratio);
  }

  void playsUnderARealEventLoop() {
    auto form = Start(4, true, false);
    form->FramePause->setText(QStringLiteral("0"));
    RunEventLoop(200);
    QVERIFY2(form->FrameLabel->text() != QStringLiteral("Frame"), "no tick stepped");
  }

  void closingWhilePlayingReleasesTheFrames() {
    auto form = Start(4, true, false).release();
    QPointer<TBaseAnimateForm> guard(form);
    form->close();
    QVERIFY(form->Stopped);
    QVERIFY(!form->PlayTimer->isActive());
    QVERIFY(!form->FirstFrame);
    QCOMPARE(form->ShownFrame, nullptr);  // nothing points into the released frames
    form->PlayThisFrame();                // a late tick does nothing
    form->AnimationBoxPaint();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());  // the window is released after closing
  }
};

QTEST_MAIN(PlayerWindowTest)
#include "PlayerWindowTest.moc"
