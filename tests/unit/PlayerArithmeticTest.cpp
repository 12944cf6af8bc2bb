// The player's arithmetic: window sizing, the drag correction, the play bar layout, and the
// texts of playback.

#include <gtest/gtest.h>

#include <cmath>

#include "playback/PlayBarLayout.h"
#include "playback/PlaybackText.h"
#include "playback/ViewGeometry.h"

namespace tarvomi {
namespace {

TEST(ViewGeometryTest, PositionFormSizesTheWindowForAFrameAtFullSize) {
  const WindowBounds window{200, 100, 400, 300};
  EXPECT_EQ(PositionFormBounds(window, 392, 266, 31, 320, 200), (WindowBounds{236, 117, 329, 266}));
  // Moved off negative coordinates, never back from the right or bottom edge.
  EXPECT_EQ(PositionFormBounds(WindowBounds{10, 5, 400, 300}, 392, 266, 31, 1000, 700),
            (WindowBounds{0, 0, 1009, 766}));
  EXPECT_EQ(TargetRectForView(321, 201), (Rect{0, 0, 320, 200}));
}

TEST(ViewGeometryTest, FrameSidesBeyond16BitsTakeTheLargestSize) {
  EXPECT_EQ(FrameSideFor16Bits(1393), 1393);
  EXPECT_EQ(FrameSideFor16Bits(32767), 32767);
  EXPECT_EQ(FrameSideFor16Bits(32768), 32767);
}

TEST(ViewGeometryTest, SizingCorrection) {
  const double half = 0.5;
  const double threeQuarters = 0.75;
  struct Case {
    const char* name;
    int edge;
    Rect proposed;
    std::int32_t currentWidth, currentHeight;
    double ratio;
    Rect expected;
  };
  const Case cases[] = {
      {"right border, 400.5 rounds to even",
       kSizingRight,
       {0, 0, 801, 390},
       800,
       400,
       half,
       {0, 0, 801, 400}},
      {"right border to 803", kSizingRight, {0, 0, 803, 400}, 800, 400, half, {0, 0, 803, 402}},
      {"left border moves the bottom",
       kSizingLeft,
       {-3, 0, 800, 400},
       800,
       400,
       half,
       {-3, 0, 800, 402}},
      {"bottom border moves the right",
       kSizingBottom,
       {0, 0, 800, 401},
       800,
       400,
       half,
       {0, 0, 802, 401}},
      {"top border moves the right",
       kSizingTop,
       {0, -1, 800, 400},
       800,
       400,
       half,
       {0, -1, 802, 400}},
      {"bottom-right keeps the diagonal",
       kSizingBottomRight,
       {10, 20, 1010, 620},
       800,
       600,
       threeQuarters,
       {10, 20, 943, 720}},
      {"top-left moves left and top only",
       kSizingTopLeft,
       {10, 20, 1010, 620},
       800,
       600,
       threeQuarters,
       {77, -80, 1010, 620}},
      {"top-right",
       kSizingTopRight,
       {10, 20, 1010, 620},
       800,
       600,
       threeQuarters,
       {10, -80, 943, 620}},
      {"bottom-left",
       kSizingBottomLeft,
       {10, 20, 1010, 620},
       800,
       600,
       threeQuarters,
       {77, 20, 1010, 720}},
      {"size unchanged",
       kSizingBottomRight,
       {5, 5, 805, 405},
       800,
       400,
       threeQuarters,
       {5, 5, 805, 405}},
      {"edge code 0", 0, {0, 0, 900, 100}, 800, 400, half, {0, 0, 900, 100}},
      {"edge code 9", 9, {0, 0, 900, 100}, 800, 400, half, {0, 0, 900, 100}},
      {"before the playback start", kSizingRight, {0, 0, 900, 100}, 800, 400, 0, {0, 0, 900, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CorrectSizingRect(c.edge, c.proposed, c.currentWidth, c.currentHeight, c.ratio,
                                std::atan2(c.ratio, 1.0)),
              c.expected);
  }
}

TEST(ViewGeometryTest, HugeDragsDoNotOverflow) {
  const Rect proposed{0, 0, 60000, 50000};
  const Rect corrected =
      CorrectSizingRect(kSizingBottomRight, proposed, 100, 100, 0.5, std::atan2(0.5, 1.0));
  EXPECT_GT(corrected.Right, 0);
  EXPECT_GT(corrected.Bottom, 0);
}

TEST(ViewGeometryTest, PaintPlanFillsWhatTheFrameDoesNotCover) {
  struct Case {
    const char* name;
    Rect target;
    std::int32_t width, height;
    ViewPaintPlan plan;
  };
  const Case cases[] = {
      {"at 100 %: the last column and row",
       Rect{0, 0, 319, 239},
       320,
       240,
       {Rect{0, 0, 319, 239}, Rect{319, 0, 320, 240}, Rect{0, 239, 319, 240}}},
      {"a target larger than the view is clipped",
       Rect{0, 0, 500, 400},
       320,
       240,
       {Rect{0, 0, 320, 240}, Rect{320, 0, 320, 240}, Rect{0, 240, 320, 240}}},
      {"an empty view",
       Rect{0, 0, 10, 10},
       0,
       0,
       {Rect{0, 0, 0, 0}, Rect{0, 0, 0, 0}, Rect{0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewPaintPlan plan = PlanViewPaint(c.target, c.width, c.height);
    EXPECT_EQ(plan.Frame, c.plan.Frame);
    EXPECT_EQ(plan.Beside, c.plan.Beside);
    EXPECT_EQ(plan.Below, c.plan.Below);
  }
}

TEST(ViewGeometryTest, EdgeOfADrag) {
  const Rect start{100, 100, 500, 400};
  struct Case {
    Rect after;
    int edge;
  };
  const Case cases[] = {
      {{90, 100, 500, 400}, kSizingLeft},       {{100, 100, 510, 400}, kSizingRight},
      {{100, 90, 500, 400}, kSizingTop},        {{100, 100, 500, 410}, kSizingBottom},
      {{90, 90, 500, 400}, kSizingTopLeft},     {{100, 90, 510, 400}, kSizingTopRight},
      {{90, 100, 500, 410}, kSizingBottomLeft}, {{100, 100, 510, 410}, kSizingBottomRight},
      {{110, 100, 510, 400}, 0 /* a move */},   {{100, 100, 500, 400}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizingEdgeOf(start, c.after), c.edge)
        << c.after.Left << "," << c.after.Top << "," << c.after.Right << "," << c.after.Bottom;
  }
}

TEST(PlayBarLayoutTest, DesignedMeasuresGiveTheDesignedBar) {
  PlayBarMeasures measures;  // glyph 16, pause box 21, labels 13, progress bar 14, panel 31/27
  measures.PauseWidth = 40;
  const PlayBarLayout layout = LayOutPlayBar(measures);
  EXPECT_EQ(layout.ButtonSize, 26);
  const std::int32_t lefts[] = {layout.PlayLeft,      layout.StopLeft,      layout.StepLeft,
                                layout.Bevel1Left,    layout.SaveBmpLeft,   layout.Bevel2Left,
                                layout.ReversingLeft, layout.ResetSizeLeft, layout.PauseLeft,
                                layout.FrameLabelLeft};
  const std::int32_t expected[] = {1, 28, 55, 82, 85, 112, 115, 142, 169, 210};
  for (std::size_t i = 0; i < std::size(lefts); ++i) {
    EXPECT_EQ(lefts[i], expected[i]) << "control " << i;
  }
  EXPECT_EQ(layout.ContentHeight, 28);
  EXPECT_EQ(layout.PanelHeight, 32);
  EXPECT_EQ(layout.ButtonTop, 1);
  EXPECT_EQ(layout.PauseTop, 4);
  EXPECT_EQ(layout.FrameLabelTop, 8);
  EXPECT_EQ(layout.BevelTop, 1);
}

TEST(PlayBarLayoutTest, ButtonSizeFollowsTheGlyph) {
  for (const auto& [glyph, size] : {std::pair{10, 16}, std::pair{16, 26}, std::pair{30, 50}}) {
    PlayBarMeasures measures;
    measures.GlyphHeight = glyph;
    EXPECT_EQ(LayOutPlayBar(measures).ButtonSize, size) << "glyph " << glyph;
  }
}

TEST(PlayBarLayoutTest, UpDownSitsInsideTheEditsRightEnd) {
  EXPECT_EQ(PlaceUpDownBounds(169, 4, 40, 21), (UpDownBounds{194, 6, 14, 18}));
  EXPECT_EQ(PlaceUpDownBounds(0, 0, 40, 20), (UpDownBounds{25, 2, 14, 17}));
  EXPECT_EQ(PlaceUpDownBounds(0, 0, 40, 23), (UpDownBounds{23, 2, 16, 20}));
}

TEST(PlaybackTextTest, FrameLabel) {
  EXPECT_EQ(FrameLabelText(5, 72).View(), "Frame 5/72  ");
  EXPECT_EQ(FrameLabelText(-1, 72).View(), "Frame -1/72  ");
  EXPECT_EQ(FrameLabelText(1, 0).View(), "Frame 1/0  ");
  EXPECT_EQ(FrameLabelText(INT32_MIN, INT32_MIN).View(), "Frame -2147483648/-2147483648  ");
}

TEST(PlaybackTextTest, PauseBox) {
  struct Case {
    const char* typed;
    const char* kept;
    std::int32_t interval;
  };
  const Case cases[] = {
      {"250", "250", 251},
      {"", "", 1},
      {"2a5", "25", 26},
      {"007", "007", 8},
      {"1,000", "1000", 1001},
      {"99999999999", "99999999999", 101},
      {"2147483646", "2147483646", 2147483647},
      {"2147483647", "2147483647", 2147483647},
      {"2147483648", "2147483648", 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string kept = PauseDigits(c.typed);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(PauseIntervalFor(kept), c.interval);
  }
}

TEST(PlaybackTextTest, CaptionShowsTheTrimmedFileName) {
  EXPECT_EQ(PlaybackCaption("  C:\\Work\\beam.dat "), "Korveld Tarvomi: beam.dat");
  EXPECT_EQ(PlaybackCaption("D:beam.dat"), "Korveld Tarvomi: beam.dat");
  EXPECT_EQ(PlaybackCaption("/home/ann/beam.dat"), "Korveld Tarvomi: beam.dat");
  EXPECT_EQ(PlaybackCaption(" beam "), "Korveld Tarvomi: beam");
  EXPECT_EQ(PlaybackCaption("   "), "Korveld Tarvomi: ");
  EXPECT_EQ(PlaybackCaption(""), "Korveld Tarvomi: ");
  // The path's bytes are Windows-1252.
  EXPECT_EQ(PlaybackCaption("C:\\Bilder\\caf\xE9 \x80\x99.png"), "Korveld Tarvomi: café €™.png");
}

// A compositor's proposed size is only shrunk, to the largest of the ratio.
TEST(ViewGeometryTest, LargestSizeWithTheRatioWithinAProposal) {
  struct Case {
    std::int32_t width, height;
    double ratio;
    Rect expected;
  };
  const Case cases[] = {
      {400, 400, 0.5, Rect{0, 0, 400, 200}},   // too tall: the height shrinks
      {400, 100, 0.5, Rect{0, 0, 200, 100}},   // too wide: the width shrinks
      {400, 200, 0.5, Rect{0, 0, 400, 200}},   // as proposed
      {80, 550, 5.0, Rect{0, 0, 80, 400}},     // a narrow frame
      {3, 1, 100.0, Rect{0, 0, 1, 1}},         // never below a pixel
      {300, 200, 0.0, Rect{0, 0, 300, 200}},   // before the playback start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.ratio);
    EXPECT_EQ(LargestWithRatio(c.width, c.height, c.ratio), c.expected);
  }
}

}  // namespace
}  // namespace tarvomi
