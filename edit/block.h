#pragma once
// Rectangular blocks of the grid: copied, pasted (opaque or transparent), cleared,
// mirrored and turned a quarter, with the direction commands turned with them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edit/history.h"

namespace setkohod {

struct Block {
  int w = 0, h = 0;
  std::vector<uint8_t> cells;  // row by row
  bool empty() const { return w == 0 || h == 0; }
  uint8_t At(int x, int y) const { return cells[static_cast<std::size_t>(y * w + x)]; }  // from 0
  bool operator==(const Block&) const = default;
};

// The four turns of a block; each maps the direction commands onto their turned
// counterparts.
enum class BlockTurn : uint8_t { MirrorLeftRight, MirrorUpDown, Clockwise, Anticlockwise };

Block CopyBlock(const Grid& grid, const GridRect& rect);
void ClearRect(Grid& grid, const GridRect& rect);
// The block with its top left corner at at; what falls beyond the grid's edge is left
// out. Transparent: the block's spaces and empty cells leave the grid's cells as they
// are. The rectangle of the grid it covered.
GridRect PasteBlock(Grid& grid, const Block& block, GridPoint at, bool transparent);

// A command turned as its block is: ">" mirrored left to right is "<". unturned is set
// for a command whose turned form is no command ("_" mirrored left to right would send
// a zero left); it stays as it was.
uint8_t TurnCommand(uint8_t command, BlockTurn turn, bool& unturned);
// The block turned, its commands with it; the positions (from 0, in the turned block)
// of the cells whose command has no turned counterpart go to unturned.
Block TurnBlock(const Block& block, BlockTurn turn, std::vector<GridPoint>* unturned = nullptr);

// Lines of code page 866 bytes as a block as wide as the longest, short lines filled
// with empty cells.
Block BlockOfLines(const std::vector<std::string>& lines);

// The next cell, from the one after from on, reading row by row and wrapping, where the
// bytes of text begin (a text may run on across the end of a row into the next, as the
// grid is read); nothing when the grid holds none.
std::optional<GridPoint> FindInGrid(const Grid& grid, std::string_view text, GridPoint from);

}  // namespace setkohod
