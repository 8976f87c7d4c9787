// The grid's one conversion between a cell's index and its (x, y), and the pointer's
// step on the torus, against cells counted by hand.
#include <gtest/gtest.h>

#include "interpreter/grid.h"

namespace setkohod {
namespace {

// Indices run row by row from 0 while coordinates start at 1, so (12, 5) is 4 * 80 + 11 = 331.
TEST(Grid, IndexAndPointNameTheSameCell) {
  struct {
    GridPoint p;
    int cell;
  } cases[] = {{{1, 1}, 0}, {{80, 1}, 79}, {{1, 2}, 80}, {{12, 5}, 331}, {{1, 25}, 1920}, {{80, 25}, 1999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
    EXPECT_EQ(CellIndex(c.p), c.cell);
    EXPECT_EQ(CellIndex(c.p.x, c.p.y), c.cell);
    EXPECT_EQ(CellPoint(static_cast<uint32_t>(c.cell)), c.p);
  }
  int cells = 0;
  // The round trip over the whole range shows that no two indices share a point; the asserts stop
  // at the first bad cell.
  for (uint32_t cell = 0; cell < kFieldCells; ++cell) {
    GridPoint p = CellPoint(cell);
    ASSERT_TRUE(OnGrid(p.x, p.y)) << cell;
    ASSERT_EQ(static_cast<uint32_t>(CellIndex(p)), cell);
    ++cells;
  }
  // The loop's bound is itself a constant, so the literal pins the 80 x 25 size.
  EXPECT_EQ(cells, 2000);
  for (GridPoint off : {GridPoint{0, 1}, GridPoint{81, 1}, GridPoint{1, 0}, GridPoint{1, 26}})
    EXPECT_FALSE(OnGrid(off.x, off.y)) << off.x << "," << off.y;
}

// Direction 0 must leave the pointer where it is.
TEST(Grid, StepWrapsAtEveryEdge) {
  struct {
    GridPoint from;
    uint8_t dir;
    GridPoint to;
  } cases[] = {
      {{12, 5}, DirRight, {13, 5}}, {{12, 5}, DirLeft, {11, 5}}, {{12, 5}, DirUp, {12, 4}},
      {{12, 5}, DirDown, {12, 6}},  {{80, 7}, DirRight, {1, 7}}, {{1, 7}, DirLeft, {80, 7}},
      {{9, 1}, DirUp, {9, 25}},     {{9, 25}, DirDown, {9, 1}},  {{12, 5}, 0, {12, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.from.x << ", " << c.from.y << ") dir " << int{c.dir});
    // CellAfter works on indices, so a plain +1 from (80, 7), index 559, would give 560, which is
    // (1, 8); the wrap must give 480, which is (1, 7).
    EXPECT_EQ(CellPoint(CellAfter(static_cast<uint32_t>(CellIndex(c.from)), c.dir)), c.to);
  }
}

}  // namespace
}  // namespace setkohod
