#pragma once
// The marks a user puts on cells while debugging: breakpoints (the run pauses before
// the cell) and watches (the run pauses right after a "p" writes the cell). They belong
// to the program, not to a run: they stay from run to run until the grid is replaced.
// The timeline holds them and sets them (its blocks' stop cells follow); the grid's
// colours are made from them (CellColours).
#include <algorithm>
#include <array>
#include <cstdint>

#include "interpreter/machine.h"
#include "interpreter/blocks.h"

namespace setkohod {

class CellMarks {
 public:
  // The marks of a cell: a breakpoint, a watch, or both.
  enum Mark : uint8_t { kBreakpoint = 1, kWatch = 2 };

  bool IsBreakpoint(uint32_t cell) const { return (marks_[cell] & kBreakpoint) != 0; }
  bool IsWatched(uint32_t cell) const { return (marks_[cell] & kWatch) != 0; }
  bool Has(uint32_t cell, Mark mark) const { return (marks_[cell] & mark) != 0; }
  int Count(Mark mark) const {
    return static_cast<int>(std::count_if(marks_.begin(), marks_.end(), [mark](uint8_t m) { return (m & mark) != 0; }));
  }
  bool Any(Mark mark) const { return Count(mark) > 0; }
  // The cells with the mark, as the searches back and the blocks' stops want them.
  CellSet Cells(Mark mark) const {
    CellSet cells;
    for (uint32_t i = 0; i < kFieldCells; ++i)
      if (Has(i, mark)) cells.Add(i);
    return cells;
  }
  void Set(uint32_t cell, Mark mark, bool on) {
    marks_[cell] = static_cast<uint8_t>(on ? marks_[cell] | mark : marks_[cell] & ~mark);
  }
  void Clear() { marks_.fill(0); }

 private:
  std::array<uint8_t, kFieldCells> marks_{};  // cell by cell as Playfield
};

// The backgrounds the grid's cells are drawn on in debugging mode, cell by cell as
// Playfield, 0 where a cell is plain: the marks' colours, or the heat map's. Made again
// whenever what they come from changes, so that drawing a cell is one lookup.
class CellColours {
 public:
  // Breakpoints on one background, watches on another; a cell with both is a breakpoint.
  void OfMarks(const CellMarks& marks, uint8_t breakpoint, uint8_t watch) {
    for (uint32_t i = 0; i < kFieldCells; ++i)
      colours_[i] = marks.IsBreakpoint(i) ? breakpoint : marks.IsWatched(i) ? watch : 0;
  }
  // Each cell's colour(count, its byte).
  template <class Counts, class Colour>
  void OfCounts(const Counts& counts, const std::array<uint8_t, kFieldCells>& grid, Colour colour) {
    for (uint32_t i = 0; i < kFieldCells; ++i) colours_[i] = colour(counts[i], grid[i]);
  }
  const uint8_t* Data() const { return colours_.data(); }

 private:
  std::array<uint8_t, kFieldCells> colours_{};
};

}  // namespace setkohod
