/*
 * Edits a grid at a cursor, both owned by the caller, while the session keeps the selection,
 * clipboard, typing line, undo history and last note. The selection is the rectangle between
 * anchor_ and the cursor while selecting_ is set; marking_ makes it outlast plain moves. Block
 * edits ask Target for their rectangle and write the grid inside the function they hand to Change.
 * As that rectangle depends on the selection and the cursor, it is worked out before either is
 * changed.
 */
#include "edit/edit_session.h"

#include <algorithm>
#include <cstdlib>

namespace setkohod {

namespace {

uint8_t Opposite(uint8_t dir) {
  switch (dir) {
    case DirUp: return DirDown;
    case DirDown: return DirUp;
    case DirLeft: return DirRight;
    default: return DirLeft;
  }
}

}  // namespace

GridPoint StepFrom(GridPoint p, uint8_t dir) { return CellPoint(CellAfter(CellIndex(p), dir)); }

std::optional<GridRect> EditSession::Selection(GridPoint cursor) const {
  if (!selecting_) return std::nullopt;
  // Either point can be the left or the upper one, and both cells count, hence the + 1: anchor (5,
  // 2) and cursor (3, 4) give left 3, top 2, 3 wide and 3 high.
  int left = std::min(anchor_.x, cursor.x), top = std::min(anchor_.y, cursor.y);
  return GridRect{left, top, std::abs(anchor_.x - cursor.x) + 1, std::abs(anchor_.y - cursor.y) + 1};
}

GridRect EditSession::Target(GridPoint cursor) const {
  return Selection(cursor).value_or(GridRect{cursor.x, cursor.y, 1, 1});
}

void EditSession::ToggleMarking(GridPoint cursor) {
  if (marking_) {
    ClearSelection();
    return;
  }
  marking_ = selecting_ = true;
  anchor_ = cursor;
}

void EditSession::ClearSelection() { selecting_ = marking_ = false; }

void EditSession::Move(GridPoint& cursor, uint8_t dir, bool extend) {
  typing_ = false;
  // An extending move anchors at the cell the cursor is about to leave, so that cell is part of
  // the selection.
  if (extend && !selecting_) {
    selecting_ = true;
    anchor_ = cursor;
  } else if (!extend && !marking_) {
    selecting_ = false;
  }
  cursor = StepFrom(cursor, dir);
}

void EditSession::Jump(GridPoint& cursor, GridPoint to) {
  typing_ = false;
  if (!marking_) selecting_ = false;
  cursor = to;
}

void EditSession::Click(GridPoint& cursor, GridPoint at) {
  typing_ = false;
  marking_ = false;
  selecting_ = false;
  cursor = at;
}

void EditSession::DragTo(GridPoint& cursor, GridPoint at) {
  typing_ = false;
  // The cursor still holds the place before the drag, so it becomes the anchor before it is
  // overwritten.
  if (!selecting_) {
    selecting_ = true;
    anchor_ = cursor;
  }
  cursor = at;
}

void EditSession::Type(Grid& grid, GridPoint& cursor, uint8_t byte) {
  // Set only by the first byte of a run, so that Enter can return to where the line began.
  if (!typing_) lineStart_ = cursor;
  typing_ = true;
  Change(grid, {cursor.x, cursor.y, 1, 1}, cursor, [&] { grid[CellIndex(cursor)] = byte; });
  cursor = StepFrom(cursor, direction_);
}

void EditSession::Backspace(Grid& grid, GridPoint& cursor) {
  typing_ = false;
  Change(grid, {cursor.x, cursor.y, 1, 1}, cursor, [&] { grid[CellIndex(cursor)] = 0; });
  cursor = StepFrom(cursor, Opposite(direction_));
}

void EditSession::Delete(Grid& grid, GridPoint cursor) {
  GridRect rect = Target(cursor);
  Change(grid, rect, cursor, [&] { ClearRect(grid, rect); });
}

// Typing rightwards from (5, 3) to (8, 3), then Enter, gives (5, 4). When typing up or down the
// lines are columns, and the next one is to the right. Leaving typing_ set keeps the new
// lineStart_ through the next Type.
void EditSession::Enter(GridPoint& cursor) {
  GridPoint start = typing_ ? lineStart_ : cursor;
  if (!marking_) selecting_ = false;
  if (direction_ == DirRight || direction_ == DirLeft)
    cursor = {start.x, StepFrom(start, DirDown).y};
  else
    cursor = {StepFrom(start, DirRight).x, start.y};
  lineStart_ = cursor;
  typing_ = true;
}

void EditSession::Undo(Grid& grid, GridPoint& cursor) {
  typing_ = false;
  ClearSelection();
  if (std::optional<GridPoint> at = history_.Undo(grid))
    cursor = *at;
  else
    note_ = EditNote::NothingToUndo;
}

void EditSession::Redo(Grid& grid, GridPoint& cursor) {
  typing_ = false;
  ClearSelection();
  if (std::optional<GridPoint> at = history_.Redo(grid))
    cursor = *at;
  else
    note_ = EditNote::NothingToRedo;
}

// Neither grid is written here; the change between them is only recorded.
void EditSession::RecordWholeGrid(const Grid& before, const Grid& after, GridPoint cursor) {
  typing_ = false;
  ClearSelection();
  history_.Record(before, after, kWholeGrid, cursor);
}

void EditSession::Copy(const Grid& grid, GridPoint cursor) {
  clipboard_ = CopyBlock(grid, Target(cursor));
  note_ = EditNote::Copied;
}

void EditSession::Cut(Grid& grid, GridPoint cursor) {
  GridRect rect = Target(cursor);
  clipboard_ = CopyBlock(grid, rect);
  Change(grid, rect, cursor, [&] { ClearRect(grid, rect); });
  ClearSelection();
  note_ = EditNote::Copied;
}

void EditSession::Paste(Grid& grid, GridPoint cursor, bool transparent) {
  typing_ = false;
  if (clipboard_.empty()) {
    note_ = EditNote::NothingCopied;
    return;
  }
  ClearSelection();
  // Clipped as in PasteBlock, so Change is given just the part of the grid the paste can reach.
  int w = std::min(clipboard_.w, kFieldWidth - cursor.x + 1), h = std::min(clipboard_.h, kFieldHeight - cursor.y + 1);
  Change(grid, {cursor.x, cursor.y, w, h}, cursor, [&] { PasteBlock(grid, clipboard_, cursor, transparent); });
}

void EditSession::Turn(Grid& grid, GridPoint& cursor, BlockTurn turn) {
  typing_ = false;
  GridRect rect = Target(cursor);
  std::vector<GridPoint> lost;
  Block turned = TurnBlock(CopyBlock(grid, rect), turn, &lost);
  GridRect after{rect.x, rect.y, turned.w, turned.h};
  // The top left corner stays: a block 5 wide and 2 high at (3, 4) becomes 2 wide and 5 high, down
  // to row 8. Testing before the change means a refused turn leaves the grid, the selection and
  // unturned_ as they were.
  if (after.x + after.w - 1 > kFieldWidth || after.y + after.h - 1 > kFieldHeight) {
    note_ = EditNote::DoesNotFit;
    return;
  }
  // Clearing the old rectangle first empties the cells the turned block no longer covers; the
  // union takes in both shapes.
  Change(grid, Union(rect, after), cursor, [&] {
    ClearRect(grid, rect);
    PasteBlock(grid, turned, {rect.x, rect.y}, false);
  });
  unturned_.clear();
  // Positions in lost count from 0 within the turned block, so adding its corner gives grid
  // positions.
  for (GridPoint p : lost) unturned_.push_back({rect.x + p.x, rect.y + p.y});
  note_ = lost.empty() ? EditNote::TurnedAll : EditNote::SomeUnturned;
  // The selection is the turned block, the cursor at its far corner.
  if (selecting_) {
    anchor_ = {after.x, after.y};
    cursor = {after.x + after.w - 1, after.y + after.h - 1};
  }
}

void EditSession::MoveBlock(Grid& grid, GridPoint& cursor, uint8_t dir) {
  typing_ = false;
  GridRect rect = Target(cursor);
  int dx = dir == DirRight ? 1 : dir == DirLeft ? -1 : 0;
  int dy = dir == DirDown ? 1 : dir == DirUp ? -1 : 0;
  GridRect to{rect.x + dx, rect.y + dy, rect.w, rect.h};
  if (to.x < 1 || to.y < 1 || to.x + to.w - 1 > kFieldWidth || to.y + to.h - 1 > kFieldHeight) return;
  // The old and new places can overlap, so the cells are copied out before the old place is
  // cleared.
  Block block = CopyBlock(grid, rect);
  Change(grid, Union(rect, to), cursor, [&] {
    ClearRect(grid, rect);
    PasteBlock(grid, block, {to.x, to.y}, false);
  });
  // Anchor and cursor shift together, so the selection still frames the block and the next call
  // moves the same one.
  if (selecting_) anchor_ = {anchor_.x + dx, anchor_.y + dy};
  cursor = {cursor.x + dx, cursor.y + dy};
}

void EditSession::PasteLines(Grid& grid, GridPoint cursor, const std::vector<std::string>& lines) {
  typing_ = false;
  ClearSelection();
  Block block = BlockOfLines(lines);
  if (block.empty()) return;
  int w = std::min(block.w, kFieldWidth - cursor.x + 1), h = std::min(block.h, kFieldHeight - cursor.y + 1);
  Change(grid, {cursor.x, cursor.y, w, h}, cursor, [&] { PasteBlock(grid, block, cursor, false); });
  note_ = w < block.w || h < block.h ? EditNote::PasteCut : EditNote::Pasted;
}

void EditSession::Find(const Grid& grid, GridPoint& cursor, const std::string& text) {
  typing_ = false;
  // An empty text repeats the last search, and as FindInGrid starts after the cursor, repeating
  // goes on to the next match. If findText_ is empty too, the result is NotFound.
  if (!text.empty()) findText_ = text;
  std::optional<GridPoint> at = FindInGrid(grid, findText_, cursor);
  if (!at) {
    note_ = EditNote::NotFound;
    return;
  }
  ClearSelection();
  cursor = *at;
  note_ = EditNote::Found;
}

}  // namespace setkohod
