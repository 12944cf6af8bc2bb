#include "player/TBaseAnimateForm.h"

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
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "playback/PlayBar.h"
#include "playback/PlayBarLayout.h"
#include "player/Glyphs.h"
#include "player/PaintBox.h"
#include "player/SaveFileDialog.h"
#include "player/X11Desktop.h"
#include "stream/ByteSource.h"

namespace tarvomi::qt {
namespace {

// How often a running drag looks whether the mouse button is still held.
constexpr int kDragWatchMilliseconds = 20;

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

Rect ToRect(const QRect& r) {
  return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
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
  font.setPixelSize(kFontPixels);
  setFont(font);
  resize(kFormWidth, kFormHeight);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  // The play bar keeps the desktop's colours; only the view area is black. Each role is set
  // explicitly, so that the bar does not inherit the window's black.
  QPalette bar = standard;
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
  FrameLabel->setAttribute(Qt::WA_OpaquePaintEvent);
  FramePause->installEventFilter(this);  // the pause box's keys
  udFramePause = new UpDownControl(PlayingPage);
  udFramePause->setObjectName(QLatin1String(kPauseBox.ArrowsName));
  udFramePause->SetRange(kPauseBox.Minimum, kPauseBox.Maximum);
  udFramePause->SetIncrement(kPauseBox.Increment);
  udFramePause->SetBuddy(FramePause);
  udFramePause->SetPosition(kPauseBox.Initial);

  SaveAnimationDialog = new SaveFileDialog(this);
  SaveAnimationDialog->setObjectName(QStringLiteral("SaveAnimationDialog"));
  SaveAnimationDialog->setSizeGripEnabled(true);
  connect(SaveAnimationDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    // Only the user's changes while the dialog is open count.
    if (settingUpDialog_) return;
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
  PlayTimer->setTimerType(Qt::PreciseTimer);
  PlayTimer->setInterval(Controller.PlayInterval());
  connect(PlayTimer, &QTimer::timeout, this, [this] { Controller.PlayTimerTimer(); });

  dragWatchTimer_ = new QTimer(this);
  dragWatchTimer_->setInterval(kDragWatchMilliseconds);
  connect(dragWatchTimer_, &QTimer::timeout, this, &TBaseAnimateForm::WatchDragEnd);

  const auto buttons = SpeedButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    connect(buttons[i], &QToolButton::clicked, this,
            [this, glyph = static_cast<Glyph>(i)] { Controller.SpeedButtonClick(glyph); });
  }
  connect(FramePause, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (const auto digits = Controller.FramePauseChange(text.toStdString())) {
      FramePause->setText(QString::fromStdString(*digits));  // raises this handler once more
    }
  });
  connect(Notebook1, &QStackedWidget::currentChanged, this, &TBaseAnimateForm::FormShow);

  setFocusPolicy(Qt::NoFocus);
  FormCreate();
}

TBaseAnimateForm::~TBaseAnimateForm() = default;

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
  const int pauseWidth =
      FramePause->fontMetrics().horizontalAdvance(QLatin1String(kPauseBox.WidestText)) +
      udFramePause->width() + 2 * frameWidth + kPauseBox.TextMargins;
  PlayBarMeasures measures;
  measures.GlyphHeight = PlayButton->iconSize().height();
  measures.PauseWidth = pauseWidth;
  measures.PauseHeight = FramePause->height();
  measures.FrameLabelHeight = FrameLabel->height();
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
  Panel1->resize(Panel1->width(), layout.PanelHeight);
  LayOutPanel();
}

StartResult TBaseAnimateForm::SelfRun(const std::filesystem::path& programPath, bool givenFile) {
  resize(width(), Panel1->height());
  // A Wayland window cannot place itself: shown as the loading strip, it would keep the strip's
  // top edge and grow from there, off the screen's bottom. It maps once at its playing size.
  const bool showStrip = !OnWayland();
  if (showStrip) show();
  // The window itself holds the keyboard focus: activating it gives no control the focus, and
  // keys reach the window's handlers until the user clicks or tabs into the pause box.
  setFocus();
  WaitUntilFramed();
  FitOuterSize();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  FileByteSource program(programPath);
  const StartResult started = Controller.SelfRun(program, programPath.native(), givenFile);
  if (started && !showStrip) show();
  return started;
}

// The window manager's frame around the client area, read once it is stated (see X11Desktop).
// A platform without a window manager (offscreen) has no frame.
std::optional<FrameExtents> TBaseAnimateForm::Frame() const {
  if (!OnX11()) return FrameExtents{};
  if (!frameMargins_) frameMargins_ = ReadFrameExtents(winId());
  return frameMargins_;
}

// The outer rectangle: the client area and the frame around it.
Rect TBaseAnimateForm::OuterRect() const {
  const FrameExtents frame = Frame().value_or(FrameExtents{});
  return ToRect(
      geometry().marginsAdded(QMargins(frame.Left, frame.Top, frame.Right, frame.Bottom)));
}

bool TBaseAnimateForm::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  if (IsFrameExtentsChange(eventType, message)) {
    frameMargins_.reset();  // read again when next needed
    QMetaObject::invokeMethod(this, &TBaseAnimateForm::AdoptLateFrame, Qt::QueuedConnection);
  }
  return QWidget::nativeEvent(eventType, message, result);
}

// The outer size added to the client size; none while the frame is not known.
QSize TBaseAnimateForm::FrameExtra() const {
  const FrameExtents frame = Frame().value_or(FrameExtents{});
  return QSize(frame.Left + frame.Right, frame.Top + frame.Bottom);
}

// The proportions of the outer window as sized at the playback start. The window manager
// applies sizes and reports its frame asynchronously, so the outer size is the client size
// asked for then plus the frame; the frame may become known only later, and is taken again
// before each drag is corrected (it does not change, so neither does the ratio once known).
void TBaseAnimateForm::TakeAspect() {
  const QSize extra = FrameExtra();
  Controller.TakeAspect(Controller.StartClientSize().Width + extra.width(),
                        Controller.StartClientSize().Height + extra.height());
}

// Lets the window manager map and frame the strip, so that it shows while loading and its
// frame is known to the sizing that follows. Input waits; only window system events run. A
// window manager that is late is not waited for longer: its frame is taken when it comes.
void TBaseAnimateForm::WaitUntilFramed() {
  constexpr int kFramingMilliseconds = 1000;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QElapsedTimer waited;
  waited.start();
  while (!Frame() && !waited.hasExpired(kFramingMilliseconds)) {
    QThread::msleep(5);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// The window's outer width becomes 724 pixels and it is centred on its screen. The outer
// minimum of 50 x 50 and the centre need the frame: while it is unknown the client has no
// minimum (the loading strip keeps its height), and both are set again when it arrives.
void TBaseAnimateForm::FitOuterSize() {
  ApplyFrameMinimum();
  const QSize extra = FrameExtra();
  const QRect available = screen()->availableGeometry();
  const int outerHeight = height() + extra.height();
  SetOuterBounds(WindowBounds{available.center().x() - kFormWidth / 2,
                              available.center().y() - outerHeight / 2, kFormWidth, outerHeight});
}

void TBaseAnimateForm::ApplyFrameMinimum() {
  if (!Frame()) {
    setMinimumSize(0, 0);
    return;
  }
  const QSize extra = FrameExtra();
  setMinimumSize(std::max(1, kMinimumOuterSide - extra.width()),
                 std::max(1, kMinimumOuterSide - extra.height()));
}

// Called on every move and resize and when the window manager states another frame: when the
// frame differs from the one the last placement assumed (none, or one the window manager
// changed afterwards), the minimum is set again and the window placed again around the centre
// it was given, its client size unchanged. A window the user has moved or sized stays where it
// is.
void TBaseAnimateForm::AdoptLateFrame() {
  const WindowPlacement::FrameAdoption adoption = placement_.AdoptFrame(Frame());
  if (adoption.NewFrame) ApplyFrameMinimum();
  if (adoption.PlaceAt) SetOuterBounds(*adoption.PlaceAt);
}

void TBaseAnimateForm::FormShow() {
  SaveAnimationButton->hide();
  const UpDownBounds bounds = PlaceUpDownBounds(static_cast<std::int16_t>(FramePause->x()),
                                                static_cast<std::int16_t>(FramePause->y()),
                                                static_cast<std::int16_t>(FramePause->width()),
                                                static_cast<std::int16_t>(FramePause->height()));
  udFramePause->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  udFramePause->raise();
  Controller.FormShow();
}

// --- What the controller shows -------------------------------------------------------------

// Frames are drawn from 32-bit pixels: drawn 1:1 that is a plain copy, where a 15-bit image is
// converted on every draw. The image reads the shown picture's pixels where they lie.
void TBaseAnimateForm::PrepareFrames(std::int32_t width, std::int32_t height) {
  shownPicture_.Prepare(width, height);
  shownImage_ = QImage(reinterpret_cast<const uchar*>(shownPicture_.Pixels()), width, height,
                       static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
}

void TBaseAnimateForm::PresentFrame(const BitmapRecord& frame) {
  shownPicture_.Show(frame);
  AnimationBox->ShowFrame();
}

bool TBaseAnimateForm::DrawShownFrame(QPainter& painter) {
  if (!shownPicture_.Holds(Controller.ShownFrame())) {
    return false;
  }
  const Rect& targetRect = Controller.TargetRect();
  const Rect& sourceRect = Controller.SourceRect();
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
  Reversing->setChecked(down);
}

void TBaseAnimateForm::ShowPage(PlayerPage page) {
  Notebook1->setCurrentWidget(page == PlayerPage::Reading ? ReadingPage : PlayingPage);
  Notebook1->repaint();
}

void TBaseAnimateForm::SetProgressText(std::string_view text) {
  ProgressLabel->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  ProgressLabel->repaint();
}

void TBaseAnimateForm::ShowMessage(PlayerMessage message) {
  const MessageText text = TextOf(message);
  // The load error comes while the window is hidden and has no owner.
  QMessageBox box(text.Icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromLatin1(text.Caption), QString::fromLatin1(text.Text),
                  QMessageBox::Ok, message == PlayerMessage::LoadError ? nullptr : this);
  box.exec();
}

void TBaseAnimateForm::SetCaption(std::string_view caption) {
  setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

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

ClientSize TBaseAnimateForm::ViewSize() const {
  return ClientSize{AnimationBox->width(), AnimationBox->height()};
}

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

void TBaseAnimateForm::SetTimerInterval(std::int32_t milliseconds) {
  PlayTimer->setInterval(milliseconds);
}

void TBaseAnimateForm::StartTimer() {
  PlayTimer->start();
}

void TBaseAnimateForm::StopTimer() {
  PlayTimer->stop();
}

// --- View ------------------------------------------------------------------------------------

// While the last placement stands, the size and position it asked for (see WindowPlacement).
ClientSize TBaseAnimateForm::ClientArea() const {
  return placement_.ClientArea(Frame(), ClientSize{width(), height()});
}

WindowBounds TBaseAnimateForm::OuterBounds() const {
  return placement_.OuterBounds(Frame(), OuterRect());
}

// The window takes no size below its minimum: a smaller request is raised to it here, so that the
// placement (and the proportions taken from it) are those of the window as it really is.
void TBaseAnimateForm::SetOuterBounds(const WindowBounds& requested) {
  if (boundsAfterRestore_) {
    boundsAfterRestore_ = requested;  // see RestoreWindow
    return;
  }
  const QSize extra = FrameExtra();
  WindowBounds bounds = requested;
  bounds.Width = std::max(bounds.Width, minimumWidth() + extra.width());
  bounds.Height = std::max(bounds.Height, minimumHeight() + extra.height());
  const Rect client = placement_.Place(bounds, Frame());
  setGeometry(client.Left, client.Top, client.Right - client.Left, client.Bottom - client.Top);
}

// Window managers differ in what a size asked of a maximised window does; the state is left
// first, so that the window is never left marked maximised at another size.
void TBaseAnimateForm::RestoreWindow() {
  constexpr Qt::WindowStates kEnlarged = Qt::WindowMaximized | Qt::WindowFullScreen;
  if (!(windowState() & kEnlarged)) {
    boundsAfterRestore_.reset();  // a compositor that never answered: this size is taken at once
    return;
  }
  setWindowState(windowState() & ~kEnlarged);
  // A Wayland window keeps its maximised size until the compositor says otherwise (a buffer of
  // another size before that is a protocol error): the size asked for next waits for it.
  if (OnWayland()) boundsAfterRestore_.emplace();
}

void TBaseAnimateForm::LayOutPanel() {
  Panel1->setGeometry(0, 0, width(), Panel1->height());
  Notebook1->setGeometry(Panel1->contentsRect());
  ProgressLabel->resize(Notebook1->width(), ProgressLabel->height());
  ProgressBar->resize(Notebook1->width(), ProgressBar->height());
  AnimationBox->setGeometry(0, Panel1->height(), width(), std::max(0, height() - Panel1->height()));
}

void TBaseAnimateForm::resizeEvent(QResizeEvent* event) {
  placement_.Reported(ToRect(geometry()), event->spontaneous());
  LayOutPanel();
  Controller.FormResize();
  AdoptLateFrame();
  TrackUserDrag(event->spontaneous());
  KeepRatioOnWayland(event->spontaneous());
}

bool TBaseAnimateForm::OnWayland() const {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// On Wayland the compositor proposes each size of a resize and a window may take less: it takes
// the largest size of the playback's proportions within the one proposed. Once the compositor
// has sized the window after its return from a maximised state, the size asked for meanwhile
// is taken.
void TBaseAnimateForm::KeepRatioOnWayland(bool spontaneous) {
  if (!OnWayland() || !spontaneous) return;
  constexpr Qt::WindowStates kEnlarged = Qt::WindowMaximized | Qt::WindowFullScreen;
  if (boundsAfterRestore_ && !(windowHandle()->windowStates() & kEnlarged)) {
    const WindowBounds bounds = *boundsAfterRestore_;
    boundsAfterRestore_.reset();
    if (bounds.Width > 0) SetOuterBounds(bounds);
    return;
  }
  if (!Controller.PlaybackStarted() || (windowState() & kEnlarged)) return;
  const Rect fitted = LargestWithRatio(width(), height(), Controller.AspectRatio());
  if (fitted.Right != width() || fitted.Bottom != height()) resize(fitted.Right, fitted.Bottom);
}

void TBaseAnimateForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placement_.Reported(ToRect(geometry()), event->spontaneous());
  AdoptLateFrame();
  TrackUserDrag(event->spontaneous());
}

void TBaseAnimateForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    // Maximising and restoring are no drags.
    dragWatchTimer_->stop();
    placement_.StateChanged(OuterRect());
  }
}

// A border or corner on the left or top moves the window and sizes it, often in two separate
// events; the window manager resizes the window while the drag runs, and correcting in the
// middle would fight it. So the drag is corrected once it has ended (see WindowPlacement).
void TBaseAnimateForm::TrackUserDrag(bool spontaneous) {
  const bool maximised = (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
  if (placement_.TrackChange(OuterRect(), spontaneous, Controller.PlaybackStarted(), maximised,
                             &PointerButtonHeld)) {
    dragWatchTimer_->start();
  }
}

void TBaseAnimateForm::WatchDragEnd() {
  const Rect dragged = OuterRect();
  const std::optional<Rect> start = placement_.PollDrag(dragged, PointerButtonHeld());
  if (!start) return;
  dragWatchTimer_->stop();
  TakeAspect();
  const Rect corrected = Controller.WMSizing(SizingEdgeOf(*start, dragged), dragged, *start);
  placement_.Settled(corrected);
  if (corrected != dragged) {
    SetOuterBounds(WindowBounds{corrected.Left, corrected.Top, corrected.Right - corrected.Left,
                                corrected.Bottom - corrected.Top});
  }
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
      return PlayerKey::Other;
  }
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
    case KeyAction::Stop:
    case KeyAction::Consume:
      break;
  }
  return true;
}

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
          if (FramePause->hasFocus()) setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    return false;
  }
  if (watched != FramePause || event->type() != QEvent::KeyPress) {
    return QWidget::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (!CarryOut(Controller.FramePauseKeyDown(KeyOf(*key)))) {
    return false;
  }
  // The key-down itself is consumed; what it types still edits the box: characters,
  // Backspace and the clipboard keys.
  const QString text = key->text();
  const bool typesCharacter =
      !text.isEmpty() && (text.front().isPrint() || key->key() == Qt::Key_Backspace);
  const bool clipboard = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
                         key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo);
  if ((typesCharacter && key->key() != Qt::Key_Escape) || clipboard) {
    return false;
  }
  return true;
}

void TBaseAnimateForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!firstShowDone_) {
    firstShowDone_ = true;
    const QRect available = screen()->availableGeometry();
    move(available.center().x() - width() / 2, available.center().y() - height() / 2);
  }
  FormShow();
}

void TBaseAnimateForm::closeEvent(QCloseEvent* event) {
  Controller.FormClose();
  shownPicture_.Forget();
  setAttribute(Qt::WA_DeleteOnClose);
  event->accept();
}

// --- Export ----------------------------------------------------------------------------------

std::optional<SaveDialogResult> TBaseAnimateForm::RunSaveDialog(const SaveDialogRequest& request) {
  QStringList filters;
  for (const char* filter : kExportFilterNames) filters << QLatin1String(filter);
  SaveAnimationDialog->setWindowTitle(QLatin1String(request.Title));
  settingUpDialog_ = true;
  SaveAnimationDialog->setNameFilters(filters);
  SaveAnimationDialog->selectNameFilter(filters.at(request.FilterIndex - 1));
  settingUpDialog_ = false;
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
  result.FileName = QFile::encodeName(SaveAnimationDialog->selectedFiles().front()).toStdString();
  result.FilterIndex =
      static_cast<int>(filters.indexOf(SaveAnimationDialog->selectedNameFilter())) + 1;
  return result;
}

void TBaseAnimateForm::SetPosition(int position) {
  ProgressBar->setValue(std::min(position, ProgressBar->maximum()));
  ProgressBar->repaint();
}

}  // namespace tarvomi::qt
