#pragma once

// The play bar's speed buttons as owner-drawn Win32 buttons, made from the play bar's table:
// their glyphs on the button face, enabled and disabled, a sunken face while pressed or held
// down, and the hints of every control in one tooltip window.

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "playback/Glyphs.h"
#include "playback/PlayBar.h"

namespace tarvomi::win32 {

class SpeedButtons {
 public:
  // Creates the buttons, disabled, on `page`, and the tooltip window of `owner`.
  void Create(HWND page, HWND owner);
  HWND For(Glyph glyph) const { return buttons_[static_cast<std::size_t>(glyph)]; }
  std::optional<Glyph> GlyphOf(HWND button) const;
  // Shows `text` while the pointer rests on `control`.
  void AddHint(HWND control, std::string_view text);
  // Holds a checkable button down, or lets it up, and draws it again.
  void SetDown(Glyph glyph, bool down);
  // Draws a button for its WM_DRAWITEM.
  void Draw(const DRAWITEMSTRUCT& item) const;

 private:
  std::array<HWND, kSpeedButtonEntrys.size()> buttons_{};
  std::array<bool, kSpeedButtonEntrys.size()> down_{};
  // The glyph pictures on the button face colour, enabled and disabled, made once.
  std::array<std::array<std::vector<std::uint32_t>, 2>, kSpeedButtonEntrys.size()> pixels_;
  HWND hints_ = nullptr;
};

}  // namespace tarvomi::win32
