#pragma once
// The block compiler: the grid's straight paths are compiled into blocks of operations,
// once, and then run as blocks (block_run.h), headless and on the screen at delay 0.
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
// - for a host that shows the run, a cell below 32 (drawn as a blank once executed, but
//   as its glyph or not at all by the whole grid's drawing) is drawn when a block first
//   executes it; blocks made afterwards leave it out;
// - a block ends before a stop cell (a debugger's breakpoint) it comes to, and one that
//   starts on a stop cell begins with a Stop, so that a run can stop there at no cost
//   to the blocks that start elsewhere;
// - a block knows the cells it executes, step by step, so that a debugger's run, told
//   of each block it runs (BlockRecorder, block_run.h), knows afterwards which cells ran
//   at no cost per cell;
// - a block knows how far its cells one by one grow the stack (the pushes of constants it
//   folds away included), and when that could pass 3000 values, where each push drops the
//   deepest one, it drops them all at its end, as many as its cells would have: its pops
//   cannot reach that deep. Where it hands the stack over on its way (a command left to
//   the step's code, a division by a value that may fail) it drops those its cells so
//   far would have; a block with a store or a changing cell runs step by step there;
// - a run with a step limit takes a whole block only while the limit allows it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/block_ops.h"
#include "interpreter/commands.h"
#include "interpreter/machine.h"

namespace setkohod {

// Where the pointer is: cell (0-1999), direction and mode in 16 bits; blocks are found by
// where they start. Not called a key: that word is the keyboard's.
using IpState = uint16_t;
constexpr IpState IpStateOf(uint32_t cell, uint8_t dir, bool stringMode) {
  return static_cast<IpState>(cell * 8 + (dir - 1u) * 2 + (stringMode ? 1u : 0u));
}
constexpr uint32_t CellOf(IpState k) { return k >> 3; }
constexpr uint8_t DirOf(IpState k) { return static_cast<uint8_t>(((k >> 1) & 3) + 1); }
constexpr bool StringModeOf(IpState k) { return (k & 1) != 0; }

// One operation: its kind (block_ops.h) and its operands.
struct BlockOp {
  BlockOpKind kind;
  uint8_t a, b, c;
  IpState at;     // the cell this operation belongs to
  uint16_t step;  // steps of the block before that cell
};

// A block as the compiler made it ("compiled", apart from the editor's Block of cells).
struct CompiledBlock {
  uint32_t first;   // index of its first operation
  uint16_t steps;   // cells it executes, its last Slow cell not counted
  uint16_t growth;  // at most this many values more on the stack at any point
  IpState next[4];  // where its end leads
  bool whole;       // hands the stack over only at its end: may pass 3000 values (above)
  IpState start;    // where it starts: the block loop reads it here rather than keep it
  // Not the compiler's either: the index of the block that next[0] and next[1] lead to,
  // once the block loop has found it (-1 until then), so that a loop goes from block to
  // block without looking them up by their start.
  mutable int32_t link[2];
  // Not the compiler's: a word for whoever runs the blocks to note its runs in, on the
  // line the block loop reads anyway (a debugger's stretch notes count them), 0 when made.
  mutable uint32_t note;
};

// A set of cells of the grid, 64 to a word.
struct CellSet {
  static constexpr uint32_t kWords = (kFieldCells + 63) / 64;
  uint64_t words[kWords] = {};

  void Add(uint32_t cell) { words[cell >> 6] |= uint64_t{1} << (cell & 63); }
  bool Has(uint32_t cell) const { return (words[cell >> 6] >> (cell & 63)) & 1; }
  bool Meets(const CellSet& o) const {
    uint64_t common = 0;
    for (uint32_t i = 0; i < kWords; ++i) common |= words[i] & o.words[i];
    return common != 0;
  }
  CellSet& operator|=(const CellSet& o) {
    for (uint32_t i = 0; i < kWords; ++i) words[i] |= o.words[i];
    return *this;
  }
  // f(cell) for every cell of the set, in order.
  template <class F>
  void ForEach(F f) const {
    for (uint32_t w = 0; w < kWords; ++w)
      for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
        f(w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits)));
  }
  bool operator==(const CellSet&) const = default;
};

struct BlockCache;

// One who keeps notes per block of a cache (a debugger's record of the cells each stretch
// of a run executed) and must read them before the blocks go.
class BlockObserver {
 public:
  virtual void BlocksGoing(const BlockCache& cache) = 0;

 protected:
  ~BlockObserver() = default;
};

struct BlockCache {
  static constexpr int kStates = kFieldCells * 8;
  static constexpr int kMaxBlockSteps = 240;
  static constexpr size_t kMaxOps = size_t{1} << 18;

  // drawsCells: blocks draw the cells that need it (see above), for a host that shows them.
  explicit BlockCache(bool drawsCells) {
    // Room for some blocks from the start, rather than a dozen allocations for each list
    // as the first blocks are made.
    ops.reserve(1024);
    cells.reserve(1024);
    for (auto* perBlock : {&cellsFrom, &wordsFrom}) perBlock->reserve(64);
    blocks.reserve(64);
    wordAt.reserve(256);
    wordBits.reserve(256);
    Reset(drawsCells);
  }
  // As a cache made anew, in the room of this one.
  void Reset(bool drawsCells) {
    std::memset(changing, 0, sizeof changing);
    std::memset(drawn, drawsCells ? 0 : 1, sizeof drawn);
    std::memset(stops, 0, sizeof stops);
    stopCount = 0;
    Flush();
  }
  void Flush();
  // The block starting at start, compiled from the grid if there is none yet.
  const CompiledBlock& BlockAt(IpState start, const uint8_t* field) {
    int32_t i = table[start];
    if (i < 0) [[unlikely]]
      i = Compile(start, field);
    return blocks[static_cast<size_t>(i)];
  }
  // Called after "p" stored v over old in cell i; true when the blocks were thrown away.
  bool Stored(uint32_t i, uint8_t old, uint8_t v) {
    if (!ThrowsAway(i, old, v)) return false;
    changing[i] = 1;
    Flush();
    return true;
  }
  // The cells of block i, in the order it executes them.
  const uint16_t* CellsBegin(size_t i) const { return cells.data() + cellsFrom[i]; }
  const uint16_t* CellsEnd(size_t i) const {
    return cells.data() + (i + 1 < cellsFrom.size() ? cellsFrom[i + 1] : cells.size());
  }
  // Adds the cells of block i to a set.
  void AddCells(size_t i, CellSet& into) const {
    size_t end = i + 1 < wordsFrom.size() ? wordsFrom[i + 1] : wordAt.size();
    for (size_t w = wordsFrom[i]; w < end; ++w) into.words[wordAt[w]] |= wordBits[w];
  }
  // Adds n to the count of each cell block i executes, as often as it executes it.
  void AddCounts(size_t i, uint64_t n, uint64_t* counts) const {
    for (const uint16_t* c = CellsBegin(i); c != CellsEnd(i); ++c) counts[*c] += n;
  }
  // Whether Stored(i, old, v) will throw the blocks away.
  bool ThrowsAway(uint32_t i, uint8_t old, uint8_t v) const { return v != old && covered[i] && !changing[i]; }
  // Makes cell i a stop cell or not; the blocks are made again.
  void SetStop(uint32_t i, bool on) {
    if (stops[i] == on) return;
    stops[i] = on;
    stopCount += on ? 1 : -1;
    Flush();
  }
  // After a Draw of cell i: the block at start is made again, without it, when next needed.
  void Drew(uint32_t i, IpState start) {
    drawn[i] = 1;
    table[start] = -1;
    Unlink();
  }
  // The blocks' links forgotten, when one is to be made again.
  void Unlink() {
    for (const CompiledBlock& b : blocks) b.link[0] = b.link[1] = -1;
  }

  int32_t table[kStates];
  uint8_t covered[kFieldCells];   // some block was compiled from this cell
  uint8_t changing[kFieldCells];  // "p" changed it under a block: read it when it comes
  uint8_t drawn[kFieldCells];     // needs no Draw any more
  uint8_t stops[kFieldCells];     // blocks end before it
  int stopCount = 0;
  std::vector<BlockOp> ops;
  std::vector<CompiledBlock> blocks;
  // Told before the blocks are thrown away (nullptr: nobody is).
  BlockObserver* observer = nullptr;
  std::vector<uint32_t> cellsFrom;  // per block: where its cells start in cells
  std::vector<uint16_t> cells;      // the cells of the blocks, one per step
  // The same cells as words of a CellSet, for AddCells: per block from wordsFrom on.
  std::vector<uint32_t> wordsFrom;
  std::vector<uint8_t> wordAt;
  std::vector<uint64_t> wordBits;

 private:
  int32_t Compile(IpState start, const uint8_t* field);
};

}  // namespace setkohod
