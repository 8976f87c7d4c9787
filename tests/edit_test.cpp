// The debugging mode's editing without the screen: the undo history over random edits
// and block operations, its bound, the turns of blocks and their commands, the
// selection, typing in a direction, Enter, and the search in the grid.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "edit/block.h"
#include "edit/edit_session.h"
#include "edit/history.h"

namespace setkohod {
namespace {

Grid RandomGrid(std::mt19937& gen) {
  Grid g{};
  for (uint8_t& b : g) b = gen() % 4 == 0 ? static_cast<uint8_t>(gen()) : 0;
  return g;
}

GridPoint RandomPoint(std::mt19937& gen) {
  return {static_cast<int>(gen() % kFieldWidth) + 1, static_cast<int>(gen() % kFieldHeight) + 1};
}

// One random operation of those the editor's keys make; false when it could change the
// grid in no way (a move of the cursor, a copy).
void RandomOperation(std::mt19937& gen, EditSession& s, Grid& g, GridPoint& cursor) {
  static constexpr uint8_t kDirs[] = {DirUp, DirRight, DirDown, DirLeft};
  uint8_t dir = kDirs[gen() % 4];
  switch (gen() % 14) {
    case 0: s.Type(g, cursor, static_cast<uint8_t>(gen())); break;
    case 1: s.Backspace(g, cursor); break;
    case 2: s.Delete(g, cursor); break;
    case 3: s.Move(cursor, dir, gen() % 2 == 0); break;
    case 4: s.Jump(cursor, RandomPoint(gen)); break;
    case 5: s.Copy(g, cursor); break;
    case 6: s.Cut(g, cursor); break;
    case 7: s.Paste(g, cursor, gen() % 2 == 0); break;
    case 8: s.Turn(g, cursor, static_cast<BlockTurn>(gen() % 4)); break;
    case 9: s.MoveBlock(g, cursor, dir); break;
    case 10: s.SetDirection(dir); break;
    case 11:
      s.PasteLines(g, cursor,
                   {"ab", "",
                    "c\x01"
                    "d"});
      break;
    case 12: {
      Grid before = g;
      g = RandomGrid(gen);
      s.RecordWholeGrid(before, g, cursor);
      break;
    }
    case 13: s.Enter(cursor); break;
  }
}

TEST(EditHistory, UndoingEveryStepGivesBackTheOriginalAndRedoTheEdited) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 gen(seed);
    Grid g = RandomGrid(gen);
    const Grid original = g;
    EditSession s;
    GridPoint cursor = RandomPoint(gen);
    for (int i = 0; i < 400; ++i) RandomOperation(gen, s, g, cursor);
    const Grid edited = g;
    size_t steps = s.History().Steps();
    ASSERT_GT(steps, 100u);  // most operations were changes
    for (size_t i = 0; i < steps; ++i) s.Undo(g, cursor);
    EXPECT_EQ(g, original);
    s.Undo(g, cursor);
    EXPECT_EQ(s.Note(), EditNote::NothingToUndo);
    for (size_t i = 0; i < steps; ++i) s.Redo(g, cursor);
    EXPECT_EQ(g, edited);
    EXPECT_EQ(s.History().RedoSteps(), 0u);
  }
}

TEST(EditHistory, HalfUndoneThenANewChangeDropsTheStepsUndone) {
  std::mt19937 gen(5);
  Grid g{};
  EditSession s;
  GridPoint cursor{1, 1};
  std::vector<Grid> states{g};
  for (int i = 0; i < 10; ++i) {
    s.Type(g, cursor, static_cast<uint8_t>('a' + i));
    states.push_back(g);
  }
  for (int i = 0; i < 4; ++i) s.Undo(g, cursor);
  EXPECT_EQ(g, states[6]);
  EXPECT_EQ(cursor, (GridPoint{7, 1}));  // the cell of the step undone
  s.Type(g, cursor, 'Z');
  EXPECT_EQ(s.History().RedoSteps(), 0u);
  s.Redo(g, cursor);
  EXPECT_EQ(s.Note(), EditNote::NothingToRedo);
  s.Undo(g, cursor);
  EXPECT_EQ(g, states[6]);
}

// With a small budget the oldest steps go first; what is left still undoes exactly.
TEST(EditHistory, TheOldestStepsGoOnceTheBudgetIsFull) {
  constexpr size_t kBudget = 64 * 1024;
  std::mt19937 gen(9);
  Grid g = RandomGrid(gen);
  EditSession s(kBudget);
  GridPoint cursor{1, 1};
  std::vector<Grid> states{g};
  for (int i = 0; i < 3000; ++i) {
    if (i % 100 == 0) {
      Grid before = g;
      g = RandomGrid(gen);
      s.RecordWholeGrid(before, g, cursor);
    } else {
      s.Jump(cursor, RandomPoint(gen));
      s.Type(g, cursor, static_cast<uint8_t>(gen() | 1));
    }
    if (g != states.back()) states.push_back(g);  // a byte typed over itself is no step
    ASSERT_LE(s.History().Bytes(), kBudget);
  }
  size_t kept = s.History().Steps();
  ASSERT_LT(kept, 3000u);
  ASSERT_GT(kept, 1000u);
  for (size_t i = 0; i < kept; ++i) s.Undo(g, cursor);
  EXPECT_EQ(g, states[states.size() - 1 - kept]);
}

TEST(BlockTurns, EachDirectionCommandTurnsWithItsBlock) {
  using enum BlockTurn;
  struct {
    uint8_t command;
    BlockTurn turn;
    uint8_t want;
    bool unturned;
  } cases[] = {
      {'>', MirrorLeftRight, '<', false}, {'<', MirrorLeftRight, '>', false}, {'^', MirrorLeftRight, '^', false},
      {'v', MirrorLeftRight, 'v', false}, {'_', MirrorLeftRight, '_', true},  {'|', MirrorLeftRight, '|', false},
      {'>', MirrorUpDown, '>', false},    {'<', MirrorUpDown, '<', false},    {'^', MirrorUpDown, 'v', false},
      {'v', MirrorUpDown, '^', false},    {'_', MirrorUpDown, '_', false},    {'|', MirrorUpDown, '|', true},
      {'>', Clockwise, 'v', false},       {'v', Clockwise, '<', false},       {'<', Clockwise, '^', false},
      {'^', Clockwise, '>', false},       {'_', Clockwise, '|', false},       {'|', Clockwise, '|', true},
      {'>', Anticlockwise, '^', false},   {'^', Anticlockwise, '<', false},   {'<', Anticlockwise, 'v', false},
      {'v', Anticlockwise, '>', false},   {'|', Anticlockwise, '_', false},   {'_', Anticlockwise, '_', true},
      {'#', Clockwise, '#', false},       {'?', MirrorUpDown, '?', false},    {'V', Clockwise, 'V', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.command)) + " turn " + std::to_string(static_cast<int>(c.turn)));
    bool unturned = true;
    EXPECT_EQ(TurnCommand(c.command, c.turn, unturned), c.want);
    EXPECT_EQ(unturned, c.unturned);
  }
}

TEST(BlockTurns, TwoMirrorsAndFourQuarterTurnsGiveTheBlockBack) {
  std::mt19937 gen(3);
  const std::string alphabet = "><^v_|#?0123456789+-*/\"@ pg";
  for (int trial = 0; trial < 50; ++trial) {
    Block b{static_cast<int>(gen() % 7) + 1, static_cast<int>(gen() % 5) + 1, {}};
    // Half of them without "_" and "|", which a quarter turn cannot always turn.
    bool ifs = trial % 2 == 0;
    for (int i = 0; i < b.w * b.h; ++i) {
      uint8_t c;
      do c = static_cast<uint8_t>(alphabet[gen() % alphabet.size()]);
      while (!ifs && (c == '_' || c == '|'));
      b.cells.push_back(c);
    }
    for (BlockTurn mirror : {BlockTurn::MirrorLeftRight, BlockTurn::MirrorUpDown})
      EXPECT_EQ(TurnBlock(TurnBlock(b, mirror), mirror), b);
    Block turned = b;
    for (int k = 0; k < 4; ++k) turned = TurnBlock(turned, BlockTurn::Clockwise);
    if (!ifs) {
      EXPECT_EQ(turned, b);
    }
    EXPECT_EQ(TurnBlock(TurnBlock(b, BlockTurn::Clockwise), BlockTurn::Anticlockwise).w, b.w);
  }
  // A 3 x 2 block turned clockwise: the left column becomes the top row.
  Block b{3, 2, {'a', 'b', '>', 'd', 'e', '|'}};
  std::vector<GridPoint> lost;
  Block cw = TurnBlock(b, BlockTurn::Clockwise, &lost);
  EXPECT_EQ(cw, (Block{2, 3, {'d', 'a', 'e', 'b', '|', 'v'}}));
  EXPECT_EQ(lost, (std::vector<GridPoint>{{0, 2}}));
}

struct SessionCase : ::testing::Test {
  Grid g{};
  EditSession s;
  GridPoint cursor{10, 5};
  std::string RowText(int y, int from, int to) const {
    std::string out;
    for (int x = from; x <= to; ++x) out += static_cast<char>(g[CellIndex(x, y)]);
    return out;
  }
  void Put(int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) g[CellIndex(x + static_cast<int>(i), y)] = text[i];
  }
};

TEST_F(SessionCase, TypingGoesInItsDirectionAndBackspaceAgainstIt) {
  struct {
    uint8_t dir;
    GridPoint after;
  } cases[] = {{DirRight, {13, 5}}, {DirLeft, {7, 5}}, {DirUp, {10, 2}}, {DirDown, {10, 8}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    Grid grid{};
    EditSession session;
    GridPoint at{10, 5};
    session.SetDirection(c.dir);
    for (char ch : std::string("abc")) session.Type(grid, at, static_cast<uint8_t>(ch));
    EXPECT_EQ(at, c.after);
    GridPoint b = StepFrom({10, 5}, c.dir), cCell = StepFrom(b, c.dir);
    auto cell = [&](GridPoint p) { return grid[CellIndex(p)]; };
    session.Backspace(grid, at);  // clears the empty cell after "c", then back onto it
    session.Backspace(grid, at);  // clears "c", then back onto "b"
    EXPECT_EQ(cell(cCell), 0);
    EXPECT_EQ(cell(b), 'b');
    EXPECT_EQ(at, b);
  }
  // Typing wraps at the grid's edge, as the arrows do.
  GridPoint edge{10, 1};
  s.SetDirection(DirUp);
  s.Type(g, edge, 'x');
  EXPECT_EQ(edge, (GridPoint{10, 25}));
}

TEST_F(SessionCase, EnterGoesToTheNextLineWhereTypingBegan) {
  for (char ch : std::string("abc")) s.Type(g, cursor, static_cast<uint8_t>(ch));
  s.Enter(cursor);
  EXPECT_EQ(cursor, (GridPoint{10, 6}));
  s.Type(g, cursor, 'd');
  s.Enter(cursor);
  s.Enter(cursor);
  EXPECT_EQ(cursor, (GridPoint{10, 8}));
  // Typing down, the next line is the column to the right.
  s.SetDirection(DirDown);
  s.Jump(cursor, {3, 25});
  s.Type(g, cursor, 'e');
  s.Enter(cursor);
  EXPECT_EQ(cursor, (GridPoint{4, 25}));
  // With nothing typed, from the cursor.
  s.Jump(cursor, {80, 2});
  s.SetDirection(DirRight);
  s.Enter(cursor);
  EXPECT_EQ(cursor, (GridPoint{80, 3}));
}

TEST_F(SessionCase, ShiftArrowsAndInsertSelectAndBlocksAreCopiedCutAndPasted) {
  Put(10, 5, "abc");
  Put(10, 6, "d f");
  s.Move(cursor, DirRight, true);
  s.Move(cursor, DirRight, true);
  s.Move(cursor, DirDown, true);
  ASSERT_EQ(s.Selection(cursor), (GridRect{10, 5, 3, 2}));
  s.Copy(g, cursor);
  s.Move(cursor, DirDown, false);  // a plain arrow ends a selection made with Shift
  EXPECT_FALSE(s.Selection(cursor));
  s.Jump(cursor, {1, 1});
  s.Paste(g, cursor, false);
  EXPECT_EQ(RowText(1, 1, 3), "abc");
  EXPECT_EQ(RowText(2, 1, 3), std::string("d f"));
  // Transparent: the block's space leaves the grid's "X" there.
  Put(1, 10, "XXX");
  s.Jump(cursor, {1, 9});
  s.Paste(g, cursor, true);
  EXPECT_EQ(RowText(10, 1, 3), "dXf");
  // Beyond the grid's edge the block is left out.
  s.Jump(cursor, {79, 25});
  s.Paste(g, cursor, false);
  EXPECT_EQ(RowText(25, 79, 80), "ab");

  // Insert marks, the plain arrows grow the mark; cut clears and copies it.
  s.Jump(cursor, {1, 1});
  s.ToggleMarking(cursor);
  s.Move(cursor, DirRight, false);
  ASSERT_EQ(s.Selection(cursor), (GridRect{1, 1, 2, 1}));
  s.Cut(g, cursor);
  EXPECT_EQ(RowText(1, 1, 3), std::string("\0\0c", 3));
  EXPECT_EQ(s.Clipboard(), (Block{2, 1, {'a', 'b'}}));
  EXPECT_FALSE(s.Selection(cursor));
  // Delete clears the selection, the cursor stays.
  s.Jump(cursor, {10, 5});
  s.Move(cursor, DirDown, true);
  s.Delete(g, cursor);
  EXPECT_EQ(RowText(5, 10, 12), std::string("\0bc", 3));
  EXPECT_EQ(RowText(6, 10, 12), std::string("\0 f", 3));
  EXPECT_EQ(cursor, (GridPoint{10, 6}));
}

TEST_F(SessionCase, AMovedBlockLeavesEmptyCellsAndStopsAtTheEdge) {
  Put(1, 1, "ab");
  cursor = {1, 1};
  s.Move(cursor, DirRight, true);
  s.MoveBlock(g, cursor, DirLeft);  // at the edge: nothing
  EXPECT_EQ(RowText(1, 1, 2), "ab");
  s.MoveBlock(g, cursor, DirDown);
  s.MoveBlock(g, cursor, DirRight);
  EXPECT_EQ(RowText(1, 1, 3), std::string(3, '\0'));
  EXPECT_EQ(RowText(2, 1, 3), std::string("\0ab", 3));
  EXPECT_EQ(s.Selection(cursor), (GridRect{2, 2, 2, 1}));
  EXPECT_EQ(s.History().Steps(), 2u);
}

TEST_F(SessionCase, TurnsInPlaceShowTheCellsLeftUnturned) {
  Put(5, 5, ">_v");
  cursor = {5, 5};
  s.Move(cursor, DirRight, true);
  s.Move(cursor, DirRight, true);
  s.Turn(g, cursor, BlockTurn::MirrorLeftRight);
  EXPECT_EQ(RowText(5, 5, 7), "v_<");
  EXPECT_EQ(s.Note(), EditNote::SomeUnturned);
  EXPECT_EQ(s.Unturned(), (std::vector<GridPoint>{{6, 5}}));
  s.Turn(g, cursor, BlockTurn::Clockwise);
  EXPECT_EQ(RowText(5, 6, 7), std::string("\0\0", 2));
  EXPECT_EQ(RowText(6, 5, 5), "|");
  EXPECT_EQ(RowText(5, 5, 5), "<");  // "v" clockwise
  EXPECT_EQ(RowText(7, 5, 5), "^");
  EXPECT_EQ(s.Selection(cursor), (GridRect{5, 5, 1, 3}));
  EXPECT_EQ(s.Note(), EditNote::TurnedAll);
  // A turn that would leave the grid does nothing.
  s.Jump(cursor, {1, 25});
  s.Move(cursor, DirRight, true);
  s.Turn(g, cursor, BlockTurn::Clockwise);
  EXPECT_EQ(s.Note(), EditNote::DoesNotFit);
}

TEST_F(SessionCase, FindReadsRowByRowAndWraps) {
  Put(70, 3, "HELLO");
  Put(78, 10, "HEL");
  Put(1, 11, "LO");
  cursor = {1, 1};
  s.Find(g, cursor, "HELLO");
  EXPECT_EQ(cursor, (GridPoint{70, 3}));
  s.Find(g, cursor, "");  // the next one, across a row's end
  EXPECT_EQ(cursor, (GridPoint{78, 10}));
  s.Find(g, cursor, "");
  EXPECT_EQ(cursor, (GridPoint{70, 3}));
  s.Find(g, cursor, "nowhere");
  EXPECT_EQ(s.Note(), EditNote::NotFound);
  EXPECT_EQ(cursor, (GridPoint{70, 3}));
}

TEST_F(SessionCase, PastedLinesAreOneStepCutAtTheGridsEdges) {
  cursor = {79, 24};
  s.PasteLines(g, cursor, {"abc", "d", "ef"});
  EXPECT_EQ(s.Note(), EditNote::PasteCut);
  EXPECT_EQ(RowText(24, 79, 80), "ab");
  EXPECT_EQ(RowText(25, 79, 80), std::string("d\0", 2));
  EXPECT_EQ(s.History().Steps(), 1u);
  s.Undo(g, cursor);
  EXPECT_EQ(g, Grid{});
}

}  // namespace
}  // namespace setkohod
