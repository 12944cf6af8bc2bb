// What a window takes of the sizes a compositor proposes while the user drags a border or a
// corner (Wayland), and where a border drag settles once the proposals stop.

#include "playback/CompositorSizing.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvomi {
namespace {

// A 200 x 100 frame; one column and 33 rows (play bar, the view's last row) do not scale.
constexpr SizingLock kLock{200, 100, 1, 33, 0};

struct Step {
  ClientSize proposed;
  ClientSize taken;
};

TEST(CompositorSizingTest, EachProposalAndWhereTheDragSettles) {
  struct Case {
    const char* name;
    std::vector<Step> steps;  // from a window of 201 x 133
    bool dragging;            // a border drag waits to settle after the last step
    ClientSize settled;
  };
  const Case cases[] = {
      {"a corner: the largest size in the proportions within each proposal",
       {{{241, 150}, {235, 150}}, {{281, 170}, {275, 170}}},
       false,
       {}},
      {"the right or left border: taken as proposed, the height follows at the end",
       {{{241, 133}, {241, 133}}, {{281, 133}, {281, 133}}, {{281, 133}, {281, 133}}},
       true,
       {281, 173}},
      {"the bottom or top border: the width follows at the end",
       {{{201, 153}, {201, 153}}, {{201, 173}, {201, 173}}},
       true,
       {281, 173}},
      {"a border drag turned into a corner drag",
       {{{241, 133}, {241, 133}}, {{261, 160}, {255, 160}}},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompositorSizing sizing;
    ClientSize before{201, 133};
    for (const Step& step : c.steps) {
      const ClientSize taken = sizing.Proposed(before, step.proposed, kLock);
      EXPECT_EQ(taken.Width, step.taken.Width);
      EXPECT_EQ(taken.Height, step.taken.Height);
      before = taken;
    }
    EXPECT_EQ(sizing.Dragging(), c.dragging);
    const std::optional<ClientSize> settled = sizing.Settle(kLock);
    ASSERT_EQ(settled.has_value(), c.dragging);
    if (settled) {
      EXPECT_EQ(settled->Width, c.settled.Width);
      EXPECT_EQ(settled->Height, c.settled.Height);
      EXPECT_FALSE(sizing.Settle(kLock));  // once
    }
  }
}

// The user held still long enough for the drag to settle, then dragged on.
TEST(CompositorSizingTest, ABorderDragGoesOnAfterItSettled) {
  CompositorSizing sizing;
  EXPECT_EQ(sizing.Proposed(ClientSize{201, 133}, ClientSize{241, 133}, kLock).Width, 241);
  const std::optional<ClientSize> settled = sizing.Settle(kLock);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->Height, 153);
  const ClientSize taken = sizing.Proposed(*settled, ClientSize{281, 133}, kLock);
  EXPECT_EQ(taken.Width, 281);
  EXPECT_EQ(taken.Height, 133);
  ASSERT_TRUE(sizing.Dragging());
  EXPECT_EQ(sizing.Settle(kLock)->Height, 173);  // from the drag's start
  // The compositor states its last proposal again once the drag has ended: the size stays.
  const ClientSize restated = sizing.Proposed(ClientSize{281, 173}, ClientSize{281, 133}, kLock);
  EXPECT_EQ(restated.Height, 173);
  EXPECT_FALSE(sizing.Dragging());
  // Another drag of the same border, from the settled size.
  EXPECT_EQ(sizing.Proposed(ClientSize{281, 173}, ClientSize{301, 173}, kLock).Width, 301);
  EXPECT_EQ(sizing.Settle(kLock)->Height, 183);
}

TEST(CompositorSizingTest, BeforeThePlaybackStartEveryProposalIsTaken) {
  CompositorSizing sizing;
  const ClientSize taken = sizing.Proposed(ClientSize{724, 32}, ClientSize{400, 300}, SizingLock{});
  EXPECT_EQ(taken.Width, 400);
  EXPECT_EQ(taken.Height, 300);
  EXPECT_FALSE(sizing.Dragging());
}

}  // namespace
}  // namespace tarvomi
