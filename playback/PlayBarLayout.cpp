/*
 * Computes the play bar's geometry from measured control sizes, without touching a control. The
 * horizontal places form a chain, each built on the one before, so their order in the code
 * matters; the vertical ones all derive from one content height.
 */
#include "playback/PlayBarLayout.h"

#include <algorithm>

#include "frames/RoundHalfEven.h"

namespace tarvomi {

PlayBarLayout LayOutPlayBar(const PlayBarMeasures& m) {
  constexpr double kButtonSizeFactor = 1.65;
  constexpr std::int32_t kGap = 1;
  constexpr std::int32_t kHeightMargin = 2;
  PlayBarLayout layout;
  // A 16 pixel glyph gives 26.4, so buttons of 26; Play then stands at 1, Stop at 28, Step at 55.
  const std::int32_t s =
      static_cast<std::int32_t>(RoundHalfEven(kButtonSizeFactor * m.GlyphHeight));
  layout.ButtonSize = s;
  const std::int32_t bevel = layout.BevelWidth;

  layout.PlayLeft = kGap;
  layout.StopLeft = layout.PlayLeft + s + kGap;
  layout.StepLeft = layout.StopLeft + s + kGap;
  layout.Bevel1Left = layout.StepLeft + s + kGap;
  layout.SaveBmpLeft = layout.Bevel1Left + bevel + kGap;
  layout.Bevel2Left = layout.SaveBmpLeft + s + kGap;
  layout.ReversingLeft = layout.Bevel2Left + bevel + kGap;
  layout.ResetSizeLeft = layout.ReversingLeft + s + kGap;
  layout.PauseLeft = layout.ResetSizeLeft + s + kGap;
  layout.FrameLabelLeft = layout.PauseLeft + m.PauseWidth + kGap;
  layout.Width = layout.FrameLabelLeft + m.FrameLabelTextWidth + kGap;

  // With the default measures the largest of 27, 23 and 28 wins: 28.
  const std::int32_t h = std::max({m.ProgressLabelHeight + m.ProgressBarHeight,
                                   m.PauseHeight + kHeightMargin, s + kHeightMargin});
  layout.ContentHeight = h;
  layout.PanelHeight =
      h + (m.PanelHeight - m.NotebookHeight) + (m.NotebookHeight - m.NotebookClientHeight);

  // Halves are cut to whole pixels: 14 - 21 / 2 puts the pause box at 4.
  const std::int32_t centre = h / 2;
  layout.ButtonTop = centre - s / 2;
  layout.PauseTop = centre - m.PauseHeight / 2;
  layout.FrameLabelTop = centre - m.FrameLabelHeight / 2;
  layout.BevelTop = centre - s / 2;
  return layout;
}

UpDownBounds PlaceUpDownBounds(std::int16_t editLeft, std::int16_t editTop, std::int16_t editWidth,
                               std::int16_t editHeight) {
  const auto h = static_cast<std::int16_t>(editHeight - 3);
  // A box 21 high gives arrows 18 high and 14 wide.
  const auto w = static_cast<std::int16_t>(RoundHalfEven(0.8 * h));
  UpDownBounds bounds;
  bounds.Left = static_cast<std::int16_t>(editLeft + editWidth - w - 1);
  bounds.Top = static_cast<std::int16_t>(editTop + 2);
  bounds.Width = w;
  bounds.Height = h;
  return bounds;
}

}  // namespace tarvomi
