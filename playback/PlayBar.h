#pragma once

// The play bar as every window builds it: its speed buttons in the order they stand (object
// names, hints, glyphs), the pause box with its arrows, the labels, and the window's fixed
// sizes. A window creates its native controls from these tables and places them with
// LayOutPlayBar; no window writes one of these names, texts or numbers itself.

#include <array>
#include <cstddef>
#include <cstdint>

#include "playback/Glyphs.h"

namespace tarvomi {

struct SpeedButtonEntry {
  const char* Name;  // the control's object name
  const char* Hint;  // shown while the pointer rests on it; its accessible name
  Glyph Picture;
  bool Checkable;  // stays down until pressed again
  bool Shown;      // false: created but hidden when the window is shown (the player writes no
                   // animations)
};

// In glyph order, which is the order on the bar.
inline constexpr std::array<SpeedButtonEntry, 7> kSpeedButtonEntrys{{
    {"PlayButton", "Play", Glyph::Play, false, true},
    {"StopButton", "Stop", Glyph::Stop, false, true},
    {"StepButton", "Step", Glyph::Step, false, true},
    {"SaveAnimationButton", "Save animation to file", Glyph::SaveAnimation, false, false},
    {"SaveBMPButton", "Save as series of image files", Glyph::SaveImages, false, true},
    {"Reversing", "Reversing", Glyph::Reversing, true, true},
    {"ResetSizeButton", "100%", Glyph::ResetSize, false, true},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < kSpeedButtonEntrys.size(); ++i) {
        if (kSpeedButtonEntrys[i].Picture != static_cast<Glyph>(i)) return false;
      }
      return true;
    }(),
    "the speed buttons stand in glyph order");

constexpr const SpeedButtonEntry& EntryOf(Glyph glyph) {
  return kSpeedButtonEntrys[static_cast<std::size_t>(glyph)];
}

// The pause between frames in milliseconds: a box of digits with up-down arrows.
struct PauseBoxEntry {
  const char* Name;
  const char* ArrowsName;
  const char* Hint;
  std::int32_t Minimum;
  std::int32_t Maximum;
  std::int32_t Increment;  // one press of an arrow or of Up or Down
  std::int32_t Initial;
  const char* WidestText;    // the box is as wide as this text, its arrows, its frame and margins
  std::int32_t TextMargins;  // left and right of the text together
  std::int32_t Height;
};
inline constexpr PauseBoxEntry kPauseBox{
    "FramePause", "udFramePause", "Pause between frames (ms)", 0, 1000, 10, 100, "1000", 4, 21};

// The font of the labels and the pause box.
inline constexpr const char* kFontName = "Tahoma";
inline constexpr std::int32_t kFontPixels = 11;  // character height

// Fixed sizes, in pixels.
// The form as designed, 724 x 173 (outside, on Windows); the loading strip keeps its width.
inline constexpr std::int32_t kFormWidth = 724;
inline constexpr std::int32_t kFormHeight = 173;
inline constexpr std::int32_t kMinimumOuterSide = 50;  // the window's outer minimum
inline constexpr std::int32_t kPanelHeight = 31;       // the bar as designed
inline constexpr std::int32_t kLabelHeight = 13;       // the progress and frame labels
inline constexpr std::int32_t kProgressBarHeight = 14;
inline constexpr std::int32_t kFrameLabelWidth = 200;
// The frame label's text at its widest for the frame counts people play; the play bar must show
// this much of the label.
inline constexpr const char* kFrameLabelWidestText = "Frame 88888/88888";
inline constexpr std::int32_t kProgressMaximum = 100;  // the progress bar's range is 0 to this

}  // namespace tarvomi
