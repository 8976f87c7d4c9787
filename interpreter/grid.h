#pragma once
// The program's grid: 80 × 25 byte cells, the point that names one, and the one
// conversion between a cell's index (0-1999, row by row) and its (x, y), x 1-80 and
// y 1-25 as the screen counts them. Everything that holds a program's cells uses Grid,
// and everything that turns an index into (x, y) or back goes through here.
#include <array>
#include <cstdint>

namespace setkohod {

inline constexpr int kFieldWidth = 80;
inline constexpr int kFieldHeight = 25;
inline constexpr int kFieldCells = kFieldWidth * kFieldHeight;

// The cells row by row: cell (x, y) is grid[CellIndex(x, y)].
using Grid = std::array<uint8_t, kFieldCells>;

// A cell of the grid, x 1-80 and y 1-25.
struct GridPoint {
  int x = 1;
  int y = 1;
  bool operator==(const GridPoint&) const = default;
};

// Cell (x, y)'s index, and back. The index is an int, as the editor's points count; the
// interpreter's cells are unsigned and convert.
constexpr int CellIndex(int x, int y) { return (y - 1) * kFieldWidth + (x - 1); }
constexpr int CellIndex(GridPoint p) { return CellIndex(p.x, p.y); }
constexpr int CellX(uint32_t cell) { return static_cast<int>(cell % kFieldWidth + 1); }
constexpr int CellY(uint32_t cell) { return static_cast<int>(cell / kFieldWidth + 1); }
constexpr GridPoint CellPoint(uint32_t cell) { return {CellX(cell), CellY(cell)}; }
constexpr bool OnGrid(int x, int y) { return x >= 1 && x <= kFieldWidth && y >= 1 && y <= kFieldHeight; }

// The pointer's directions, which the editor's typing direction shares.
enum : uint8_t { DirUp = 1, DirRight = 2, DirDown = 3, DirLeft = 4 };

// The cell one on from cell in direction dir: the one step of the pointer on the
// torus, for the step loop, the block compiler and the editor's cursor alike. Other
// codes do not move. Inside, x and y count from 0 and unsigned: the step loop's
// hottest arithmetic, kept in the form the run loops have always compiled.
constexpr uint32_t CellAfter(uint32_t cell, uint8_t dir) {
  uint32_t x = cell % kFieldWidth, y = cell / kFieldWidth;
  switch (dir) {
    case DirUp: y = y == 0 ? kFieldHeight - 1 : y - 1; break;
    case DirRight: x = x == kFieldWidth - 1 ? 0 : x + 1; break;
    case DirDown: y = y == kFieldHeight - 1 ? 0 : y + 1; break;
    case DirLeft: x = x == 0 ? kFieldWidth - 1 : x - 1; break;
    default: break;
  }
  return y * kFieldWidth + x;
}

}  // namespace setkohod
