/*
 * Copies, clears, pastes, turns and searches cells of the grid, in functions that keep no state
 * between calls. Grid positions count from 1 and go through CellIndex, while positions inside a
 * Block count from 0. A turn is worked out on a Block alone, TurnBlock placing the cells and
 * TurnCommand turning the byte in each, so the grid changes only in ClearRect and PasteBlock.
 */
#include "edit/block.h"

#include <algorithm>

namespace setkohod {

// Each row is taken as one run of rect.w bytes, so rect has to lie inside the grid; nothing here
// clips it.
Block CopyBlock(const Grid& grid, const GridRect& rect) {
  Block b{rect.w, rect.h, {}};
  b.cells.reserve(static_cast<std::size_t>(rect.Cells()));
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const uint8_t* row = grid.data() + CellIndex(rect.x, y);
    b.cells.insert(b.cells.end(), row, row + rect.w);
  }
  return b;
}

void ClearRect(Grid& grid, const GridRect& rect) {
  for (int y = rect.y; y < rect.y + rect.h; ++y) std::fill_n(grid.begin() + CellIndex(rect.x, y), rect.w, uint8_t{0});
}

GridRect PasteBlock(Grid& grid, const Block& block, GridPoint at, bool transparent) {
  // The + 1 counts the corner's own cell: at.x equal to kFieldWidth leaves a width of 1. Only the
  // right and bottom edges are clipped, so at has to be at least 1 in both coordinates.
  int w = std::min(block.w, kFieldWidth - at.x + 1), h = std::min(block.h, kFieldHeight - at.y + 1);
  if (w <= 0 || h <= 0) return {at.x, at.y, 1, 1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t b = block.At(x, y);
      if (transparent && (b == 0 || b == ' ')) continue;
      grid[CellIndex(at.x + x, at.y + y)] = b;
    }
  return {at.x, at.y, w, h};
}

uint8_t TurnCommand(uint8_t command, BlockTurn turn, bool& unturned) {
  unturned = false;
  // Each direction as it is after the turn: right, down, left, up.
  static constexpr uint8_t kArrows[] = {'>', 'v', '<', '^'};
  int dir = -1;
  for (int i = 0; i < 4; ++i)
    if (kArrows[i] == command) dir = i;
  // kArrows runs clockwise, so one index step is a quarter turn: ">" is 0, clockwise gives 1, "v",
  // and anticlockwise (0 + 3) % 4 = 3, "^". Even entries are horizontal and odd ones vertical, so
  // a mirror adds 2 only to the pair it swaps.
  if (dir >= 0) {
    switch (turn) {
      case BlockTurn::MirrorLeftRight: return dir % 2 == 0 ? kArrows[(dir + 2) % 4] : command;
      case BlockTurn::MirrorUpDown: return dir % 2 == 1 ? kArrows[(dir + 2) % 4] : command;
      case BlockTurn::Clockwise: return kArrows[(dir + 1) % 4];
      case BlockTurn::Anticlockwise: return kArrows[(dir + 3) % 4];
    }
  }
  // "_" sends a zero right, else left; "|" a zero down, else up. A quarter turn
  // clockwise makes right down and left up, so "_" becomes "|"; "|" would send a zero
  // left, which no command does. A mirror keeps the one across its axis and turns the
  // other into none.
  if (command == '_') {
    if (turn == BlockTurn::Clockwise) return '|';
    unturned = turn != BlockTurn::MirrorUpDown;
  } else if (command == '|') {
    if (turn == BlockTurn::Anticlockwise) return '_';
    unturned = turn != BlockTurn::MirrorLeftRight;
  }
  return command;
}

Block TurnBlock(const Block& block, BlockTurn turn, std::vector<GridPoint>* unturned) {
  bool quarter = turn == BlockTurn::Clockwise || turn == BlockTurn::Anticlockwise;
  Block out{quarter ? block.h : block.w, quarter ? block.w : block.h, {}};
  out.cells.resize(block.cells.size());
  for (int y = 0; y < block.h; ++y)
    for (int x = 0; x < block.w; ++x) {
      int nx = x, ny = y;
      switch (turn) {
        case BlockTurn::MirrorLeftRight: nx = block.w - 1 - x; break;
        case BlockTurn::MirrorUpDown: ny = block.h - 1 - y; break;
        // In a block 3 wide and 2 high, (0, 0) goes to (1, 0) and (2, 1) to (0, 2): the bottom row
        // becomes the left column.
        case BlockTurn::Clockwise:
          nx = block.h - 1 - y;
          ny = x;
          break;
        case BlockTurn::Anticlockwise:
          nx = y;
          ny = block.w - 1 - x;
          break;
      }
      bool lost = false;
      out.cells[static_cast<std::size_t>(ny * out.w + nx)] = TurnCommand(block.At(x, y), turn, lost);
      if (lost && unturned) unturned->push_back({nx, ny});
    }
  return out;
}

Block BlockOfLines(const std::vector<std::string>& lines) {
  Block b;
  b.h = static_cast<int>(lines.size());
  for (const std::string& line : lines) b.w = std::max(b.w, static_cast<int>(line.size()));
  b.cells.assign(static_cast<std::size_t>(b.w * b.h), 0);
  for (int y = 0; y < b.h; ++y) std::copy(lines[y].begin(), lines[y].end(), b.cells.begin() + y * b.w);
  return b;
}

std::optional<GridPoint> FindInGrid(const Grid& grid, std::string_view text, GridPoint from) {
  if (text.empty() || text.size() > grid.size()) return std::nullopt;
  int start = CellIndex(from);
  // The last k comes back to from itself, so a sole match there is still found.
  for (int k = 1; k <= kFieldCells; ++k) {
    int i = (start + k) % kFieldCells;
    bool match = true;
    for (std::size_t j = 0; j < text.size() && match; ++j)
      match = grid[(i + j) % kFieldCells] == static_cast<uint8_t>(text[j]);
    if (match) return CellPoint(static_cast<uint32_t>(i));
  }
  return std::nullopt;
}

}  // namespace setkohod
