/*
 * Builds the player's main window and carries messages between Windows and Controller, which
 * decides what happens. The constructor makes the window, then its child controls, then measures
 * and places them; SelfRun shows the loading strip and pumps messages while frames load. Input,
 * ticks and resizes arrive through FormProc or ContainerProc and meet in HandleFormMessage, which
 * calls Controller. Controller answers through the methods that present frames, set texts, move
 * the window and run the timer. The window's user data links the static procedures to the object.
 */
#include "player/windows/TBaseAnimateForm.h"

#include <commctrl.h>
#include <commdlg.h>
#include <mmsystem.h>

#include <algorithm>
#include <cwchar>

#include "playback/PlayBar.h"
#include "playback/PlayBarLayout.h"
#include "player/windows/SaveDialog.h"
#include "player/windows/resources.h"

namespace tarvomi::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"TBaseAnimateForm";
constexpr wchar_t kContainerClass[] = L"TarvomiContainer";
constexpr wchar_t kViewClass[] = L"TarvomiAnimationBox";

// The stream's texts are single bytes, each its own character (Latin-1).
std::wstring FromLatin1(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  // The step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen
  // to 0xFFE9 instead of 0x00E9.
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

// Finds the form from any of its child windows by way of the top-level window's user data. The
// result is null before WM_NCCREATE has stored the pointer and after the destructor has cleared
// it, so callers test it.
TBaseAnimateForm* FormOf(HWND window) {
  HWND root = GetAncestor(window, GA_ROOT);
  return reinterpret_cast<TBaseAnimateForm*>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

void RegisterClasses(HINSTANCE instance, WNDPROC form, WNDPROC container, WNDPROC view,
                     HICON icon) {
  // Window classes belong to the process, so a second form reuses the first registration, and the
  // arguments of later calls have no effect.
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW formClass{};
  formClass.cbSize = sizeof(formClass);
  formClass.lpfnWndProc = form;
  formClass.hInstance = instance;
  formClass.hIcon = icon;
  formClass.hIconSm = icon;
  formClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  formClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  formClass.lpszClassName = kFormClass;
  RegisterClassExW(&formClass);

  // Starts as a copy of the form's class, so the size, instance and cursor carry over and just the
  // differing fields are set.
  WNDCLASSEXW containerClass = formClass;
  containerClass.lpfnWndProc = container;
  containerClass.hIcon = nullptr;
  containerClass.hIconSm = nullptr;
  containerClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  containerClass.lpszClassName = kContainerClass;
  RegisterClassExW(&containerClass);

  WNDCLASSEXW viewClass = containerClass;
  viewClass.lpfnWndProc = view;
  viewClass.hbrBackground = nullptr;  // the view paints every pixel itself
  viewClass.lpszClassName = kViewClass;
  RegisterClassExW(&viewClass);
}

HWND MakeChild(const wchar_t* windowClass, const wchar_t* text, DWORD style, HWND parent, int x = 0,
               int y = 0, int width = 0, int height = 0, DWORD exStyle = 0) {
  return CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                         height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TBaseAnimateForm::TBaseAnimateForm() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                                      ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Asks for a timer resolution of one millisecond, which short play periods depend on. The
  // destructor's timeEndPeriod(1) must match this call.
  timeBeginPeriod(1);
  // The program's icon in its resources (made from the window icon's pixels), as Explorer shows
  // it.
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TARVOMI_ICON_RESOURCE));
  RegisterClasses(GetModuleHandleW(nullptr), &TBaseAnimateForm::FormProc,
                  &TBaseAnimateForm::ContainerProc, &TBaseAnimateForm::ViewProc, icon_);
  // A negative height asks for a character height in pixels; a positive one would be taken as the
  // cell height, with the internal leading included.
  font_ = CreateFontW(-kFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, FromLatin1(kFontName).c_str());
  // Passing this lets FormProc store the pointer during WM_NCCREATE, so BaseAnimateForm is already
  // set before the call returns. Panel1 is still null at that point, which keeps the messages of
  // creation in the default handling.
  BaseAnimateForm =
      CreateWindowExW(0, kFormClass, L"Tarvomi", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      kFormWidth, kFormHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // The order counts from here: the timer needs the window's handle, CreateComponents needs the
  // parent window, and FormCreate measures and moves the controls that CreateComponents made.
  playTimer_.SetWindow(BaseAnimateForm);
  CreateComponents();
  FormCreate();
}

TBaseAnimateForm::~TBaseAnimateForm() {
  StopTimer();
  if (BaseAnimateForm != nullptr) {
    // With the pointer cleared, FormProc sends the messages of DestroyWindow to the default
    // handling. The WM_DESTROY case therefore does not run from here, and no message reaches a
    // form that is half destroyed.
    SetWindowLongPtrW(BaseAnimateForm, GWLP_USERDATA, 0);
    DestroyWindow(BaseAnimateForm);
  }
  if (font_ != nullptr) DeleteObject(font_);
  timeEndPeriod(1);
}

// Makes the controls from the outside in, as a child needs its parent's handle: the panel holds
// the notebook, and the notebook holds the reading and playing pages. Most sizes given here are
// provisional, as FormCreate and LayOutPanel place the controls afterwards.
void TBaseAnimateForm::CreateComponents() {
  Panel1 = MakeChild(kContainerClass, L"", WS_CLIPCHILDREN, BaseAnimateForm, 0, 0, kFormWidth,
                     panelHeight_);
  Notebook1 = MakeChild(kContainerClass, L"", WS_CLIPCHILDREN, Panel1);
  // Made without WS_VISIBLE, unlike the controls from MakeChild: the two pages cover the same
  // area, and ShowPage switches between them.
  ReadingPage = CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                Notebook1, nullptr, GetModuleHandleW(nullptr), nullptr);
  PlayingPage = MakeChild(kContainerClass, L"", WS_CLIPCHILDREN, Notebook1);
  ProgressLabel = MakeChild(L"STATIC", L"ProgressLabel", SS_LEFT | SS_NOPREFIX, ReadingPage, 0, 0,
                            kFormWidth, kLabelHeight);
  ProgressBar = MakeChild(PROGRESS_CLASSW, L"", 0, ReadingPage, 0, kLabelHeight, kFormWidth,
                          kProgressBarHeight);
  SendMessageW(ProgressBar, PBM_SETRANGE32, 0, kProgressMaximum);

  speedButtons_.Create(PlayingPage, BaseAnimateForm);
  Bevel1 = MakeChild(L"STATIC", L"", SS_ETCHEDVERT, PlayingPage);
  Bevel2 = MakeChild(L"STATIC", L"", SS_ETCHEDVERT, PlayingPage);
  FramePause = MakeChild(L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS,
                         PlayingPage, 0, 0, 0, kPauseBox.Height, WS_EX_CLIENTEDGE);
  FrameLabel = MakeChild(L"STATIC", L"Frame", SS_LEFT | SS_NOPREFIX, PlayingPage, 0, 0,
                         kFrameLabelWidth, kLabelHeight);
  // The window's key handler for the pause box goes first; the up-down's arrow keys, whose
  // handler is installed on the box after it, come before it.
  SetWindowSubclass(FramePause, &TBaseAnimateForm::PauseProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // Attaching the up-down and setting its position write into the pause box, which raises
  // EN_CHANGE. The flag makes Command ignore those notices, so Controller does not take the
  // initial value for typed input.
  settingPause_ = true;
  udFramePause = MakeChild(UPDOWN_CLASSW, L"", UDS_SETBUDDYINT | UDS_ARROWKEYS, PlayingPage);
  SendMessageW(udFramePause, UDM_SETBUDDY, reinterpret_cast<WPARAM>(FramePause), 0);
  SendMessageW(udFramePause, UDM_SETRANGE32, kPauseBox.Minimum, kPauseBox.Maximum);
  // A single entry that applies from second 0, so holding an arrow down does not speed up the
  // steps.
  UDACCEL step{0, static_cast<UINT>(kPauseBox.Increment)};
  SendMessageW(udFramePause, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
  SendMessageW(udFramePause, UDM_SETPOS32, 0, kPauseBox.Initial);
  settingPause_ = false;

  AnimationBox = MakeChild(kViewClass, L"", 0, BaseAnimateForm);

  for (HWND control : {ProgressLabel, FrameLabel, FramePause}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  // Has to follow speedButtons_.Create, which makes the tooltip window that the hint is added to.
  speedButtons_.AddHint(FramePause, kPauseBox.Hint);
}

// Measures the widest texts in the real font, has LayOutPlayBar compute the positions from them,
// and moves the controls there. It ends by fitting the panel to the window with the height the
// layout returned.
void TBaseAnimateForm::FormCreate() {
  SetWindowTextW(BaseAnimateForm, L"Tarvomi");
  SetWindowTextW(ProgressLabel, L"ProgressLabel");
  SetWindowTextW(FrameLabel, L"Frame");

  HDC dc = GetDC(FramePause);
  // A device context starts with the system font, so font_ is selected for the measuring, and the
  // old font is put back before the context is released.
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE digits{};
  const std::wstring widest = FromLatin1(kPauseBox.WidestText);
  GetTextExtentPoint32W(dc, widest.c_str(), static_cast<int>(widest.size()), &digits);
  SIZE label{};
  const std::wstring widestLabel = FromLatin1(kFrameLabelWidestText);
  GetTextExtentPoint32W(dc, widestLabel.c_str(), static_cast<int>(widestLabel.size()), &label);
  SelectObject(dc, old);
  ReleaseDC(FramePause, dc);
  // Asked for the up-down's width alone; its real position is worked out in FormShow, once the
  // pause box is in place.
  const UpDownBounds updown = PlaceUpDownBounds(0, 0, 0, kPauseBox.Height);
  // Room for the text, the up-down and a sunken edge on both sides, plus the margins. With 30
  // pixels of digits, an up-down of 16 and edges of 2, that is 30 + 16 + 4 = 50 before the
  // margins.
  const int pauseWidth =
      digits.cx + updown.Width + 2 * GetSystemMetrics(SM_CXEDGE) + kPauseBox.TextMargins;

  PlayBarMeasures measures;
  measures.GlyphHeight = GlyphSide(Glyph::Play);
  measures.PauseWidth = pauseWidth;
  measures.PauseHeight = kPauseBox.Height;
  measures.FrameLabelTextWidth = label.cx;
  measures.PanelHeight = panelHeight_;
  // The 4 pixels are the panel's 2-pixel border above and below, the same inset that LayOutPanel
  // uses; the two must agree.
  measures.NotebookHeight = panelHeight_ - 4;
  measures.NotebookClientHeight = panelHeight_ - 4;
  const PlayBarLayout layout = LayOutPlayBar(measures);
  const int s = layout.ButtonSize;
  for (std::size_t i = 0; i < kSpeedButtonEntrys.size(); ++i) {
    const auto glyph = static_cast<Glyph>(i);
    MoveWindow(speedButtons_.For(glyph), layout.ButtonLeft(glyph), layout.ButtonTop, s, s, FALSE);
  }
  MoveWindow(Bevel1, layout.Bevel1Left, layout.BevelTop, layout.BevelWidth, s, FALSE);
  MoveWindow(Bevel2, layout.Bevel2Left, layout.BevelTop, layout.BevelWidth, s, FALSE);
  MoveWindow(FramePause, layout.PauseLeft, layout.PauseTop, pauseWidth, kPauseBox.Height, FALSE);
  MoveWindow(FrameLabel, layout.FrameLabelLeft, layout.FrameLabelTop, kFrameLabelWidth,
             kLabelHeight, FALSE);
  // Replaces the height that went into the measures. LayOutPanel, the loading strip and the size
  // limits read this field, so it is set before LayOutPanel runs.
  panelHeight_ = layout.PanelHeight;
  playBarWidth_ = layout.Width;
  LayOutPanel();
}

void TBaseAnimateForm::FormShow() {
  for (const SpeedButtonEntry& entry : kSpeedButtonEntrys) {
    if (!entry.Shown) ShowWindow(speedButtons_.For(entry.Picture), SW_HIDE);
  }
  RECT pause{};
  GetWindowRect(FramePause, &pause);
  // Turns both corners of the rectangle from screen coordinates into the page's, which
  // SetWindowPos expects for a child window.
  MapWindowPoints(nullptr, PlayingPage, reinterpret_cast<POINT*>(&pause), 2);
  const UpDownBounds bounds =
      PlaceUpDownBounds(static_cast<std::int16_t>(pause.left), static_cast<std::int16_t>(pause.top),
                        static_cast<std::int16_t>(pause.right - pause.left),
                        static_cast<std::int16_t>(pause.bottom - pause.top));
  // The up-down goes to the top of the order because it shares the pause box's area; the box has
  // WS_CLIPSIBLINGS and so does not paint over it.
  SetWindowPos(udFramePause, HWND_TOP, bounds.Left, bounds.Top, bounds.Width, bounds.Height, 0);
  Controller.FormShow();
}

// Opens the program file and runs the load on it. A file that does not open gives a Failed result
// with its message and error code, before any window is shown. The source is a local, which
// suffices because the other overload finishes the load before it returns.
StartResult TBaseAnimateForm::SelfRun(const std::wstring& programPath, bool givenFile) {
  Result<FileByteSource> opened = FileByteSource::Open(programPath);
  if (!opened) {
    return StartResult{StartResult::Kind::Failed, opened.Message(), opened.Error().Code};
  }
  return SelfRun(*opened, programPath, givenFile);
}

StartResult TBaseAnimateForm::SelfRun(ByteSource& program, const std::wstring& programPath,
                                      bool givenFile) {
  // The loading strip: the panel alone, 724 pixels wide outside, centred on the work area.
  RECT outer{0, 0, 0, panelHeight_};
  // Grows the client rectangle by the frame and caption, which makes its top negative, hence the
  // subtraction below. A client height of 30 with 31 pixels added above and 8 below gives 38 -
  // (-31) = 69.
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const WindowBounds strip = LoadingStripBounds(WorkArea(), outer.bottom - outer.top);
  SetWindowPos(BaseAnimateForm, nullptr, strip.Left, strip.Top, strip.Width, strip.Height,
               SWP_NOZORDER);
  ShowWindow(BaseAnimateForm, SW_SHOW);
  FormShow();
  SetFocus(BaseAnimateForm);
  // Paints the window at once, as no message is pumped until the first part of the load has
  // returned.
  UpdateWindow(BaseAnimateForm);
  // The frames load one at a time, the window's messages handled between them: the strip moves,
  // repaints and closes while a long load runs, and never shows as not responding.
  std::optional<StartResult> started =
      Controller.BeginSelfRun(program, Utf8FromWide(programPath), givenFile);
  while (!started) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // WM_DESTROY posts this message when the user closes the window during the load. It is taken
      // off the queue here, so the caller learns of the closing from the Closed result.
      if (message.message == WM_QUIT) return StartResult{StartResult::Kind::Closed, {}, {}};
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // A message handled above may have ended the load, so this is asked again before the next
    // step.
    if (!Controller.LoadInProgress()) return StartResult{StartResult::Kind::Closed, {}, {}};
    started = Controller.ContinueSelfRun();
  }
  return *started;
}

// Fits the panel and the view to the client area, and runs again on each WM_SIZE. The notebook
// lies 2 pixels inside the panel, which leaves the raised edge drawn by ContainerProc uncovered: a
// client width of 400 gives a notebook of 396. The limits at zero keep sizes from going negative
// when the client area is tiny or empty, as in a minimized window.
void TBaseAnimateForm::LayOutPanel() {
  RECT client{};
  GetClientRect(BaseAnimateForm, &client);
  const int width = client.right;
  MoveWindow(Panel1, 0, 0, width, panelHeight_, TRUE);
  const int notebookWidth = std::max(0, width - 4);
  const int notebookHeight = std::max(0, panelHeight_ - 4);
  MoveWindow(Notebook1, 2, 2, notebookWidth, notebookHeight, TRUE);
  MoveWindow(ReadingPage, 0, 0, notebookWidth, notebookHeight, TRUE);
  MoveWindow(PlayingPage, 0, 0, notebookWidth, notebookHeight, TRUE);
  MoveWindow(ProgressLabel, 0, 0, notebookWidth, kLabelHeight, TRUE);
  MoveWindow(ProgressBar, 0, kLabelHeight, notebookWidth, kProgressBarHeight, TRUE);
  MoveWindow(AnimationBox, 0, panelHeight_, width, std::max<int>(0, client.bottom - panelHeight_),
             TRUE);
}

// --- What the controller shows -------------------------------------------------------------

void TBaseAnimateForm::PrepareFrames(std::int32_t width, std::int32_t height) {
  shownPicture_.Prepare(width, height);
  shownInfo_ = BITMAPINFO{};
  shownInfo_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  shownInfo_.bmiHeader.biWidth = width;
  shownInfo_.bmiHeader.biHeight = -height;  // lines from the top
  shownInfo_.bmiHeader.biPlanes = 1;
  shownInfo_.bmiHeader.biBitCount = 32;
  shownInfo_.bmiHeader.biCompression = BI_RGB;
}

// Keeps the frame as the shown picture, then draws it straight to the view without waiting for a
// WM_PAINT. The picture is stored first because DrawShownFrame, and any later paint, reads it from
// there.
void TBaseAnimateForm::PresentFrame(const BitmapRecord& frame, std::int32_t index) {
  shownPicture_.Show(frame, index);
  if (Controller.PaintingView()) return;  // the paint under way draws it
  HDC dc = GetDC(AnimationBox);
  DrawShownFrame(dc);
  ReleaseDC(AnimationBox, dc);
}

// Stretches the stored picture from Controller's source rectangle to its target rectangle. If the
// stored picture is not the frame Controller now counts as shown, nothing is drawn and the result
// is false, which the painter passes on to Controller.
bool TBaseAnimateForm::DrawShownFrame(HDC dc) {
  if (!shownPicture_.Holds(Controller.ShownFrame())) {
    return false;
  }
  const Rect& target = Controller.TargetRect();
  const Rect& source = Controller.SourceRect();
  // Drops surplus lines when shrinking; the default mode would combine their colours bit by bit.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, target.Left, target.Top, target.Right - target.Left, target.Bottom - target.Top,
                source.Left, source.Top, source.Right - source.Left, source.Bottom - source.Top,
                shownPicture_.Pixels(), &shownInfo_, DIB_RGB_COLORS, SRCCOPY);
  return true;
}

void TBaseAnimateForm::PaintView() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(AnimationBox, &paint);
  RECT box{};
  GetClientRect(AnimationBox, &box);
  // Lets Controller decide which areas to fill and when to draw the picture, while the device
  // context stays in this method. The painter holds a reference to the form and the context, so it
  // is good only until EndPaint.
  class Painter final : public ViewPainter {
   public:
    Painter(TBaseAnimateForm& form, HDC dc) : form_(form), dc_(dc) {}
    void FillBlack(const Rect& area) override {
      const RECT black{area.Left, area.Top, area.Right, area.Bottom};
      FillRect(dc_, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    bool DrawShownPicture() override { return form_.DrawShownFrame(dc_); }

   private:
    TBaseAnimateForm& form_;
    HDC dc_;
  } painter(*this, dc);
  Controller.PaintView(painter, box.right, box.bottom);
  EndPaint(AnimationBox, &paint);
}

void TBaseAnimateForm::SetFrameLabel(std::string_view text) {
  wchar_t wide[64];
  // Leaves the last of the 64 places for the terminating null: a text of 80 characters is cut to
  // its first 63.
  const std::size_t length = std::min<std::size_t>(text.size(), 63);
  for (std::size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  wide[length] = L'\0';
  SetWindowTextW(FrameLabel, wide);
  // Repaints now, so the label keeps up with the frames even when other messages keep the queue
  // busy.
  UpdateWindow(FrameLabel);
}

void TBaseAnimateForm::EnableButton(SpeedButton button, bool enabled) {
  EnableWindow(speedButtons_.For(GlyphOf(button)), enabled ? TRUE : FALSE);
}

void TBaseAnimateForm::CheckReversing(bool down) {
  speedButtons_.SetDown(Glyph::Reversing, down);
}

void TBaseAnimateForm::ShowPage(PlayerPage page) {
  const bool reading = page == PlayerPage::Reading;
  ShowWindow(reading ? ReadingPage : PlayingPage, SW_SHOW);
  ShowWindow(reading ? PlayingPage : ReadingPage, SW_HIDE);
  UpdateWindow(Notebook1);
}

void TBaseAnimateForm::SetProgressText(std::string_view text) {
  SetWindowTextW(ProgressLabel, WideFromUtf8(text).c_str());
  UpdateWindow(ProgressLabel);
}

void TBaseAnimateForm::SetPosition(int position) {
  SendMessageW(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(std::min(position, kProgressMaximum)),
               0);
  UpdateWindow(ProgressBar);
}

void TBaseAnimateForm::ShowMessage(PlayerMessage message, std::string_view detail) {
  const MessageText text = TextOf(message);
  // The load error comes while the window is hidden and has no owner.
  HWND owner = message == PlayerMessage::LoadError ? nullptr : BaseAnimateForm;
  // The box runs its own message loop, so the form's handlers, ticks included, can run before this
  // call returns.
  MessageBoxW(owner, WideFromUtf8(MessageBodyOf(message, detail)).c_str(),
              WideFromUtf8(text.Caption).c_str(),
              MB_OK | (text.Icon == MessageIcon::Error ? MB_ICONERROR : 0));
}

void TBaseAnimateForm::SetCaption(std::string_view caption) {
  SetWindowTextW(BaseAnimateForm, WideFromUtf8(caption).c_str());
}

void TBaseAnimateForm::SetWaitCursor(bool waiting) {
  // Lasts until the pointer next moves over the window, when the default handling of WM_SETCURSOR
  // brings back the class's arrow.
  SetCursor(LoadCursorW(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}

WindowBounds TBaseAnimateForm::OuterBounds() const {
  RECT outer{};
  GetWindowRect(BaseAnimateForm, &outer);
  return WindowBounds{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
}

ClientSize TBaseAnimateForm::ClientArea() const {
  RECT client{};
  GetClientRect(BaseAnimateForm, &client);
  return ClientSize{client.right, client.bottom};
}

std::int32_t TBaseAnimateForm::PanelHeight() const {
  return panelHeight_;
}

// The work area of the monitor that shows most of the window.
Rect TBaseAnimateForm::WorkArea() const {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(BaseAnimateForm, MONITOR_DEFAULTTONEAREST), &monitor);
  return Rect{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
}

ClientSize TBaseAnimateForm::ViewSize() const {
  RECT view{};
  GetClientRect(AnimationBox, &view);
  return ClientSize{view.right, view.bottom};
}

void TBaseAnimateForm::SetOuterBounds(const WindowBounds& bounds) {
  // A change of size sends WM_SIZE before this call returns, so LayOutPanel and
  // Controller.FormResize run inside it.
  SetWindowPos(BaseAnimateForm, nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TBaseAnimateForm::RestoreWindow() {
  if (IsZoomed(BaseAnimateForm)) ShowWindow(BaseAnimateForm, SW_RESTORE);
}

void TBaseAnimateForm::EnsureShown() {
  // A window that is already visible keeps its page and its place in the order.
  if (!IsWindowVisible(BaseAnimateForm)) {
    ShowWindow(BaseAnimateForm, SW_SHOW);
    BringWindowToTop(BaseAnimateForm);
    ShowPage(PlayerPage::Playing);
  }
}

void TBaseAnimateForm::HideWindow() {
  ShowWindow(BaseAnimateForm, SW_HIDE);
}

void TBaseAnimateForm::CloseWindow() {
  // WM_DESTROY is handled during this call: the timer stops, Controller is told of the closing and
  // the quit message is posted.
  DestroyWindow(BaseAnimateForm);
}

// --- The play timer ------------------------------------------------------------------------

void TBaseAnimateForm::SetPause(std::int32_t milliseconds) {
  // A value in range goes through the up-down, so its position and the text agree. Other values
  // are written as text alone, since the up-down would limit them to its range. settingPause_ is
  // not set here, so a changed text comes back through Command to Controller.
  if (milliseconds >= kPauseBox.Minimum && milliseconds <= kPauseBox.Maximum) {
    SendMessageW(udFramePause, UDM_SETPOS32, 0, milliseconds);  // writes the text
  } else {
    SetWindowTextW(FramePause, WideFromUtf8(std::to_string(milliseconds)).c_str());
  }
}

void TBaseAnimateForm::SetTimerInterval(std::int32_t milliseconds) {
  playTimer_.SetInterval(milliseconds);
}

void TBaseAnimateForm::StartTimer() {
  playTimer_.Start();
}

void TBaseAnimateForm::StopTimer() {
  playTimer_.Stop();
}

// --- The save dialog -----------------------------------------------------------------------

std::optional<SaveDialogResult> TBaseAnimateForm::RunSaveDialog(const SaveDialogRequest& request) {
  // The dialog is modal, so this function is called from inside RunSaveDialog, on the same thread,
  // while the file type is being changed.
  return win32::RunSaveDialog(BaseAnimateForm, request, [this](int filterIndex) {
    Controller.SaveAnimationDialogTypeChange(filterIndex);
  });
}

// --- Window procedures ---------------------------------------------------------------------

void TBaseAnimateForm::Command(HWND control, WORD code) {
  if (control == FramePause) {
    if (code == EN_CHANGE && !settingPause_) {
      wchar_t text[64] = {};
      GetWindowTextW(FramePause, text, 64);
      // An empty result leaves the typed text alone. If Controller answers "12" to a typed "12a",
      // the box is rewritten and the caret goes to position 2. Controller has to accept its own
      // answer on the second pass, or the rewriting would not end.
      if (const auto digits = Controller.FramePauseChange(Utf8FromWide(text))) {
        SetWindowTextW(FramePause, WideFromUtf8(*digits).c_str());  // raises this handler once more
        // Typing goes on behind the digits kept, as in an edit box that refused a character.
        const auto end = static_cast<WPARAM>(digits->size());
        SendMessageW(FramePause, EM_SETSEL, end, static_cast<LPARAM>(end));
      }
    }
    return;
  }
  // An owner-drawn button reports the second of two quick clicks as a double click, so both codes
  // count as a click and fast clicking loses none.
  if (code != BN_CLICKED && code != BN_DOUBLECLICKED) {
    return;
  }
  // Speed buttons take no focus: it goes back to the window.
  if (GetFocus() == control) SetFocus(BaseAnimateForm);
  if (const std::optional<Glyph> glyph = speedButtons_.GlyphOf(control)) {
    Controller.SpeedButtonClick(*glyph);
  }
}

LRESULT CALLBACK TBaseAnimateForm::FormProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  // The first message that carries the creation parameters. Messages sent before it, such as
  // WM_GETMINMAXINFO, find no form and take the default path below.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* form = static_cast<TBaseAnimateForm*>(create->lpCreateParams);
    form->BaseAnimateForm = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TBaseAnimateForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr || form->Panel1 == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return form->HandleFormMessage(message, wParam, lParam);
}

// Handles the window's own messages as well as the control notices that ContainerProc passes on.
// The default case answers for BaseAnimateForm, so a container may forward only messages that have
// a case here.
LRESULT TBaseAnimateForm::HandleFormMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTickMessage:
    case WM_TIMER:
      // IsTick is asked even when the timer has been stopped, because it also releases the pending
      // flag that holds back the next tick.
      if (playTimer_.IsTick(message, wParam)) {
        ++TicksHandled;
        Controller.PlayTimerTimer();
      }
      return 0;
    case WM_COMMAND:
      Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case WM_DRAWITEM:
      speedButtons_.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The text background and the returned brush share the button face colour, so the labels
      // blend into the panel.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_SIZE:
      // The children are placed first, so that Controller finds the view's new size when it reacts
      // to the resize.
      LayOutPanel();
      Controller.FormResize();
      InvalidateRect(AnimationBox, nullptr, FALSE);
      return 0;
    case WM_SIZING:
      // The proportions stay locked while the user drags any border or corner.
      if (Controller.PlaybackStarted()) {
        // Windows passes the proposed rectangle by pointer, and the correction is written back
        // into it; TRUE says the message was handled.
        auto* proposed = reinterpret_cast<RECT*>(lParam);
        RECT current{};
        GetWindowRect(BaseAnimateForm, &current);
        const Rect corrected = Controller.WMSizing(
            static_cast<int>(wParam),
            Rect{proposed->left, proposed->top, proposed->right, proposed->bottom},
            Rect{current.left, current.top, current.right, current.bottom});
        *proposed = RECT{corrected.Left, corrected.Top, corrected.Right, corrected.Bottom};
      }
      return TRUE;
    case WM_GETMINMAXINFO: {
      // No maximum but the largest frame's: a frame larger than the screen shows at 100 %
      // (the system's default would squash it to the screen's size, out of proportion).
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = POINT{kMinimumOuterSide, kMinimumOuterSide};
      RECT largest{0, 0, kMaximumFrameWidth, kMaximumFrameHeight + panelHeight_};
      AdjustWindowRectEx(&largest, WS_OVERLAPPEDWINDOW, FALSE, 0);
      limits->ptMaxTrackSize = POINT{largest.right - largest.left, largest.bottom - largest.top};
      return 0;
    }
    case WM_ACTIVATE:
      // Activating the window gives no control the focus; keys reach the window's handlers
      // until the user clicks into the pause box.
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(BaseAnimateForm);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // WM_SYSKEYDOWN brings the keys pressed with Alt, and F10. Controller's answer is handed to
      // CarryOut, and the message does not go on to the default handling from this case.
      CarryOut(Controller.FormKeyDown(KeyOf(wParam)));
      return 0;
    case WM_CHAR:
      Controller.FormKeyPress(static_cast<char32_t>(wParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(BaseAnimateForm);
      return 0;
    case WM_DESTROY:
      // The timer stops before Controller closes, so no new ticks are started for it. The quit
      // message comes last and ends the message loop, including the one in SelfRun.
      StopTimer();
      Controller.FormClose();
      shownPicture_.Forget();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(BaseAnimateForm, message, wParam, lParam);
  }
}

// The panel, the notebook and its pages hand their controls' notices to the window.
LRESULT CALLBACK TBaseAnimateForm::ContainerProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  TBaseAnimateForm* form = FormOf(window);
  if (form != nullptr) {
    switch (message) {
      case WM_COMMAND:
      case WM_DRAWITEM:
      case WM_CTLCOLORSTATIC:
        return form->HandleFormMessage(message, wParam, lParam);
      case WM_NOTIFY:
        // Sent through the window's procedure, since HandleFormMessage has no case for WM_NOTIFY.
        return SendMessageW(form->BaseAnimateForm, message, wParam, lParam);
      case WM_PAINT:
        // Just the outer panel draws a raised edge; the notebook and the pages share this
        // procedure and are left with their class background.
        if (window == form->Panel1) {
          PAINTSTRUCT paint{};
          HDC dc = BeginPaint(window, &paint);
          RECT edge{};
          GetClientRect(window, &edge);
          DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
          EndPaint(window, &paint);
          return 0;
        }
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TBaseAnimateForm::ViewProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  TBaseAnimateForm* form = FormOf(window);
  if (form != nullptr && message == WM_PAINT) {
    form->PaintView();
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    // Nonzero claims the erasing is done, which avoids a flash of background between frames.
    return 1;  // the paint covers every pixel
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tarvomi::win32
