#pragma once

// The arithmetic of the play bar: button sizes and places from the glyph height, the bar's
// height, the vertical centring, and the place of the pause box's up-down arrows.

#include <cstdint>

#include "playback/PlayBar.h"

namespace tarvomi {

// What the layout reads off the controls as created.
struct PlayBarMeasures {
  std::int32_t GlyphHeight = 16;                // height of the Play button's glyph picture
  std::int32_t PauseWidth = 0;                  // outer width of the pause box, already sized
  std::int32_t PauseHeight = kPauseBox.Height;  // outer height of the pause box
  std::int32_t FrameLabelHeight = kLabelHeight;
  std::int32_t FrameLabelTextWidth = kFrameLabelWidth;  // of kFrameLabelWidestText
  std::int32_t ProgressLabelHeight = kLabelHeight;
  std::int32_t ProgressBarHeight = kProgressBarHeight;
  std::int32_t PanelHeight = kPanelHeight;  // the top panel as designed
  std::int32_t NotebookHeight = 27;         // the page stack inside it
  std::int32_t NotebookClientHeight = 27;   // the page stack's client height
};

struct PlayBarLayout {
  std::int32_t ButtonSize = 0;  // width and height of every speed button
  std::int32_t PlayLeft = 0, StopLeft = 0, StepLeft = 0, Bevel1Left = 0, SaveBmpLeft = 0,
               Bevel2Left = 0, ReversingLeft = 0, ResetSizeLeft = 0, PauseLeft = 0,
               FrameLabelLeft = 0;
  std::int32_t BevelWidth = 2;
  std::int32_t Width = 0;          // what shows every control, the frame label's widest text too
  std::int32_t ContentHeight = 0;  // the pages' client height
  std::int32_t PanelHeight = 0;
  std::int32_t ButtonTop = 0, PauseTop = 0, FrameLabelTop = 0, BevelTop = 0;

  // The left edge of a speed button; the hidden save-animation button shares the bitmaps'.
  constexpr std::int32_t ButtonLeft(Glyph glyph) const {
    switch (glyph) {
      case Glyph::Play:
        return PlayLeft;
      case Glyph::Stop:
        return StopLeft;
      case Glyph::Step:
        return StepLeft;
      case Glyph::SaveAnimation:
      case Glyph::SaveImages:
        return SaveBmpLeft;
      case Glyph::Reversing:
        return ReversingLeft;
      case Glyph::ResetSize:
        return ResetSizeLeft;
    }
    return PlayLeft;
  }
};

// Speed buttons are Round(1.65 x glyph height) square, laid out from the left with one pixel
// between neighbours, and every control is centred on the bar vertically.
PlayBarLayout LayOutPlayBar(const PlayBarMeasures& measures);

// Bounds of an up-down control inside the right end of its edit box.
struct UpDownBounds {
  std::int16_t Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const UpDownBounds&, const UpDownBounds&) = default;
};

// The up-down is 3 pixels lower than the edit box and 0.8 times as wide as high, its top 2
// pixels below the box's top and its right edge 1 pixel inside the box's right edge.
UpDownBounds PlaceUpDownBounds(std::int16_t editLeft, std::int16_t editTop, std::int16_t editWidth,
                               std::int16_t editHeight);

}  // namespace tarvomi
