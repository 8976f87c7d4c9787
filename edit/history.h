#pragma once
// The editor's undo history: every change of the grid as one step, the rectangle it
// touched with its bytes before and after, and where the cursor was. Bounded: once the
// steps hold more than the budget, the oldest go first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "interpreter/grid.h"

namespace setkohod {

// A rectangle of cells inside the grid: its top left corner and its size (at least 1).
struct GridRect {
  int x = 1, y = 1, w = 1, h = 1;
  bool operator==(const GridRect&) const = default;
  bool Contains(int cx, int cy) const { return cx >= x && cx < x + w && cy >= y && cy < y + h; }
  int Cells() const { return w * h; }
};

inline constexpr GridRect kWholeGrid{1, 1, kFieldWidth, kFieldHeight};

// The smallest rectangle that holds both.
GridRect Union(const GridRect& a, const GridRect& b);

class EditHistory {
 public:
  // 16 MiB: a million single-cell steps fit (8 bytes each), and the oldest whole-grid
  // loads go once some four thousand of them are kept.
  static constexpr std::size_t kDefaultBudget = 16u << 20;
  explicit EditHistory(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // Keeps the change of rect from before to grid's present bytes, made with the cursor
  // at cursor; a change that changed nothing is no step. Steps undone are dropped.
  void Record(const Grid& before, const Grid& after, const GridRect& rect, GridPoint cursor);
  // Puts back the last step (or makes the next one undone again); the cursor of that
  // step, or nothing when there is no step to take.
  std::optional<GridPoint> Undo(Grid& grid);
  std::optional<GridPoint> Redo(Grid& grid);

  std::size_t Steps() const { return done_; }  // steps that Undo can take back
  std::size_t RedoSteps() const { return steps_.size() - done_; }
  // What the steps hold: their headers and their bytes.
  std::size_t Bytes() const { return steps_.size() * sizeof(Step) + bytes_.size(); }
  void Clear();

 private:
  // Six bytes a step; its bytes (before, then after, row by row) lie in bytes_ in the
  // order of the steps.
  struct Step {
    uint8_t x, y, w, h, cursorX, cursorY;
    std::size_t Size() const { return 2u * w * h; }
  };
  void Apply(Grid& grid, const Step& s, std::size_t at, bool after) const;
  void DropOldest();

  std::size_t budget_;
  std::deque<Step> steps_;
  std::deque<uint8_t> bytes_;
  std::size_t done_ = 0;       // steps applied, from the front
  std::size_t doneBytes_ = 0;  // their bytes
};

}  // namespace setkohod
