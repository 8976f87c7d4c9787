/*
 * Keeps grid changes as a linear history that can be walked back and forward. Steps and their cell
 * bytes sit in two parallel queues, split by done_ and doneBytes_ into applied steps and undone
 * ones. Record appends at that split, while Undo and Redo move it and copy one half of a step's
 * bytes into the grid.
 */
#include "edit/history.h"

#include <algorithm>

namespace setkohod {

GridRect Union(const GridRect& a, const GridRect& b) {
  int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  // Right and bottom are exclusive: x 2, w 3 and x 4, w 2 give max(5, 6) = 6, so the width is 6 -
  // 2 = 4.
  int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
  return {left, top, right - left, bottom - top};
}

void EditHistory::Record(const Grid& before, const Grid& after, const GridRect& rect, GridPoint cursor) {
  bool changed = false;
  for (int y = rect.y; y < rect.y + rect.h && !changed; ++y)
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      int i = CellIndex(x, y);
      if (before[i] != after[i]) {
        changed = true;
        break;
      }
    }
  // Returning before the resizes keeps the undone steps available to Redo after an edit without
  // effect.
  if (!changed) return;
  // A new change ends the steps that were undone.
  bytes_.resize(doneBytes_);
  steps_.resize(done_);
  Step s{static_cast<uint8_t>(rect.x), static_cast<uint8_t>(rect.y),   static_cast<uint8_t>(rect.w),
         static_cast<uint8_t>(rect.h), static_cast<uint8_t>(cursor.x), static_cast<uint8_t>(cursor.y)};
  for (const Grid* g : {&before, &after})
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
      const uint8_t* row = g->data() + CellIndex(rect.x, y);
      bytes_.insert(bytes_.end(), row, row + rect.w);
    }
  steps_.push_back(s);
  ++done_;
  doneBytes_ += s.Size();
  while (Bytes() > budget_ && !steps_.empty()) DropOldest();
}

// A step that alone exceeds the budget goes too, leaving the history empty.
void EditHistory::DropOldest() {
  const Step& s = steps_.front();
  // Read before pop_front, which ends the life of the step s refers to.
  std::size_t size = s.Size();
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size));
  steps_.pop_front();
  if (done_ > 0) {
    --done_;
    doneBytes_ -= size;
  }
}

void EditHistory::Apply(Grid& grid, const Step& s, std::size_t at, bool after) const {
  // A 3 by 2 step has Size() 12: the old cells start at at, the new ones at at + 6.
  auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at + (after ? s.Size() / 2 : 0));
  for (int y = s.y; y < s.y + s.h; ++y) {
    std::copy(from, from + s.w, grid.begin() + CellIndex(s.x, y));
    from += s.w;
  }
}

std::optional<GridPoint> EditHistory::Undo(Grid& grid) {
  if (done_ == 0) return std::nullopt;
  const Step& s = steps_[--done_];
  // Lowered first, so that doneBytes_ is where this step's bytes begin; Redo raises it only after
  // applying.
  doneBytes_ -= s.Size();
  Apply(grid, s, doneBytes_, false);
  return GridPoint{s.cursorX, s.cursorY};
}

std::optional<GridPoint> EditHistory::Redo(Grid& grid) {
  if (done_ == steps_.size()) return std::nullopt;
  const Step& s = steps_[done_++];
  Apply(grid, s, doneBytes_, true);
  doneBytes_ += s.Size();
  return GridPoint{s.cursorX, s.cursorY};
}

void EditHistory::Clear() {
  steps_.clear();
  bytes_.clear();
  done_ = doneBytes_ = 0;
}

}  // namespace setkohod
