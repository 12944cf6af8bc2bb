// The player's arithmetic: window sizing, the drag correction, the play bar layout, and the
// texts of playback.

#include <gtest/gtest.h>

#include <cmath>

#include "playback/PlayBarLayout.h"
#include "playback/PlaybackText.h"
#include "playback/ViewGeometry.h"

namespace tarvomi {
namespace {

// Calls the sizing, layout and text functions with literal values and compares what they return
// with results worked out by hand, so no window is opened. Most tests walk a table of cases, and
// SCOPED_TRACE or a streamed message names the row, because a failed EXPECT lets the remaining
// rows run. The tests share no state; only the repeated drags feed one result into the next call.
// Many of the numbers depend on two rules: the view is one pixel wider and higher than the picture
// at full size, and sizing locks the picture's proportions, not the outer window's.
TEST(ViewGeometryTest, PositionFormSizesTheWindowForAFrameAtFullSize) {
  const Rect desktop{0, 0, 10000, 10000};
  const Rect screen{0, 0, 1000, 1000};
  struct Case {
    const char* name;
    WindowBounds window;
    // A lower limit on the view's width, not the window's: in the last row 300 replaces the
    // frame's 20 + 1, and the 8 of the window frame comes on top, giving 308.
    std::int32_t minimumViewWidth;
    std::int16_t frameWidth, frameHeight;
    Rect workArea;
    WindowBounds expected;
  };
  // Each window has a frame of 8 x 34 around a client of its size less that; the panel is 31.
  const Case cases[] = {
      {"centred on the old centre",
       {200, 100, 400, 300},
       0,
       320,
       200,
       desktop,
       {236, 117, 329, 266}},
      {"kept off negative coordinates",
       {10, 5, 400, 300},
       0,
       1000,
       700,
       desktop,
       {0, 0, 1009, 766}},
      {"kept inside the work area's right and bottom",
       {900, 900, 200, 200},
       0,
       320,
       240,
       screen,
       {671, 694, 329, 306}},
      {"larger than the work area: its left and top edges on it",
       {400, 400, 200, 200},
       0,
       1200,
       1100,
       screen,
       {0, 0, 1209, 1166}},
      {"as wide as the play bar needs",
       {200, 100, 400, 300},
       300,
       20,
       200,
       screen,
       {246, 117, 308, 266}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The client size goes in beside the outer size, so their difference gives the 8 x 34 of the
    // window frame. First row: the width is 320 + 1 + 8 = 329 and the height 200 + 1 + 31 + 34 =
    // 266. The old centre (400, 250) less the halves 164 and 133 gives the corner (236, 117). The
    // limits of the work area come after that: in the third row a left of 836 would end at 1165,
    // so it becomes 1000 - 329 = 671.
    EXPECT_EQ(PositionFormBounds(c.window, c.window.Width - 8, c.window.Height - 34, 31,
                                 c.minimumViewWidth, c.frameWidth, c.frameHeight, c.workArea),
              c.expected);
  }
}

// The frame fills the view but its last column and row while the view has its proportions; in
// a view of other proportions it keeps its own, centred.
TEST(ViewGeometryTest, TargetRectangleKeepsTheFramesProportions) {
  struct Case {
    const char* name;
    std::int32_t viewWidth, viewHeight, frameWidth, frameHeight;
    Rect expected;
  };
  // A view of 292 x 201 leaves 291 x 200 to draw in. The 20 x 200 frame fits at its own size, and
  // (291 - 20) / 2 rounds down to a left of 135. A height of 202 is off by a single pixel, so the
  // picture is stretched to 201 instead of leaving a margin. Without a frame the whole area is
  // used, and an empty view gives right and bottom edges of -1, which callers have to expect.
  const Case cases[] = {
      {"at 100 %", 321, 201, 320, 200, {0, 0, 320, 200}},
      {"within a pixel of the proportions", 321, 202, 320, 200, {0, 0, 320, 201}},
      {"a view widened for the play bar", 292, 201, 20, 200, {135, 0, 155, 200}},
      {"a view taller than the frame", 321, 401, 320, 200, {0, 100, 320, 300}},
      {"no frame yet", 321, 201, 0, 0, {0, 0, 320, 200}},
      {"an empty view", 0, 0, 320, 200, {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares all four edges, so a picture of the right size in the wrong place fails too.
    EXPECT_EQ(TargetRectForView(c.viewWidth, c.viewHeight, c.frameWidth, c.frameHeight),
              c.expected);
  }
}

TEST(ViewGeometryTest, TheLoadingStripIsCentredOnTheWorkArea) {
  // The strip is 724 wide on both work areas: (1280 - 724) / 2 = 278 and (1024 - 60) / 2 = 482. On
  // the second screen the work area's own left counts as well: 1330 + (1230 - 724) / 2 = 1583.
  EXPECT_EQ(LoadingStripBounds(Rect{0, 0, 1280, 1024}, 60), (WindowBounds{278, 482, 724, 60}));
  // A work area beside a task bar on the left, on a second screen.
  EXPECT_EQ(LoadingStripBounds(Rect{1330, 0, 2560, 1024}, 60), (WindowBounds{1583, 482, 724, 60}));
}

// 32767 is the largest signed 16-bit value. 32768 is the first side that no longer fits, and a
// plain narrowing would turn it negative.
TEST(ViewGeometryTest, FrameSidesBeyond16BitsTakeTheLargestSize) {
  EXPECT_EQ(FrameSideFor16Bits(1393), 1393);
  EXPECT_EQ(FrameSideFor16Bits(32767), 32767);
  EXPECT_EQ(FrameSideFor16Bits(32768), 32767);
}

TEST(ViewGeometryTest, SizingCorrectionKeepsThePicturesProportions) {
  // A 320 x 240 frame in a window whose borders, caption and play bar take 9 x 58: at 100 %
  // the window is 329 x 298.
  const SizingLock lock{320, 240, 9, 58, 0};
  // A 20 x 200 frame below a play bar that needs an outer width of 300.
  const SizingLock narrow{20, 200, 9, 58, 300};
  // The window before the drag. A corner drag or a narrow frame needs it, since there the result
  // depends on the change and not on the proposed size alone.
  const Rect full{0, 0, 329, 298};
  // The edge under the mouse decides which side leads and which corner stays put, so one proposed
  // rectangle can give different results for different edges.
  struct Case {
    const char* name;
    int edge;
    Rect proposed;
    Rect current;
    SizingLock lock;
    Rect expected;
  };
  // A side border sets the width: 409 - 9 = 400 makes the picture 300 high, and 300 + 58 = 358. A
  // corner uses the diagonal: 420 x 340 measures about 540.4, which at 4:3 is 432 x 324, so the
  // window is 441 x 382. The narrow frame's window is wider than its picture needs, so a drag of
  // 10 is added to the picture's own 20: 30 wide means 300 high, a window height of 358, while the
  // width stays at the minimum of 300.
  const Case cases[] = {
      {"right border", kSizingRight, {0, 0, 409, 298}, full, lock, {0, 0, 409, 358}},
      {"241.5 rounds to even", kSizingRight, {0, 0, 331, 298}, full, lock, {0, 0, 331, 300}},
      {"left border keeps the right",
       kSizingLeft,
       {-3, 0, 329, 298},
       full,
       lock,
       {-3, 0, 329, 300}},
      {"bottom border moves the right",
       kSizingBottom,
       {0, 0, 329, 328},
       full,
       lock,
       {0, 0, 369, 328}},
      {"top border keeps the bottom",
       kSizingTop,
       {0, -30, 329, 298},
       full,
       lock,
       {0, -30, 369, 298}},
      {"bottom-right keeps the picture's diagonal",
       kSizingBottomRight,
       {0, 0, 429, 398},
       full,
       lock,
       {0, 0, 441, 382}},
      {"top-left keeps the bottom-right corner",
       kSizingTopLeft,
       {-100, -100, 329, 298},
       full,
       lock,
       {-112, -84, 329, 298}},
      {"top-right", kSizingTopRight, {0, -100, 429, 298}, full, lock, {0, -84, 441, 298}},
      {"bottom-left", kSizingBottomLeft, {-100, 0, 329, 398}, full, lock, {-112, 0, 329, 382}},
      {"a narrow frame grows from its own size, the window no narrower than the play bar",
       kSizingBottom,
       {0, 0, 300, 358},
       {0, 0, 300, 258},
       narrow,
       {0, 0, 300, 358}},
      {"a narrow frame's side border",
       kSizingRight,
       {0, 0, 310, 258},
       {0, 0, 300, 258},
       narrow,
       {0, 0, 300, 358}},
      {"dragged to nothing: a picture of one pixel",
       kSizingRight,
       {0, 0, 5, 298},
       full,
       lock,
       {0, 0, 10, 59}},
      {"size unchanged", kSizingBottomRight, {5, 5, 334, 303}, full, lock, {5, 5, 334, 303}},
      {"edge code 0", 0, {0, 0, 900, 100}, full, lock, {0, 0, 900, 100}},
      {"edge code 9", 9, {0, 0, 900, 100}, full, lock, {0, 0, 900, 100}},
      {"before the playback start",
       kSizingRight,
       {0, 0, 900, 100},
       full,
       SizingLock{},
       {0, 0, 900, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Edge codes other than the eight sizing ones, and a lock still at its defaults, must return
    // the proposed rectangle untouched.
    EXPECT_EQ(CorrectSizingRect(c.edge, c.proposed, c.current, c.lock), c.expected);
  }
}

// Dragged again and again, the picture keeps the frame's proportions within a pixel; the
// window's own proportions (caption and play bar included) may not.
TEST(ViewGeometryTest, RepeatedDragsDoNotDistortThePicture) {
  const SizingLock lock{320, 240, 9, 58, 0};
  Rect window{0, 0, 329, 298};
  // All eight edges take a turn, with the right border both first and last, so rounding left by
  // one kind of drag is passed on to another.
  const int edges[] = {kSizingRight,   kSizingBottomRight, kSizingLeft,
                       kSizingTopLeft, kSizingBottom,      kSizingTopRight,
                       kSizingTop,     kSizingBottomLeft,  kSizingRight};
  int step = 0;
  for (const int edge : edges) {
    Rect proposed = window;
    // Alternates growing by 47 with shrinking by 23, so the window ends up larger but moves both
    // ways.
    const std::int32_t by = (step++ % 2 == 0) ? 47 : -23;
    if (edge == kSizingRight || edge == kSizingTopRight || edge == kSizingBottomRight)
      proposed.Right += by;
    // Left and top edges move the opposite way, so that a positive amount enlarges the window at
    // every edge.
    if (edge == kSizingLeft || edge == kSizingTopLeft || edge == kSizingBottomLeft)
      proposed.Left -= by;
    if (edge == kSizingBottom || edge == kSizingBottomLeft || edge == kSizingBottomRight)
      proposed.Bottom += by;
    if (edge == kSizingTop || edge == kSizingTopLeft || edge == kSizingTopRight) proposed.Top -= by;
    // The corrected window becomes the start of the next drag. Starting afresh each time would
    // hide errors that add up.
    window = CorrectSizingRect(edge, proposed, window, lock);
    const std::int32_t pictureWidth = window.Right - window.Left - lock.FixedWidth;
    const std::int32_t pictureHeight = window.Bottom - window.Top - lock.FixedHeight;
    SCOPED_TRACE(testing::Message()
                 << "edge " << edge << ": " << pictureWidth << " x " << pictureHeight);
    // The picture is measured without the fixed parts, as only its sides stand at 4:3. The
    // tolerance of one pixel covers the rounding of whole-number sides.
    EXPECT_NEAR(pictureHeight, pictureWidth * 0.75, 1.0);
  }
}

// A side near 60000 squared is about 3.6 billion, beyond the 2147483647 a signed 32-bit value
// holds, so the diagonal needs a wider type. The test asks only for positive edges, not for exact
// ones.
TEST(ViewGeometryTest, HugeDragsDoNotOverflow) {
  const Rect corrected = CorrectSizingRect(kSizingBottomRight, Rect{0, 0, 60000, 50000},
                                           Rect{0, 0, 100, 100}, SizingLock{100, 50, 9, 58, 0});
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
  const Rect none{0, 0, 0, 0};
  // The margins are listed left, right, top, bottom. Left and right take the view's full height,
  // while top and bottom span only the frame's width, so no pixel is filled twice. For the frame
  // at 135 to 155 the right margin runs from 155 to 292, and the bottom one is the single row 200
  // to 201.
  const Case cases[] = {
      {"at 100 %: the last column and row",
       Rect{0, 0, 319, 239},
       320,
       240,
       {Rect{0, 0, 319, 239}, Rect{0, 0, 0, 240}, Rect{319, 0, 320, 240}, Rect{0, 0, 319, 0},
        Rect{0, 239, 319, 240}}},
      {"centred in a wider view",
       Rect{135, 0, 155, 200},
       292,
       201,
       {Rect{135, 0, 155, 200}, Rect{0, 0, 135, 201}, Rect{155, 0, 292, 201}, Rect{135, 0, 155, 0},
        Rect{135, 200, 155, 201}}},
      {"a target larger than the view is clipped",
       Rect{0, 0, 500, 400},
       320,
       240,
       {Rect{0, 0, 320, 240}, Rect{0, 0, 0, 240}, Rect{320, 0, 320, 240}, Rect{0, 0, 320, 0},
        Rect{0, 240, 320, 240}}},
      {"an empty view", Rect{0, 0, 10, 10}, 0, 0, {none, none, none, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewPaintPlan plan = PlanViewPaint(c.target, c.width, c.height);
    EXPECT_EQ(plan.Frame, c.plan.Frame);
    // Empty margins are compared by their exact coordinates too, such as {320, 0, 320, 240}, so
    // another way of writing an empty rectangle would fail here.
    EXPECT_EQ(plan.Margins(), c.plan.Margins());
  }
}

TEST(ViewGeometryTest, EdgeOfADrag) {
  // The edge is found by comparing the rectangles before and after. In the move both left and
  // right shift by 10 and the width stays 400, so the result is 0, the code for which
  // CorrectSizingRect changes nothing.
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
  // Each 26 pixel button is followed by a gap of 1, hence steps of 27, and a bevel takes 3, as
  // from 82 to 85. The pause box at 169 is 40 wide, so the label starts at 169 + 40 + 1 = 210.
  const std::int32_t expected[] = {1, 28, 55, 82, 85, 112, 115, 142, 169, 210};
  for (std::size_t i = 0; i < std::size(lefts); ++i) {
    EXPECT_EQ(lefts[i], expected[i]) << "control " << i;
  }
  // The content is the button plus a pixel above and below. The panel adds the 4 by which its
  // measures 31 and 27 differ, giving 32. Centring rounds halves up here: (28 - 21) / 2 = 3.5
  // gives 4 for the pause box, and 7.5 gives 8 for the label.
  EXPECT_EQ(layout.ContentHeight, 28);
  EXPECT_EQ(layout.PanelHeight, 32);
  EXPECT_EQ(layout.ButtonTop, 1);
  EXPECT_EQ(layout.PauseTop, 4);
  EXPECT_EQ(layout.FrameLabelTop, 8);
  EXPECT_EQ(layout.BevelTop, 1);
}

TEST(PlayBarLayoutTest, ButtonSizeFollowsTheGlyph) {
  // The sizes agree with five thirds of the glyph height, rounded down: 16.67 gives 16, 26.67
  // gives 26 and 30 gives exactly 50.
  for (const auto& [glyph, size] : {std::pair{10, 16}, std::pair{16, 26}, std::pair{30, 50}}) {
    PlayBarMeasures measures;
    measures.GlyphHeight = glyph;
    EXPECT_EQ(LayOutPlayBar(measures).ButtonSize, size) << "glyph " << glyph;
  }
}

TEST(PlayBarLayoutTest, UpDownSitsInsideTheEditsRightEnd) {
  // The arrows end one pixel before the edit's right and bottom edges and start 2 below its top:
  // 194 + 14 = 208 against 169 + 40 = 209. A higher edit also gets wider arrows, so the left edge
  // moves from 25 to 23.
  EXPECT_EQ(PlaceUpDownBounds(169, 4, 40, 21), (UpDownBounds{194, 6, 14, 18}));
  EXPECT_EQ(PlaceUpDownBounds(0, 0, 40, 20), (UpDownBounds{25, 2, 14, 17}));
  EXPECT_EQ(PlaceUpDownBounds(0, 0, 40, 23), (UpDownBounds{23, 2, 16, 20}));
}

TEST(PlaybackTextTest, FrameLabel) {
  // The numbers appear as given, even a negative index or one above the count. The last case is
  // the longest text two 32-bit values can give, 31 characters with the two closing spaces.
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
  // The interval is the pause plus 1, so an empty box gives 1 and not 0. At 2147483647 adding 1
  // would overflow, so the value stays. One more no longer fits 32 bits, and the interval becomes
  // 101, as for a pause of 100.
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
    // Takes the filtered text, not the typed one, so "2a5" counts as 25.
    EXPECT_EQ(PauseIntervalFor(kept), c.interval);
  }
}

// The arrows continue from the digits typed (brought within 0 to 1000), else from where they
// stand, and stop at the ends of the range.
TEST(PlaybackTextTest, TheArrowsStepThePause) {
  struct Case {
    const char* shown;
    std::int32_t position;
    int steps;
    std::int32_t stepped;
  };
  // One step is 10. "99999" fits 32 bits, so it is first brought down to 1000 and a step back
  // gives 990. "99999999999" does not fit and is ignored like a text without digits, so the step
  // starts from position 40 and gives 50.
  const Case cases[] = {
      {"100", 100, 1, 110},    {"100", 100, -2, 80},   {"2a5", 100, 1, 35},
      {"1,000", 990, 1, 1000}, {"5", 5, -1, 0},        {"", 70, 1, 80},
      {"abc", 70, -1, 60},     {"99999", 10, -1, 990}, {"99999999999", 40, 1, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shown << " at " << c.position << ", " << c.steps);
    EXPECT_EQ(SteppedPause(c.shown, c.position, c.steps), c.stepped);
  }
}

// The name starts after the last backslash, slash or colon, so a drive letter without a backslash
// is dropped too. Spaces at both ends go, and a blank path leaves the prefix with nothing behind
// it. The last case expects UTF-8, and its byte 0x80 becomes the euro sign, which Latin-1 would
// not give.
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

// A compositor's proposed size is only shrunk, to the largest whose picture keeps the frame's
// proportions.
TEST(ViewGeometryTest, LargestLockedSizeWithinAProposal) {
  const SizingLock lock{200, 100, 1, 33, 0};
  struct Case {
    const char* name;
    std::int32_t width, height;
    SizingLock lock;
    Rect expected;
  };
  // With 1 x 33 fixed, 401 x 433 leaves 400 x 400 for a 2:1 picture, so the height falls to 200 +
  // 33 = 233. At 401 x 133 the height of 100 is the tighter limit, and the width becomes 200 + 1.
  // The narrow frame would need only about 28, so the minimum of 300 decides its width.
  const Case cases[] = {
      {"too tall: the height shrinks", 401, 433, lock, Rect{0, 0, 401, 233}},
      {"too wide: the width shrinks", 401, 133, lock, Rect{0, 0, 201, 133}},
      {"as proposed", 401, 233, lock, Rect{0, 0, 401, 233}},
      {"a narrow frame keeps the play bar's width", 400, 300, SizingLock{20, 200, 1, 33, 300},
       Rect{0, 0, 300, 300}},
      {"too small for a picture", 1, 1, lock, Rect{0, 0, 1, 1}},
      {"before the playback start", 300, 200, SizingLock{}, Rect{0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is a rectangle at the origin, so its right and bottom are the width and height. A
    // proposal with no room for a picture comes back unchanged, where CorrectSizingRect would
    // enlarge it to one pixel.
    EXPECT_EQ(LargestLockedSize(c.width, c.height, c.lock), c.expected);
  }
}

}  // namespace
}  // namespace tarvomi
