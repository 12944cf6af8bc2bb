// Where a window stands while a window manager places and frames it on its own time, and how a
// user's drag is told from the program's own sizing.

#include "playback/WindowPlacement.h"

#include <gtest/gtest.h>

namespace tarvomi {
namespace {

constexpr FrameExtents kFrame{2, 20, 2, 2};  // left, top, right, bottom
bool Held() {
  return true;
}
bool Released() {
  return false;
}

TEST(WindowPlacementTest, APlacementStandsUntilTheWindowSystemReportsIt) {
  WindowPlacement placement;
  EXPECT_FALSE(placement.Stands(kFrame));
  const Rect client = placement.Place(WindowBounds{100, 50, 204, 122}, kFrame);
  EXPECT_EQ(client, (Rect{102, 70, 302, 170}));  // 200 x 100 inside the frame

  struct Report {
    const char* name;
    Rect client;
    bool spontaneous;
    bool stands;
  };
  const Report reports[] = {
      {"Qt's own echo of the request", client, false, true},
      {"an older rectangle from the window system", Rect{0, 0, 724, 31}, true, true},
      {"the rectangle asked for, from the window system", client, true, false},
  };
  for (const Report& report : reports) {
    SCOPED_TRACE(report.name);
    placement.Reported(report.client, report.spontaneous);
    EXPECT_EQ(placement.Stands(kFrame), report.stands);
  }
  // Confirmed: the sizes reported are the window's.
  const ClientSize reported = placement.ClientArea(kFrame, ClientSize{300, 200});
  EXPECT_EQ(reported.Width, 300);
  EXPECT_EQ(reported.Height, 200);
  EXPECT_EQ(placement.OuterBounds(kFrame, Rect{1, 2, 3, 4}), (WindowBounds{1, 2, 2, 2}));
}

// A window manager that puts the window elsewhere (back on the screen after a correction past its
// edge) never reports the rectangle asked for; once the user acts on the window, the position it
// reported is the window's.
TEST(WindowPlacementTest, OnceTheUserActsTheWindowManagersPlaceIsTheWindows) {
  WindowPlacement placement;
  const Rect client = placement.Place(WindowBounds{1200, 50, 204, 122}, kFrame);
  const Rect pushedBack{1074, 70, 1274, 170};  // 200 x 100, 126 pixels to the left
  ASSERT_EQ(client.Right - client.Left, pushedBack.Right - pushedBack.Left);
  placement.Reported(pushedBack, true);
  EXPECT_TRUE(placement.Stands(kFrame));  // as likely an older rectangle in between
  placement.UserActs();
  EXPECT_FALSE(placement.Stands(kFrame));
  EXPECT_EQ(placement.OuterBounds(kFrame, Rect{1072, 50, 1276, 172}),
            (WindowBounds{1072, 50, 204, 122}));
}

TEST(WindowPlacementTest, WhileItStandsTheSizeAskedForIsTheWindows) {
  WindowPlacement placement;
  placement.Place(WindowBounds{100, 50, 204, 122}, kFrame);
  const ClientSize asked = placement.ClientArea(kFrame, ClientSize{724, 31});
  EXPECT_EQ(asked.Width, 200);
  EXPECT_EQ(asked.Height, 100);
  EXPECT_EQ(placement.OuterBounds(kFrame, Rect{0, 0, 728, 53}), (WindowBounds{100, 50, 204, 122}));
}

TEST(WindowPlacementTest, AFrameThatComesLatePlacesTheWindowAgainAroundItsCentre) {
  WindowPlacement placement;
  // Placed before the window manager stated a frame: the outer bounds were the client's.
  const Rect client = placement.Place(WindowBounds{100, 50, 200, 100}, std::nullopt);
  placement.Reported(client, true);
  EXPECT_FALSE(placement.AdoptFrame(std::nullopt).NewFrame);

  const WindowPlacement::FrameAdoption adoption = placement.AdoptFrame(kFrame);
  EXPECT_TRUE(adoption.NewFrame);
  ASSERT_TRUE(adoption.PlaceAt);
  EXPECT_EQ(*adoption.PlaceAt, (WindowBounds{98, 39, 204, 122}));  // same centre, framed
  // Until placed again with it, the frame differs from the one assumed: the placement stands.
  EXPECT_TRUE(placement.Stands(kFrame));
  placement.Place(*adoption.PlaceAt, kFrame);
  EXPECT_FALSE(placement.AdoptFrame(kFrame).NewFrame);
}

TEST(WindowPlacementTest, AWindowNearTheScreensCornerStaysOnIt) {
  WindowPlacement placement;
  placement.Place(WindowBounds{0, 0, 100, 60}, std::nullopt);
  const auto adoption = placement.AdoptFrame(FrameExtents{10, 40, 10, 10});
  ASSERT_TRUE(adoption.PlaceAt);
  EXPECT_EQ(adoption.PlaceAt->Left, 0);
  EXPECT_EQ(adoption.PlaceAt->Top, 0);
}

TEST(WindowPlacementTest, AWindowTheUserMovedStaysWhereItIsWhenTheFrameChanges) {
  WindowPlacement placement;
  placement.Place(WindowBounds{100, 50, 200, 100}, std::nullopt);
  ASSERT_TRUE(placement.TrackChange(Rect{150, 50, 350, 150}, true, true, false, &Held));
  const auto adoption = placement.AdoptFrame(kFrame);
  EXPECT_TRUE(adoption.NewFrame);
  EXPECT_FALSE(adoption.PlaceAt);
}

// Maximising takes the borders away; the window manager may state the new frame before Qt
// reports the maximised state, and a place asked for again then would undo the maximising.
TEST(WindowPlacementTest, TheFrameOfAWindowStatedMaximisedPlacesNothingBeforeItsState) {
  WindowPlacement placement;
  placement.Place(WindowBounds{100, 50, 204, 122}, kFrame);  // still standing
  const WindowPlacement::FrameAdoption adoption =
      placement.AdoptFrame(FrameExtents{0, 24, 0, 0}, true);
  EXPECT_TRUE(adoption.NewFrame);
  EXPECT_FALSE(adoption.PlaceAt);
}

TEST(WindowPlacementTest, OnlyASpontaneousChangeWithTheButtonHeldWhilePlayingStartsADrag) {
  struct Case {
    const char* name;
    bool spontaneous;
    bool playing;
    bool maximised;
    bool held;
    bool drag;
  };
  const Case cases[] = {
      {"the user drags a border", true, true, false, true, true},
      {"the program's own resize", false, true, false, true, false},
      {"still loading", true, false, false, true, false},
      {"maximised", true, true, true, true, false},
      {"the window manager on its own", true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowPlacement placement;
    EXPECT_EQ(placement.TrackChange(Rect{0, 0, 10, 10}, c.spontaneous, c.playing, c.maximised,
                                    c.held ? &Held : &Released),
              c.drag);
  }
}

TEST(WindowPlacementTest, ADragEndsOnceTheButtonIsUpAndTheRectangleHasRested) {
  WindowPlacement placement;
  const Rect before{100, 100, 300, 200};
  placement.TrackChange(before, false, true, false, &Held);  // the program's size: settled
  ASSERT_TRUE(placement.TrackChange(Rect{100, 100, 320, 200}, true, true, false, &Held));
  // Further changes of the running drag start nothing.
  EXPECT_FALSE(placement.TrackChange(Rect{100, 100, 340, 200}, true, true, false, &Held));

  struct Poll {
    const char* name;
    Rect outer;
    bool held;
    bool ends;
  };
  const Poll polls[] = {
      {"button still held", Rect{100, 100, 340, 200}, true, false},
      {"let go: the first look", Rect{100, 100, 350, 200}, false, false},
      {"the window manager's last change comes in", Rect{100, 100, 360, 200}, false, false},
      {"the same rectangle again", Rect{100, 100, 360, 200}, false, true},
  };
  for (const Poll& poll : polls) {
    SCOPED_TRACE(poll.name);
    const auto start = placement.PollDrag(poll.outer, poll.held);
    EXPECT_EQ(start.has_value(), poll.ends);
    if (start) {
      EXPECT_EQ(*start, before);  // corrected from the rectangle before the drag
    }
  }
}

// The button taken again before any poll saw it let go: the drag that ran ended with that
// release and is corrected from where it started; the next change begins a drag of its own.
TEST(WindowPlacementTest, APressEndsTheDragThatRan) {
  WindowPlacement placement;
  const Rect before{100, 100, 300, 200};
  placement.TrackChange(before, false, true, false, &Held);
  EXPECT_FALSE(placement.ButtonPressed());  // no drag runs
  ASSERT_TRUE(placement.TrackChange(Rect{100, 100, 300, 230}, true, true, false, &Held));
  EXPECT_EQ(placement.ButtonPressed(), before);
  EXPECT_FALSE(placement.PollDrag(Rect{100, 100, 300, 230}, false));  // it has ended
  placement.Settled(Rect{100, 100, 300, 230});
  ASSERT_TRUE(placement.TrackChange(Rect{80, 90, 320, 240}, true, true, false, &Held));
  EXPECT_EQ(placement.ButtonPressed(), (Rect{100, 100, 300, 230}));
}

TEST(WindowPlacementTest, MaximisingEndsADragAndAPendingPlacement) {
  WindowPlacement placement;
  placement.Place(WindowBounds{0, 0, 200, 100}, kFrame);
  ASSERT_TRUE(placement.TrackChange(Rect{0, 0, 250, 100}, true, true, false, &Held));
  placement.StateChanged(Rect{0, 0, 1280, 1024}, true);
  EXPECT_FALSE(placement.PollDrag(Rect{0, 0, 1280, 1024}, false));
  EXPECT_FALSE(placement.Stands(kFrame));
  // The next drag starts from the maximised window's rectangle.
  ASSERT_TRUE(placement.TrackChange(Rect{0, 0, 1200, 1024}, true, true, false, &Held));
  placement.PollDrag(Rect{0, 0, 1200, 1024}, false);
  EXPECT_EQ(placement.PollDrag(Rect{0, 0, 1200, 1024}, false), (Rect{0, 0, 1280, 1024}));
}

// A window manager takes the borders off a maximised window: the frame that changes with them
// does not place the window again, which would undo the maximising of a fresh window.
// 100 % of a maximised window places it while the window manager still states the maximised
// frame; the restored frame, which comes later, places it again around the centre asked for,
// so that the window does not creep down and right with each maximise and 100 %.
TEST(WindowPlacementTest, TheProgramsPlaceTakesTheFrameThatComesAfterIt) {
  constexpr FrameExtents kMaximisedFrame{0, 20, 0, 0};
  WindowPlacement placement;
  placement.Place(WindowBounds{538, 461, 204, 102}, kFrame);
  placement.StateChanged(Rect{0, 0, 1280, 1024}, true);  // maximised
  EXPECT_FALSE(placement.AdoptFrame(kMaximisedFrame).PlaceAt);
  placement.Place(WindowBounds{540, 462, 200, 100}, kMaximisedFrame);  // 100 %
  // The window manager's report of the restored state may come before the frame or after it.
  placement.StateChanged(Rect{0, 0, 1280, 1024}, false);
  const WindowPlacement::FrameAdoption adoption = placement.AdoptFrame(kFrame);
  ASSERT_TRUE(adoption.PlaceAt);
  EXPECT_EQ(*adoption.PlaceAt, (WindowBounds{538, 461, 204, 102}));
}

TEST(WindowPlacementTest, TheFrameOfAMaximisedWindowPlacesNothing) {
  WindowPlacement placement;
  placement.Place(WindowBounds{100, 100, 200, 100}, kFrame);
  placement.StateChanged(Rect{0, 0, 1280, 1024}, true);
  const WindowPlacement::FrameAdoption adoption = placement.AdoptFrame(FrameExtents{0, 20, 0, 0});
  EXPECT_TRUE(adoption.NewFrame);
  EXPECT_FALSE(adoption.PlaceAt);
}

}  // namespace
}  // namespace tarvomi
