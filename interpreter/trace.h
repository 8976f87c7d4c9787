#pragma once
// The run loop for hosts that draw nothing (the headless runner, benchmarks): the grid's
// straight paths are compiled into blocks of operations, once, and then run as blocks.
//
// A block starts at a cell, a direction and a mode, follows the pointer as the grid
// steers it (directions, "#", string mode, a "_" or "|" whose value is a constant) and
// ends at a real decision: a branch on a value from the stack, "?", "@", or a cap on its
// length. Cells that do nothing vanish, digits become constants, and constants fold into
// the commands that take them. A block does exactly what its cells one by one would do,
// checked against the step-by-step loop in the tests:
// - "p" that changes a cell some block was compiled from marks the cell as changing and
//   throws every block away; blocks made afterwards read a changing cell when they come
//   to it, and leave the rest of that step to the step-by-step path;
// - a block knows how far it can grow the stack, and runs step by step when that could
//   reach 3000 values, where pushes start to drop the deepest one;
// - a run with a step limit takes a whole block only while the limit allows it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/machine.h"

namespace setkohod {
namespace detail {

// Where the pointer is: cell (0-1999), direction and mode in 16 bits.
using TraceKey = uint16_t;
constexpr TraceKey KeyOf(uint32_t cell, uint8_t dir, bool stringMode) {
  return static_cast<TraceKey>(cell * 8 + (dir - 1u) * 2 + (stringMode ? 1u : 0u));
}
constexpr uint32_t CellOf(TraceKey k) { return k >> 3; }
constexpr uint8_t DirOf(TraceKey k) { return static_cast<uint8_t>(((k >> 1) & 3) + 1); }
constexpr bool StringModeOf(TraceKey k) { return (k & 1) != 0; }

// The cell one on from cell in direction dir, on the torus.
constexpr uint32_t CellAfter(uint32_t cell, uint8_t dir) {
  uint32_t x = cell % kFieldWidth, y = cell / kFieldWidth;
  switch (dir) {
    case DirUp: y = y == 0 ? kFieldHeight - 1 : y - 1; break;
    case DirRight: x = x == kFieldWidth - 1 ? 0 : x + 1; break;
    case DirDown: y = y == kFieldHeight - 1 ? 0 : y + 1; break;
    default: x = x == 0 ? kFieldWidth - 1 : x - 1; break;
  }
  return y * kFieldWidth + x;
}

// Operations; the last of a block is one of the ends from Halt on.
enum class TraceKind : uint8_t {
  Push,       // push a
  Dup, Swap, Drop, Not, Add, Sub, Mul, Greater, Div, Mod,
  AddConst, SubConst, MulConst, GreaterConst, DivConst, ModConst,  // b op a, a given
  Get,        // pop y, x; push cell (x, y)
  GetAt,      // push cell (a, b)
  Put,        // pop y, x, v; cell (x, y) := v
  PutAt,      // pop v; cell (a, b) := v
  PutValueAt, // cell (a, b) := c
  Io,         // command a: ",", ".", "&" or "~"
  Changing,   // the cell at key, read when it comes
  // Ends of a block.
  Halt,       // "@" at key
  Jump,       // on at next[0]
  Branch,     // pop: next[0] if not 0, else next[1]
  Random,     // next[RandomBelow(4)]
  Slow,       // the cell at key step by step
  Count
};

struct TraceOp {
  TraceKind kind;
  uint8_t a, b, c;
  TraceKey key;   // the cell this operation belongs to
  uint16_t step;  // steps of the block before that cell
};

struct TraceBlock {
  uint32_t first;    // index of its first operation
  uint16_t steps;    // cells it executes, its last Slow cell not counted
  uint16_t growth;   // at most this many values more on the stack at any point
  TraceKey next[4];  // where its end leads
};

struct TraceCache {
  static constexpr int kKeys = kFieldCells * 8;
  static constexpr int kMaxBlockSteps = 240;
  static constexpr size_t kMaxOps = size_t{1} << 18;

  TraceCache() {
    std::memset(changing, 0, sizeof changing);
    Flush();
  }
  void Flush();
  // The block starting at key, compiled from the grid if there is none yet.
  const TraceBlock& BlockAt(TraceKey key, const uint8_t* field) {
    int32_t i = table[key];
    if (i < 0) [[unlikely]] i = Compile(key, field);
    return blocks[static_cast<size_t>(i)];
  }
  // Called after "p" stored v over old in cell i; true when the blocks were thrown away.
  bool Stored(uint32_t i, uint8_t old, uint8_t v) {
    if (v == old || !covered[i] || changing[i]) return false;
    changing[i] = 1;
    Flush();
    return true;
  }

  int32_t table[kKeys];
  uint8_t covered[kFieldCells];   // some block was compiled from this cell
  uint8_t changing[kFieldCells];  // "p" changed it under a block: read it when it comes
  std::vector<TraceOp> ops;
  std::vector<TraceBlock> blocks;

 private:
  int32_t Compile(TraceKey key, const uint8_t* field);
};

}  // namespace detail
}  // namespace setkohod
