/*
 * Builds the player's window out of Qt widgets and carries out on them what Controller decides.
 * Button clicks, timer ticks, pause text, keys, resizes and closing go from Qt to Controller,
 * which answers through the small setter methods. A frame goes from PresentFrame into
 * shownPicture_, whose pixels shownImage_ reads in place, and from there to the screen when
 * AnimationBox paints and calls DrawShownFrame. The constructor makes the widgets and FormCreate
 * then measures and places them; SelfRun comes after that and loads the animation while it handles
 * the window's events. Size and position of the outer window go through sizing_.
 */
#include "player/linux/TBaseAnimateForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "playback/PlayBar.h"
#include "playback/PlayBarLayout.h"
#include "player/linux/Glyphs.h"
#include "player/linux/PaintBox.h"
#include "player/linux/SaveFileDialog.h"
#include "stream/ByteSource.h"

namespace tarvomi::qt {
namespace {

// Name, hint and checkable state come from the glyph's table entry. The button starts disabled
// until EnableButton turns it on, and takes no focus, so a click leaves the keyboard where it was.
// The parent owns it.
QToolButton* MakeSpeedButton(QWidget* parent, Glyph glyph) {
  const SpeedButtonEntry& entry = EntryOf(glyph);
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(entry.Name));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setIcon(GlyphIcon(glyph));
  button->setIconSize(QSize(GlyphSide(glyph), GlyphSide(glyph)));
  button->setToolTip(QLatin1String(entry.Hint));
  button->setAccessibleName(QLatin1String(entry.Hint));
  button->setCheckable(entry.Checkable);
  button->setEnabled(false);
  return button;
}

}  // namespace

std::filesystem::path RunningProgramPath() {
  // The link itself, not the path it names: it opens the running program's bytes even when
  // the file was renamed or deleted after the start.
  return "/proc/self/exe";
}

TBaseAnimateForm::TBaseAnimateForm() : QWidget(nullptr) {
  setObjectName(QStringLiteral("BaseAnimateForm"));
  setWindowIcon(WindowIcon());
  const QPalette standard = QApplication::palette();
  QPalette black = standard;
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  QFont font{QString::fromLatin1(kFontName)};
  font.setStyleHint(QFont::SansSerif);
  // A size in pixels, not points, keeps the text from growing with the screen's resolution
  // setting; the play bar is laid out in pixels around it.
  font.setPixelSize(kFontPixels);
  setFont(font);
  resize(kFormWidth, kFormHeight);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  // The play bar keeps the desktop's colours; only the view area is black. Each role is set
  // explicitly, so that the bar does not inherit the window's black.
  QPalette bar = standard;
  // setColor marks a role as set on this palette even when the colour is unchanged, and a role so
  // marked is not taken from the parent.
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base,
                                         QPalette::Text, QPalette::Button, QPalette::ButtonText}) {
    bar.setColor(role, standard.color(role));
  }
  Panel1->setPalette(bar);
  Panel1->setAutoFillBackground(true);
  Panel1->setGeometry(0, 0, kFormWidth, kPanelHeight);

  Notebook1 = new QStackedWidget(Panel1);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  Notebook1->setGeometry(Panel1->contentsRect());
  // The pages are made without a parent; addWidget hands them to Notebook1, which then owns them.
  ReadingPage = new QWidget;
  ReadingPage->setObjectName(QStringLiteral("ReadingPage"));
  PlayingPage = new QWidget;
  PlayingPage->setObjectName(QStringLiteral("PlayingPage"));
  Notebook1->addWidget(ReadingPage);
  Notebook1->addWidget(PlayingPage);
  Notebook1->setCurrentWidget(PlayingPage);

  ProgressLabel = new QLabel(ReadingPage);
  ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
  ProgressLabel->setGeometry(0, 0, kFormWidth, kLabelHeight);
  ProgressBar = new QProgressBar(ReadingPage);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, kProgressMaximum);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setGeometry(0, kLabelHeight, kFormWidth, kProgressBarHeight);

  PlayButton = MakeSpeedButton(PlayingPage, Glyph::Play);
  StopButton = MakeSpeedButton(PlayingPage, Glyph::Stop);
  StepButton = MakeSpeedButton(PlayingPage, Glyph::Step);
  SaveAnimationButton = MakeSpeedButton(PlayingPage, Glyph::SaveAnimation);
  SaveBMPButton = MakeSpeedButton(PlayingPage, Glyph::SaveImages);
  Reversing = MakeSpeedButton(PlayingPage, Glyph::Reversing);
  ResetSizeButton = MakeSpeedButton(PlayingPage, Glyph::ResetSize);
  Bevel1 = new BevelLine(PlayingPage);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel2 = new BevelLine(PlayingPage);
  Bevel2->setObjectName(QStringLiteral("Bevel2"));
  FramePause = new QLineEdit(PlayingPage);
  FramePause->setObjectName(QLatin1String(kPauseBox.Name));
  FramePause->setFixedHeight(kPauseBox.Height);
  FramePause->setToolTip(QLatin1String(kPauseBox.Hint));
  FramePause->setAccessibleName(QLatin1String(kPauseBox.Hint));
  FrameLabel = new FrameCounterLabel(PlayingPage);
  FrameLabel->setObjectName(QStringLiteral("FrameLabel"));
  FrameLabel->setFixedHeight(kLabelHeight);
  // Qt no longer clears the label before it paints, so the label's paint has to cover its whole
  // area.
  FrameLabel->setAttribute(Qt::WA_OpaquePaintEvent);
  FramePause->installEventFilter(this);  // the pause box's keys
  udFramePause = new UpDownControl(PlayingPage);
  udFramePause->setObjectName(QLatin1String(kPauseBox.ArrowsName));
  // The buddy comes first, because SetPosition writes the start value into its text. textChanged
  // is connected further down, so this first text does not reach Controller.
  udFramePause->SetBuddy(FramePause);
  udFramePause->SetPosition(kPauseBox.Initial);

  SaveAnimationDialog = new SaveFileDialog(this);
  SaveAnimationDialog->setObjectName(QStringLiteral("SaveAnimationDialog"));
  SaveAnimationDialog->setSizeGripEnabled(true);
  connect(SaveAnimationDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    // Only the user's changes while the dialog is open count.
    if (settingUpDialog_) return;
    // Controller counts the file types from 1, as SaveDialogRequest does: the first name, i = 0,
    // is reported as type 1.
    for (int i = 0; i < 2; ++i) {
      if (filter == QLatin1String(kExportFilterNames[i])) {
        Controller.SaveAnimationDialogTypeChange(i + 1);
      }
    }
  });

  AnimationBox = new PaintBox(*this, this);
  AnimationBox->setObjectName(QStringLiteral("AnimationBox"));

  PlayTimer = new QTimer(this);
  PlayTimer->setObjectName(QStringLiteral("PlayTimer"));
  // Qt's default coarse timer may be off by 5 percent, 5 ms on a pause of 100 ms; the precise one
  // aims at the millisecond.
  PlayTimer->setTimerType(Qt::PreciseTimer);
  PlayTimer->setInterval(Controller.PlayInterval());
  connect(PlayTimer, &QTimer::timeout, this, [this] { Controller.PlayTimerTimer(); });

  const auto buttons = SpeedButtons();
  // A button's place in the array is taken as its Glyph value, so the order in SpeedButtons
  // decides which action a click runs.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    connect(buttons[i], &QToolButton::clicked, this,
            [this, glyph = static_cast<Glyph>(i)] { Controller.SpeedButtonClick(glyph); });
  }
  // When Controller returns corrected digits, setText calls this handler again from within. That
  // ends as soon as Controller returns nothing or the very text in the box, since textChanged
  // comes only when the text differs.
  connect(FramePause, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (const auto digits = Controller.FramePauseChange(text.toStdString())) {
      FramePause->setText(QString::fromStdString(*digits));  // raises this handler once more
    }
  });
  // Connected after the pages were added and the first one chosen, so that building the window
  // does not run FormShow. From here on a change of page does.
  connect(Notebook1, &QStackedWidget::currentChanged, this, &TBaseAnimateForm::FormShow);

  // NoFocus refuses the focus by click and Tab only; the setFocus calls in SelfRun and eventFilter
  // still give it to the window.
  setFocusPolicy(Qt::NoFocus);
  // Comes last because it reads the fonts, heights and arrow width of the finished widgets.
  FormCreate();
}

TBaseAnimateForm::~TBaseAnimateForm() = default;

// The order must be that of the Glyph values and of kSpeedButtonEntrys, as callers index the array
// with both. The array takes its size from the table: an entry added there without a button here
// would leave a null pointer at the end, which the loops over the array would follow.
std::array<QToolButton*, kSpeedButtonEntrys.size()> TBaseAnimateForm::SpeedButtons() const {
  return {PlayButton,    StopButton, StepButton,     SaveAnimationButton,
          SaveBMPButton, Reversing,  ResetSizeButton};
}

// --- Start-up ------------------------------------------------------------------------------

void TBaseAnimateForm::FormCreate() {
  setWindowTitle(QStringLiteral("Tarvomi"));
  ProgressLabel->setText(QStringLiteral("ProgressLabel"));
  FrameLabel->setText(QStringLiteral("Frame"));

  const int frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, FramePause);
  // Room for the widest text, the arrows, the frame on both sides and the margins. With a text of
  // 30 pixels, arrows of 16, a frame of 2 and margins of 4 it is 30 + 16 + 2 * 2 + 4 = 54.
  const int pauseWidth =
      FramePause->fontMetrics().horizontalAdvance(QLatin1String(kPauseBox.WidestText)) +
      udFramePause->width() + 2 * frameWidth + kPauseBox.TextMargins;
  // The layout is worked out from plain numbers alone, so whatever it depends on has to be
  // measured from the widgets here first.
  PlayBarMeasures measures;
  measures.GlyphHeight = PlayButton->iconSize().height();
  measures.PauseWidth = pauseWidth;
  measures.PauseHeight = FramePause->height();
  measures.FrameLabelHeight = FrameLabel->height();
  measures.FrameLabelTextWidth =
      FrameLabel->fontMetrics().horizontalAdvance(QLatin1String(kFrameLabelWidestText));
  measures.ProgressLabelHeight = ProgressLabel->height();
  measures.ProgressBarHeight = ProgressBar->height();
  measures.PanelHeight = Panel1->height();
  measures.NotebookHeight = Notebook1->height();
  measures.NotebookClientHeight = Notebook1->contentsRect().height();
  const PlayBarLayout layout = LayOutPlayBar(measures);

  const int s = layout.ButtonSize;
  const auto buttons = SpeedButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->setGeometry(layout.ButtonLeft(static_cast<Glyph>(i)), layout.ButtonTop, s, s);
  }
  Bevel1->setGeometry(layout.Bevel1Left, layout.BevelTop, layout.BevelWidth, s);
  Bevel2->setGeometry(layout.Bevel2Left, layout.BevelTop, layout.BevelWidth, s);
  FramePause->setGeometry(layout.PauseLeft, layout.PauseTop, pauseWidth, FramePause->height());
  FrameLabel->setGeometry(layout.FrameLabelLeft, layout.FrameLabelTop, kFrameLabelWidth,
                          FrameLabel->height());
  // The layout may give the panel another height than it was built with; LayOutPanel then fits the
  // pages and the view to it.
  Panel1->resize(Panel1->width(), layout.PanelHeight);
  playBarWidth_ = layout.Width;
  LayOutPanel();
}

// Opens the file, loads it step by step and returns how that ended: Failed with the cause when the
// file does not open, Closed when the user closed the window during the load, otherwise what
// Controller reports. The opened source is a local, so it lives until the load is over.
StartResult TBaseAnimateForm::SelfRun(const std::filesystem::path& programPath, bool givenFile) {
  // Leaves only the play bar's height: the window is a strip while it loads.
  resize(width(), Panel1->height());
  // A Wayland window cannot place itself: shown as the loading strip, it would keep the strip's
  // top edge and grow from there, off the screen's bottom. It maps once at its playing size.
  const bool showStrip = !sizing_.OnWayland();
  if (showStrip) show();
  // The window itself holds the keyboard focus: activating it gives no control the focus, and
  // keys reach the window's handlers until the user clicks or tabs into the pause box.
  setFocus();
  sizing_.WaitUntilFramed();
  sizing_.FitOuterSize();
  // Lets the strip appear before the file is opened. Clicks and keys are not dropped; they wait
  // for the next processEvents without this flag.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  Result<FileByteSource> opened = FileByteSource::Open(programPath);
  if (!opened) {
    return StartResult{StartResult::Kind::Failed, opened.Message(), opened.Error().Code};
  }
  FileByteSource& program = *opened;
  // The frames load one at a time, the window's events handled between them: the strip moves,
  // repaints and closes while a long load runs. (Before the event loop runs, a closed window is
  // not deleted yet.)
  std::optional<StartResult> started =
      Controller.BeginSelfRun(program, programPath.native(), givenFile);
  // An empty result means that frames are still to come. The check must stand between the events
  // and the next step: a close handled in processEvents ends the load, and ContinueSelfRun must
  // not run after it.
  while (!started) {
    QCoreApplication::processEvents();
    if (!Controller.LoadInProgress()) return StartResult{StartResult::Kind::Closed, {}, {}};
    started = Controller.ContinueSelfRun();
  }
  // On Wayland the window has stayed hidden until now; it is shown only for a load that succeeded.
  if (*started && !showStrip) show();
  return *started;
}

// Runs on each show of the window and on each change of page, so its steps must bear repeating.
void TBaseAnimateForm::FormShow() {
  const auto buttons = SpeedButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (!kSpeedButtonEntrys[i].Shown) buttons[i]->hide();
  }
  // The pause box and its arrows have the same parent, PlayingPage, so the box's coordinates serve
  // for the arrows unchanged.
  const UpDownBounds bounds = PlaceUpDownBounds(static_cast<std::int16_t>(FramePause->x()),
                                                static_cast<std::int16_t>(FramePause->y()),
                                                static_cast<std::int16_t>(FramePause->width()),
                                                static_cast<std::int16_t>(FramePause->height()));
  udFramePause->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  // Keeps the arrows in front wherever their bounds overlap the pause box.
  udFramePause->raise();
  Controller.FormShow();
}

// --- What the controller shows -------------------------------------------------------------

// Frames are drawn from 32-bit pixels: drawn 1:1 that is a plain copy, where a 15-bit image is
// converted on every draw. The image reads the shown picture's pixels where they lie.
void TBaseAnimateForm::PrepareFrames(std::int32_t width, std::int32_t height) {
  shownPicture_.Prepare(width, height);
  // The image owns no pixels, so it has to be made anew whenever shownPicture_ is prepared again.
  // A row takes 4 bytes a pixel, 1280 bytes at a width of 320; the cast comes before the
  // multiplication so that the product is formed in the wider type.
  shownImage_ = QImage(reinterpret_cast<const uchar*>(shownPicture_.Pixels()), width, height,
                       static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
}

// The picture must be stored before ShowFrame, which outside a paint repaints at once and gets
// back to DrawShownFrame before it returns.
void TBaseAnimateForm::PresentFrame(const BitmapRecord& frame, std::int32_t index) {
  shownPicture_.Show(frame, index);
  AnimationBox->ShowFrame();
}

// Draws nothing and returns false when the stored picture is not the frame Controller counts as
// shown, so that an outdated picture does not reach the screen.
bool TBaseAnimateForm::DrawShownFrame(QPainter& painter) {
  if (!shownPicture_.Holds(Controller.ShownFrame())) {
    return false;
  }
  const Rect& targetRect = Controller.TargetRect();
  const Rect& sourceRect = Controller.SourceRect();
  // Right and Bottom lie just outside the area: Left 10 and Right 330 make a width of 320. Where
  // source and target differ in size, drawImage scales.
  const QRect target(targetRect.Left, targetRect.Top, targetRect.Right - targetRect.Left,
                     targetRect.Bottom - targetRect.Top);
  const QRect source(sourceRect.Left, sourceRect.Top, sourceRect.Right - sourceRect.Left,
                     sourceRect.Bottom - sourceRect.Top);
  painter.drawImage(target, shownImage_, source);
  return true;
}

void TBaseAnimateForm::SetFrameLabel(std::string_view text) {
  FrameLabel->ShowTextNow(text);
}

void TBaseAnimateForm::EnableButton(SpeedButton button, bool enabled) {
  SpeedButtons()[static_cast<std::size_t>(GlyphOf(button))]->setEnabled(enabled);
}

void TBaseAnimateForm::CheckReversing(bool down) {
  // setChecked raises toggled but not clicked, and only clicked is connected, so this does not
  // come back to Controller as a click.
  Reversing->setChecked(down);
}

// A real change of page also runs FormShow, and with it Controller.FormShow, before this returns.
// The repaint draws the page at once instead of waiting for the event loop.
void TBaseAnimateForm::ShowPage(PlayerPage page) {
  Notebook1->setCurrentWidget(page == PlayerPage::Reading ? ReadingPage : PlayingPage);
  Notebook1->repaint();
}

void TBaseAnimateForm::SetProgressText(std::string_view text) {
  // The length is passed along because a string_view need not end in a zero byte.
  ProgressLabel->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  ProgressLabel->repaint();
}

void TBaseAnimateForm::ShowMessage(PlayerMessage message, std::string_view detail) {
  const MessageText text = TextOf(message);
  const QString shown = QString::fromStdString(MessageBodyOf(message, detail));
  // The load error comes while the window is hidden and has no owner.
  QMessageBox box(text.Icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromLatin1(text.Caption), shown, QMessageBox::Ok,
                  message == PlayerMessage::LoadError ? nullptr : this);
  box.setTextFormat(Qt::PlainText);  // a file's name is shown as it is, never as markup
  // exec returns once the user closes the box. Until then it runs an event loop of its own, so
  // timer ticks and paints still arrive.
  box.exec();
}

void TBaseAnimateForm::SetCaption(std::string_view caption) {
  setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

// Qt keeps override cursors on a stack: each call with true needs exactly one with false, or the
// wait cursor stays.
void TBaseAnimateForm::SetWaitCursor(bool waiting) {
  if (waiting) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

std::int32_t TBaseAnimateForm::PanelHeight() const {
  return Panel1->height();
}

Rect TBaseAnimateForm::WorkArea() const {
  return sizing_.WorkArea();
}

ClientSize TBaseAnimateForm::ViewSize() const {
  return ClientSize{AnimationBox->width(), AnimationBox->height()};
}

// Does nothing to a visible window, so the page and the stacking order then stay as they are.
void TBaseAnimateForm::EnsureShown() {
  if (!isVisible()) {
    show();
    raise();
    ShowPage(PlayerPage::Playing);
  }
}

void TBaseAnimateForm::HideWindow() {
  hide();
}

void TBaseAnimateForm::CloseWindow() {
  close();
}

// A value the arrows can hold goes through them, so that their position and the text agree. One
// outside their range is written as text only, which shows it unchanged. Either way a changed text
// reaches Controller.FramePauseChange.
void TBaseAnimateForm::SetPause(std::int32_t milliseconds) {
  if (milliseconds >= kPauseBox.Minimum && milliseconds <= kPauseBox.Maximum) {
    udFramePause->SetPosition(milliseconds);  // writes the text
  } else {
    FramePause->setText(QString::number(milliseconds));
  }
}

void TBaseAnimateForm::SetTimerInterval(std::int32_t milliseconds) {
  // On a running timer this starts the wait over with the new interval.
  PlayTimer->setInterval(milliseconds);
}

void TBaseAnimateForm::StartTimer() {
  PlayTimer->start();
}

void TBaseAnimateForm::StopTimer() {
  PlayTimer->stop();
}

// --- View ------------------------------------------------------------------------------------

void TBaseAnimateForm::LayOutPanel() {
  // The panel is sized first, since the lines below read its contents area and its height.
  Panel1->setGeometry(0, 0, width(), Panel1->height());
  Notebook1->setGeometry(Panel1->contentsRect());
  ProgressLabel->resize(Notebook1->width(), ProgressLabel->height());
  ProgressBar->resize(Notebook1->width(), ProgressBar->height());
  // The view gets what the panel leaves. In a window 50 high with a panel of 60 that would be -10,
  // which is held at 0.
  AnimationBox->setGeometry(0, Panel1->height(), width(), std::max(0, height() - Panel1->height()));
}

// The layout comes before Controller.FormResize, so that ViewSize already gives the new size when
// Controller asks. spontaneous() is true for a change that came from the window system and false
// for one the program made.
void TBaseAnimateForm::resizeEvent(QResizeEvent* event) {
  sizing_.Reported(event->spontaneous());
  LayOutPanel();
  Controller.FormResize();
  sizing_.Resized(event->spontaneous());
}

ClientSize TBaseAnimateForm::ClientArea() const {
  return sizing_.ClientArea();
}

WindowBounds TBaseAnimateForm::OuterBounds() const {
  return sizing_.OuterBounds();
}

void TBaseAnimateForm::SetOuterBounds(const WindowBounds& bounds) {
  sizing_.SetOuterBounds(bounds);
}

void TBaseAnimateForm::RestoreWindow() {
  sizing_.Restore();
}

// sizing_ only gets to see the message; whether it is used up is left to QWidget.
bool TBaseAnimateForm::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  sizing_.NativeEvent(eventType, message);
  return QWidget::nativeEvent(eventType, message, result);
}

void TBaseAnimateForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  sizing_.Reported(event->spontaneous());
  sizing_.Moved(event->spontaneous());
}

void TBaseAnimateForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) sizing_.StateChanged();
}

// --- Keys and the window's own events ----------------------------------------------------------

PlayerKey TBaseAnimateForm::KeyOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Escape:
      return PlayerKey::Escape;
    case Qt::Key_Tab:
      return PlayerKey::Tab;
    case Qt::Key_Backtab:
      return PlayerKey::BackTab;
    case Qt::Key_Up:
      return PlayerKey::Up;
    case Qt::Key_Down:
      return PlayerKey::Down;
    default:
      break;
  }
  // matches follows the desktop's key bindings, so Ctrl+Insert counts as a copy just as Ctrl+C
  // does.
  if (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Paste) ||
      event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Undo)) {
    return PlayerKey::Clipboard;
  }
  const QString text = event.text();
  // Backspace is named by its key because its text is a control character and would fail isPrint.
  // The key 7 gives Character, while Ctrl+A, whose text is a control character too, ends as Other.
  if ((!text.isEmpty() && text.front().isPrint()) || event.key() == Qt::Key_Backspace) {
    return PlayerKey::Character;
  }
  return PlayerKey::Other;
}

// Carries out a key-down's action; true when the key-down is used up by it.
bool TBaseAnimateForm::CarryOut(KeyAction action) {
  switch (action) {
    case KeyAction::FocusNext:
    case KeyAction::FocusPrevious:
      return false;  // Qt moves between the controls that take the focus
    case KeyAction::PauseUp:
    case KeyAction::PauseDown:
      udFramePause->Step(action == KeyAction::PauseUp ? 1 : -1);
      return true;
    case KeyAction::Edit:
      return false;  // the box edits with it
    // Nothing is left to do on the widgets, but the key still counts as used up.
    case KeyAction::Stop:
    case KeyAction::Consume:
      break;
  }
  return true;
}

// A key is reported in up to two steps: first as a key-down, then, if it carries text, as a
// character by its first UTF-16 unit. The letter a gives both, the second with 97; an arrow key
// has no text and gives only the first. The event is accepted in any case, so CarryOut's answer is
// not needed here.
void TBaseAnimateForm::keyPressEvent(QKeyEvent* event) {
  CarryOut(Controller.FormKeyDown(KeyOf(*event)));
  if (!event->text().isEmpty()) {
    Controller.FormKeyPress(event->text().front().unicode());
  }
  event->accept();
}

bool TBaseAnimateForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FramePause && event->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
    // Activating the window gives no control the focus: Qt hands it back to the pause box
    // when the window becomes active again, and the window takes it instead, once Qt is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The focus may have moved on before this queued call runs, hence the second look. Since
          // the call is bound to the window, Qt drops it if the window is gone by then.
          if (FramePause->hasFocus()) setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    return false;
  }
  if (watched != FramePause || event->type() != QEvent::KeyPress) {
    return QWidget::eventFilter(watched, event);
  }
  // True keeps the key from the pause box; false lets the box handle it. A key carried out as
  // PauseUp is swallowed, one carried out as Edit is typed.
  return CarryOut(Controller.FramePauseKeyDown(KeyOf(*static_cast<QKeyEvent*>(event))));
}

void TBaseAnimateForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!firstShowDone_) {
    firstShowDone_ = true;
    // Only the first show centres the window, so one that was hidden and shown again keeps its
    // place. On a free area of 1920 x 1040 at 0, 0 the centre is 959, 519, and a window of 400 x
    // 60 goes to 759, 489.
    const QRect available = screen()->availableGeometry();
    move(available.center().x() - width() / 2, available.center().y() - height() / 2);
  }
  FormShow();
}

void TBaseAnimateForm::closeEvent(QCloseEvent* event) {
  // Ends a load in progress, which SelfRun notices after its round of events.
  Controller.FormClose();
  shownPicture_.Forget();
  // Qt deletes the window later from the event loop, not inside this event, so a SelfRun still on
  // the call stack can return.
  setAttribute(Qt::WA_DeleteOnClose);
  event->accept();
}

// --- Export ----------------------------------------------------------------------------------

std::optional<SaveDialogResult> TBaseAnimateForm::RunSaveDialog(const SaveDialogRequest& request) {
  // The same dialog serves each export. An empty result means that the user cancelled or chose no
  // file.
  QStringList filters;
  for (const char* filter : kExportFilterNames) filters << QLatin1String(filter);
  SaveAnimationDialog->setWindowTitle(QLatin1String(request.Title));
  // Keeps the filterSelected handler from taking this set-up for a choice of the user's.
  settingUpDialog_ = true;
  SaveAnimationDialog->setNameFilters(filters);
  // FilterIndex counts from 1 and must name one of the filters: 1 selects filters.at(0).
  SaveAnimationDialog->selectNameFilter(filters.at(request.FilterIndex - 1));
  settingUpDialog_ = false;
  // Without a folder in the request the dialog stays in the one it has. The folder is set before
  // the name, which is taken relative to it.
  if (!request.InitialFolder.empty()) {
    SaveAnimationDialog->setDirectory(QFile::decodeName(request.InitialFolder.c_str()));
  }
  SaveAnimationDialog->selectFile(QFile::decodeName(request.InitialName.c_str()));
  SaveAnimationDialog->setDefaultSuffix(QString::fromStdString(request.DefaultExtension));
  if (SaveAnimationDialog->exec() != QDialog::Accepted ||
      SaveAnimationDialog->selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  SaveDialogResult result;
  // Names pass through decodeName on the way in and encodeName on the way out, so that Controller
  // gets bytes in the file system's encoding.
  result.FileName = QFile::encodeName(SaveAnimationDialog->selectedFiles().front()).toStdString();
  result.FilterIndex =
      static_cast<int>(filters.indexOf(SaveAnimationDialog->selectedNameFilter())) + 1;
  return result;
}

void TBaseAnimateForm::SetPosition(int position) {
  // QProgressBar ignores a value outside its range, so an overshoot would leave the bar where it
  // was. With a maximum of 100, a position of 103 is shown as 100.
  ProgressBar->setValue(std::min(position, ProgressBar->maximum()));
  ProgressBar->repaint();
}

}  // namespace tarvomi::qt
