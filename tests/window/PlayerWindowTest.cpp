// The player window on the offscreen platform: its components, the play bar layout, and
// playback driven through the window's own handlers.

#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "player/linux/PaintBox.h"
#include "player/linux/TBaseAnimateForm.h"
#include "support/ProgramFile.h"

using namespace tarvomi;
using namespace tarvomi::qt;

namespace {

// Gives each frame a number the tests can read back from the screen. WriteProgramFile stores pixel
// value 100 + k throughout frame k, the window loads and paints the file, and PresentedFrame
// samples one pixel and subtracts the base. A test can therefore compare what is displayed with
// what the controller reports. Most tests get their window from Start, which writes the file,
// loads it and halts playback unless told not to.
constexpr std::uint16_t kFrameBase = 100;  // every pixel of frame k holds kFrameBase + k

// Writes a program file: 655,360 bytes of player stand-in, then a stream of `frames` frames of
// `width` x `height` pixels.
QString WriteProgramFile(const QTemporaryDir& dir, int frames, bool cycling,
                         std::int32_t width = 60, std::int32_t height = 40) {
  // Only the frame count and the cycling flag are in the name, so another call with the same pair
  // replaces the earlier file, even if the frame size differs.
  const QString path = dir.filePath(QStringLiteral("animation-%1-%2").arg(frames).arg(cycling));
  const std::vector<std::uint8_t> bytes =
      testing::NumberedFramesFile(frames, cycling, kFrameBase, width, height);
  QFile file(path);
  // A failed write returns -1 and a partial one a smaller count; comparing with the full size
  // catches both. The local QFile closes on return, so the data is complete before a caller loads
  // the path.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    qFatal("cannot write %s", qPrintable(path));
  }
  return path;
}

// The frame the view shows on screen, by the pixel at the centre of its target rectangle; -1
// when none was presented yet.
int PresentedFrame(const TBaseAnimateForm& form) {
  // Leaves before the screen is sampled, so the background of an empty view is not taken for a
  // frame number.
  if (form.Controller.ShownFrame() < 0) {
    return -1;
  }
  // The target rectangle is relative to AnimationBox, but the grab below takes window coordinates,
  // hence mapTo. The centre also stays clear of the scaled frame's edges.
  const Rect& target = form.Controller.TargetRect();
  const QPoint centre = form.AnimationBox->mapTo(
      &form, QPoint((target.Left + target.Right) / 2, (target.Top + target.Bottom) / 2));
  const QImage shot =
      form.screen()->grabWindow(form.winId(), centre.x(), centre.y(), 1, 1).toImage();
  const QRgb rgb = shot.pixel(0, 0);
  // Rebuilds the 5-5-5 pixel word from the top five bits of each channel, whatever the low three
  // bits became on the way to the screen. Frame 2 holds 102: green 3 and blue 6 give 3 * 32 + 6 =
  // 102, and subtracting the base returns 2.
  const int word = (qRed(rgb) >> 3) << 10 | (qGreen(rgb) >> 3) << 5 | qBlue(rgb) >> 3;
  return word - kFrameBase;
}

// Runs the event loop for `milliseconds`.
void RunEventLoop(int milliseconds) {
  QEventLoop loop;
  // Timer ticks and queued calls are delivered only while an event loop runs, so tests that wait
  // for playback need this.
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Delivers the press synchronously and straight to `target`, whether or not it has the focus, so
// its effect can be checked on the next line. No key release follows.
void SendKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
}

}  // namespace

// Each test builds its own window, so no playback state carries over; only the temporary directory
// is shared, and it is removed with this object.
class PlayerWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // A window that has loaded `frames` frames and started playing; halted unless asked.
  std::unique_ptr<TBaseAnimateForm> Start(int frames, bool cycling, bool halt = true) {
    auto form = std::make_unique<TBaseAnimateForm>();
    form->SelfRun(WriteProgramFile(dir_, frames, cycling).toStdString());
    // Halting leaves the window at frame 0 with the timer off, so only the test's own calls move
    // the frame.
    if (halt) form->Controller.ButtonsClick(SpeedButton::Stop);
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
    // The null check must come first: a failed QVERIFY2 returns from the test, so the lines below
    // never use a missing button. Passing `name` shows which button failed.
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
    // The up-down keeps a position of its own beside the box's text, so both are checked to start
    // at 100.
    QCOMPARE(form.findChild<UpDownControl*>(QStringLiteral("udFramePause"))->Position(), 100);
    // The untouched interval equals the shown pause. Once text is set, the interval is one more
    // than the number, as in pauseBox, where 250 gives 251.
    QCOMPARE(form.PlayTimer->interval(), 100);
    QCOMPARE(form.PlayTimer->timerType(), Qt::PreciseTimer);
    QVERIFY(!form.PlayTimer->isActive());
    QVERIFY(form.Controller.Stopped());
    QVERIFY(!form.Controller.Loaded());
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::black));
  }

  void playBarLayout() {
    TBaseAnimateForm form;
    for (QToolButton* button : form.SpeedButtons()) {
      QCOMPARE(button->size(), QSize(26, 26));
      QCOMPARE(button->y(), 1);
    }
    // Neighbours are one pixel apart: a button at 1 is 26 wide, so the next starts at 1 + 26 + 1 =
    // 28. The 2-pixel bevel at 82 puts SaveBMPButton at 85. The hidden SaveAnimationButton takes
    // no space in this row.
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
    // The up-down lies inside the pause box: it starts 15 pixels before the box's right end and is
    // 14 wide, which leaves one pixel of the box's edge visible.
    QCOMPARE(form.udFramePause->geometry(), QRect(169 + form.FramePause->width() - 15, 6, 14, 18));
    // Showing the window is enough to enable this button; it was disabled in
    // componentsBeforeLoading, and no file is loaded here either.
    QVERIFY(form.ResetSizeButton->isEnabled());
    QVERIFY(!form.SaveAnimationButton->isVisible());
  }

  void startsPlayingSizedToTheFrame() {
    auto form = Start(3, true, /*halt=*/false);
    QCOMPARE(form->windowTitle(), QStringLiteral("Korveld Tarvomi: scene.dat"));
    QVERIFY(!form->Controller.Stopped());
    QVERIFY(form->PlayTimer->isActive());
    // An index, not a count: three frames end at 2.
    QCOMPARE(form->Controller.LastFrameIndex(), 2);
    QCOMPARE(form->Controller.FrameIndex(), 0);
    QCOMPARE(PresentedFrame(*form), 0);
    QCOMPARE(form->Controller.SourceRect(), (Rect{0, 0, 60, 40}));
    // The play bar is wider than the 60 x 40 frame: the view takes its width, and the frame
    // keeps its proportions at the view's centre; every control shows.
    const int viewWidth = form->AnimationBox->width();
    // A view made just for the frame would be 61 wide, one more than the frame, as the height is
    // 41 for 40 rows. Anything wider shows that the play bar set the width.
    QVERIFY(viewWidth > 61);
    QCOMPARE(form->AnimationBox->height(), 41);
    // Centres the frame in the view's width less that one extra pixel. A view 301 wide would give
    // (301 - 1 - 60) / 2 = 120 and a target from 120 to 180.
    const int left = (viewWidth - 1 - 60) / 2;
    QCOMPARE(form->Controller.TargetRect(), (Rect{left, 0, left + 60, 40}));
    // Measured with the widest text, so the label still fits when the frame number grows.
    QVERIFY(form->FrameLabel->x() + form->FrameLabel->fontMetrics().horizontalAdvance(
                                        QLatin1String(kFrameLabelWidestText)) <=
            viewWidth);
    QCOMPARE(form->Notebook1->currentWidget(), form->PlayingPage);
    QVERIFY(!form->Reversing->isChecked());
    QCOMPARE(form->Controller.Lock().FrameWidth, 60);
    QCOMPARE(form->Controller.Lock().FrameHeight, 40);
    // Reversing is the opposite of the cycling flag: a file recorded as not cycling opens with the
    // button down.
    auto pingPong = Start(2, false, false);
    QVERIFY(pingPong->Reversing->isChecked());
    QVERIFY(!pingPong->Controller.Cycling());
  }

  // The buttons reach the controller, and what it presents reaches the screen.
  void buttonsDriveThePlayback() {
    auto form = Start(4, true, false);
    form->StopButton->click();
    QVERIFY(form->Controller.Stopped());
    QVERIFY(!form->PlayTimer->isActive());
    QVERIFY(form->PlayButton->isEnabled() && form->StepButton->isEnabled());
    QVERIFY(!form->StopButton->isEnabled());
    QList<int> seen;
    // One step more than the frames after 0, so the last one must wrap from 3 to 0. Each number is
    // read from the screen, which also proves that a step paints at once.
    for (int i = 0; i < 4; ++i) {
      form->StepButton->click();
      seen << PresentedFrame(*form);
    }
    QCOMPARE(seen, (QList<int>{1, 2, 3, 0}));
    // Two clicks bring cycling back on before Play is pressed.
    form->Reversing->click();
    QVERIFY(!form->Controller.Cycling());
    form->Reversing->click();
    QVERIFY(form->Controller.Cycling());
    form->PlayButton->click();
    QVERIFY(form->PlayTimer->isActive());
    QVERIFY(!form->PlayButton->isEnabled() && !form->StepButton->isEnabled());
  }

  void pauseBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("interval");
    // The interval is the typed number plus one.
    QTest::newRow("250") << "250"
                         << "250" << 251;
    // The letter is dropped and the remaining digits join: "2a5" becomes 25, and the interval 26.
    QTest::newRow("letter among digits") << "2a5"
                                         << "25" << 26;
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

  void startsWithTheRecordedPause_data() {
    QTest::addColumn<quint32>("duration");
    QTest::addColumn<QString>("pause");
    QTest::addColumn<int>("arrows");
    QTest::addColumn<int>("interval");
    // With no recorded duration the defaults stay, including an interval equal to the pause.
    QTest::newRow("none recorded") << 0u << QStringLiteral("100") << 100 << 100;
    // The duration is in microseconds: 40,000 is 40 ms, shown as 39 because the interval is the
    // pause plus one.
    QTest::newRow("25 frames a second") << 40'000u << QStringLiteral("39") << 39 << 40;
    // The box shows 1999, above the 1000 at which the arrows stop, so the up-down keeps its
    // initial position of 100 while the timer still gets the full 2000 ms.
    QTest::newRow("beyond the arrows' range")
        << 2'000'000u << QStringLiteral("1999") << 100 << 2000;
  }
  void startsWithTheRecordedPause() {
    QFETCH(quint32, duration);
    // The third value is the index of the last frame, so 1 means two frames. Each picture below
    // needs 20 * 10 = 200 pixels.
    StreamSettings settings{20, 10, 1, true, duration, "clip.mp4"};
    const std::string path = dir_.filePath(QStringLiteral("recorded")).toStdString();
    testing::WriteAnimationFile(
        path, settings, {std::vector<std::uint16_t>(200, 1), std::vector<std::uint16_t>(200, 2)});
    TBaseAnimateForm form;
    form.SelfRun(path);
    QTEST(form.FramePause->text(), "pause");
    QTEST(form.udFramePause->Position(), "arrows");
    QTEST(form.PlayTimer->interval(), "interval");
  }

  void upDownStepsThePause() {
    TBaseAnimateForm form;
    form.show();
    form.FramePause->setFocus();
    // The key goes to the pause box, not to the up-down, and moves the pause by 10. The two Down
    // presses below then take 110 to 90.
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
    // Delete follows Home on purpose: if the box obeyed both, the first digit would go and the
    // typed 4 would give "234".
    for (const int key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_End}) {
      SendKey(form->FramePause, key);
    }
    SendKey(form->FramePause, Qt::Key_4, QStringLiteral("4"));
    QCOMPARE(form->FramePause->text(), QStringLiteral("1234"));  // the cursor never moved
    // Backspace, unlike Delete, still edits the text.
    SendKey(form->FramePause, Qt::Key_Backspace, QStringLiteral("\b"));
    QCOMPARE(form->FramePause->text(), QStringLiteral("123"));
    // Escape stops playback even while the box has the focus, and its control character must not
    // end up in the text.
    SendKey(form->FramePause, Qt::Key_Escape, QStringLiteral("\x1b"));
    QVERIFY(form->Controller.Stopped());
    QCOMPARE(form->FramePause->text(), QStringLiteral("123"));
  }

  void escapeOnTheWindowStops() {
    auto form = Start(3, true, false);
    SendKey(form.get(), Qt::Key_Escape, QStringLiteral("\x1b"));
    QVERIFY(form->Controller.Stopped());
    QVERIFY(!form->PlayTimer->isActive());
    SendKey(form.get(), Qt::Key_Escape, QStringLiteral("\x1b"));  // while halted: no change
    QVERIFY(form->Controller.Stopped());
    QVERIFY(form->PlayButton->isEnabled());
  }

  void activationGivesNoControlTheFocus() {
    auto form = Start(3, true, false);
    form->activateWindow();
    // The window system reports activation later, through events, so QTRY_VERIFY runs the event
    // loop until it arrives.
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
    form->Controller.ButtonsClick(SpeedButton::Step);
    form->Controller.ButtonsClick(SpeedButton::Step);  // frame 2, halted
    // Unlike update(), repaint() paints before it returns, so the grab below sees the result.
    form->AnimationBox->repaint();
    QCOMPARE(PresentedFrame(*form), 2);
    // Play (cycling) goes back to frame 0, which the next tick presents, not a repaint: the view
    // keeps showing frame 2 until then.
    form->Controller.ButtonsClick(SpeedButton::Play);
    form->AnimationBox->repaint();
    // ShownFrame is the frame last presented, not the current position. No event loop runs after
    // Play, so no tick can present frame 0 in between.
    QCOMPARE(form->Controller.ShownFrame(), 2);
    QCOMPARE(PresentedFrame(*form), 2);
  }

  // The window's events are handled while the frames load: closing the loading strip ends the
  // load, and the program, at once.
  void closingWhileLoadingEndsTheLoad() {
    auto form = std::make_unique<TBaseAnimateForm>();
    const QString path = WriteProgramFile(dir_, 50, true);
    // The close is queued rather than made inside the progress signal, so it takes effect only if
    // the load handles events while it runs. With the form as context, calls still waiting are
    // dropped when it is destroyed.
    QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, form.get(),
                     [&form] { QTimer::singleShot(0, form.get(), [&form] { form->close(); }); });
    const StartResult started = form->SelfRun(path.toStdString());
    QCOMPARE(started.Outcome, StartResult::Kind::Closed);
    QVERIFY(!form->Controller.Loaded());
    QVERIFY(!form->Controller.LoadInProgress());
  }

  void resetSizeReturnsToFullSize() {
    auto form = Start(2, true);
    const QSize full = form->size();
    const Rect fullTarget = form->Controller.TargetRect();
    // The added height is the limit: 40 + 30 gives a frame 70 high, which at 60 x 40 proportions
    // needs only 105 pixels of width.
    form->resize(full.width() + 40, full.height() + 30);
    QCOMPARE(form->Controller.TargetRect().Bottom - form->Controller.TargetRect().Top, 70);
    form->ResetSizeButton->click();
    QCOMPARE(form->size(), full);
    QCOMPARE(form->Controller.TargetRect(), fullTarget);
  }

  void playsUnderARealEventLoop() {
    auto form = Start(4, true, false);
    // The shortest pause lets many ticks fit into the 200 ms below. The label reads "Frame" until
    // a step replaces it with a number.
    form->FramePause->setText(QStringLiteral("0"));
    RunEventLoop(200);
    QVERIFY2(form->FrameLabel->text() != QStringLiteral("Frame"), "no tick stepped");
  }

  void closingWhilePlayingReleasesTheFrames() {
    // The window deletes itself after closing, so the unique_ptr must give it up or it would later
    // delete a dead object. The QPointer turns null when that happens.
    auto form = Start(4, true, false).release();
    QPointer<TBaseAnimateForm> guard(form);
    form->close();
    // Closing empties the controller at once, but the window object lives until its deferred
    // delete is delivered, so `form` may still be used here.
    QVERIFY(form->Controller.Stopped());
    QVERIFY(!form->PlayTimer->isActive());
    QVERIFY(!form->Controller.Loaded());
    QCOMPARE(form->Controller.ShownFrame(), -1);
    form->Controller.PlayThisFrame();  // a late tick does nothing
    form->Controller.AnimationBoxPaint();
    // No event loop runs in this test, so the deferred delete is delivered by hand. After this
    // line `form` dangles and only `guard` may be read.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());  // the window is released after closing
  }
};

// Supplies main() with a QApplication and runs the private slots, once per row where a matching
// _data slot exists. The .moc include below is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(PlayerWindowTest)
#include "PlayerWindowTest.moc"
