#include <gtest/gtest.h>

#include "app/ReadoutPlace.h"

namespace {

// n lanes of 100 rows with a gap of 4 between them, as the renderer lays them out.
std::vector<TLaneSpan> Lanes(int n, int height = 100) {
  std::vector<TLaneSpan> out;
  for (int i = 0; i < n; ++i) out.push_back({height * i + 2, height * i + height - 2});
  return out;
}

TEST(ReadoutPlace, CoversTheFewestLanesAndNeverThePointersOwn) {
  const struct {
    const char* name;
    int lanes, pointer, tip;
    int top;
  } cases[] = {
      // Room below a top lane: the tip sits just under it, over two lanes of the seven.
      {"top lane, tip of 150", 8, 0, 150, 99},
      // Over the bottom lane there is no room below: just above it.
      {"bottom lane", 8, 7, 150, 702 - 150},
      // In the middle both sides cover two lanes, a row from the pointer's: below wins.
      {"middle lane", 8, 3, 150, 399},
      // A tall tip: below covers lanes 2 to 4, the area's bottom 5 to 7; below is nearer.
      {"second lane, tall tip", 8, 1, 250, 199},
      // One lane only: no room on either side, so below it, as far as there is.
      {"one lane", 1, 0, 150, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TLaneSpan> lanes = Lanes(c.lanes);
    const int areaBottom = 100 * c.lanes - 1;
    const int top = ReadoutTipTop(lanes, c.pointer, c.tip, 0, areaBottom);
    EXPECT_EQ(top, c.top);
    const TLaneSpan& own = lanes[std::size_t(c.pointer)];
    if (c.lanes > 1) {
      EXPECT_TRUE(top > own.Bottom || top + c.tip - 1 < own.Top);
    }
  }
}

TEST(ReadoutPlace, EmptyRowsWinWhereThereAreAny) {
  const std::vector<TLaneSpan> lanes = Lanes(8);  // rows 0..799
  // The view is taller than its lanes (the rows the lanes leave over stay black): the
  // tip goes there, over no lane at all.
  EXPECT_EQ(ReadoutTipTop(lanes, 3, 150, 0, 999), 850);
  // A tip that fits between two lanes covers none: just below the first lane (99..101),
  // just above the last (699..701).
  EXPECT_EQ(ReadoutTipTop(lanes, 0, 3, 0, 799), 99);
  EXPECT_EQ(ReadoutTipTop(lanes, 7, 3, 0, 799), 699);
}

TEST(ReadoutPlace, OutsideTheLanesTheAreaTop) {
  EXPECT_EQ(ReadoutTipTop(Lanes(4), -1, 50, 10, 399), 10);
  EXPECT_EQ(ReadoutTipTop(Lanes(4), 4, 50, 10, 399), 10);
}

}  // namespace
