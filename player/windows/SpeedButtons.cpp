/*
 * Creates the speed buttons and the shared tooltip window, renders the glyph pictures once, and
 * paints a button from them when Windows asks. A button's place in the array is its Glyph value,
 * which ties together the handles, the held-down flags and the pictures. Create has to run first,
 * since the other methods use the windows and pictures it makes.
 */
#include "player/windows/SpeedButtons.h"

#include <commctrl.h>

#include <string>

namespace tarvomi::win32 {
namespace {

std::wstring Widened(std::string_view text) {  // the table's texts are ASCII
  return std::wstring(text.begin(), text.end());
}

}  // namespace

void SpeedButtons::Create(HWND page, HWND owner) {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = CreateWindowExW(0, L"BUTTON", Widened(kSpeedButtonEntrys[i].Name).c_str(),
                                  WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | WS_DISABLED, 0, 0, 0, 0,
                                  page, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  hints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    AddHint(buttons_[i], kSpeedButtonEntrys[i].Hint);
  }

  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF keeps red in its lowest byte, while the 32-bit pixels keep blue there, so the bytes
  // change places: red 1, green 2, blue 3 is 0x030201 as a COLORREF and becomes 0x010203.
  const std::uint32_t faceRgb = (std::uint32_t{GetRValue(face)} << 16) |
                                (std::uint32_t{GetGValue(face)} << 8) | GetBValue(face);
  for (std::size_t glyph = 0; glyph < pixels_.size(); ++glyph) {
    for (std::size_t state = 0; state < 2; ++state) {
      GlyphPicture picture = GlyphPixels(static_cast<Glyph>(glyph), state == 0);
      for (std::uint32_t& pixel : picture.Pixels) {
        // No blending: a pixel with a top byte of zero takes the face colour, any other keeps its
        // own colour with that byte cleared.
        pixel = (pixel >> 24) != 0 ? (pixel & 0xFFFFFF) : faceRgb;
      }
      pixels_[glyph][state] = std::move(picture.Pixels);
    }
  }
}

std::optional<Glyph> SpeedButtons::GlyphOf(HWND button) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i] == button) return static_cast<Glyph>(i);
  }
  return std::nullopt;
}

void SpeedButtons::AddHint(HWND control, std::string_view text) {
  std::wstring wide = Widened(text);
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // The control is identified by its handle, and the tooltip subclasses it to see its mouse
  // messages, so no window procedure has to relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();  // copied by the tooltip
  SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void SpeedButtons::SetDown(Glyph glyph, bool down) {
  down_[static_cast<std::size_t>(glyph)] = down;
  // No erase is needed, because Draw fills the whole face first.
  InvalidateRect(For(glyph), nullptr, FALSE);
}

void SpeedButtons::Draw(const DRAWITEMSTRUCT& item) const {
  const std::optional<Glyph> glyph = GlyphOf(item.hwndItem);
  if (!glyph) return;
  const auto index = static_cast<std::size_t>(*glyph);
  RECT face = item.rcItem;
  FillRect(item.hDC, &face, GetSysColorBrush(COLOR_BTNFACE));
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool down = (item.itemState & ODS_SELECTED) != 0 || down_[index];
  if (down) DrawEdge(item.hDC, &face, BDR_SUNKENOUTER, BF_RECT);
  const int side = GlyphSide(*glyph);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = side;
  // The negative height marks the lines as running from the top down.
  info.bmiHeader.biHeight = -side;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int offset = down ? 1 : 0;  // a pressed glyph sinks with its face
  // A 16-pixel glyph on a 24-pixel face starts at (24 - 16) / 2 = 4, or at 5 while the button is
  // down.
  const int left = (face.right - face.left - side) / 2 + offset;
  const int top = (face.bottom - face.top - side) / 2 + offset;
  SetDIBitsToDevice(item.hDC, left, top, static_cast<DWORD>(side), static_cast<DWORD>(side), 0, 0,
                    0, static_cast<UINT>(side), pixels_[index][disabled ? 1 : 0].data(), &info,
                    DIB_RGB_COLORS);
}

}  // namespace tarvomi::win32
