/*
 * Turns the path from one cell, direction and mode into a list of operations that a run can carry
 * out in place of the cells. When BlockAt finds no block for a key, Compile has a Compiler walk
 * the grid, appending to the cache's ops and marking in covered the cells it relied on. The
 * finished block goes into blocks and its index into table. Flush empties these together, because
 * they refer to one another by index.
 */
#include "interpreter/trace.h"

#include <algorithm>
#include <cstring>

namespace setkohod::detail {

namespace {

// Byte division as the run loop does it; the folded constants must agree with it.
uint8_t Fold(uint8_t c, uint8_t b, uint8_t a) {
  // b is the deeper value and a the top one; the casts wrap the result to a byte, so "37-" gives
  // 252. A divisor of 0 must not get here: Cell ends the block before folding one.
  switch (c) {
    case '+': return static_cast<uint8_t>(b + a);
    case '-': return static_cast<uint8_t>(b - a);
    case '*': return static_cast<uint8_t>(b * a);
    case '/': return static_cast<uint8_t>(b / a);
    case '%': return static_cast<uint8_t>(b % a);
    default: return b > a;  // "`" and "'"
  }
}

TraceKind RuntimeKind(uint8_t c) {
  switch (c) {
    case '+': return TraceKind::Add;
    case '-': return TraceKind::Sub;
    case '*': return TraceKind::Mul;
    case '/': return TraceKind::Div;
    case '%': return TraceKind::Mod;
    default: return TraceKind::Greater;
  }
}

// For a known top operand over an unknown one: "5-" becomes SubConst with a = 5, and b comes from
// the stack.
TraceKind ConstKind(uint8_t c) {
  switch (c) {
    case '+': return TraceKind::AddConst;
    case '-': return TraceKind::SubConst;
    case '*': return TraceKind::MulConst;
    case '/': return TraceKind::DivConst;
    case '%': return TraceKind::ModConst;
    default: return TraceKind::GreaterConst;
  }
}

// Compiles one block: follows the pointer, keeping the values that are known while
// compiling (digits, string bytes and what folds from them) as constants, which are
// pushed for real only when a command needs the stack.
class Compiler {
 public:
  Compiler(TraceCache& t, const uint8_t* field, TraceKey start)
      : t_(t), field_(field), cell_(CellOf(start)), dir_(DirOf(start)), string_(StringModeOf(start)) {}

  TraceBlock Run() {
    block_.first = static_cast<uint32_t>(t_.ops.size());
    while (!Cell()) {
    }
    block_.steps = steps_;
    block_.growth = static_cast<uint16_t>(maxGrowth_);
    return block_;
  }

 private:
  TraceKey Key() const { return KeyOf(cell_, dir_, string_); }
  void Emit(TraceKind kind, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) {
    t_.ops.push_back(TraceOp{kind, a, b, c, Key(), steps_});
  }
  // Pushes the deepest constant first to keep the stack order. The pushes carry the key and step
  // of the cell that forced them, not of the digits they came from.
  void Materialise() {
    for (int i = 0; i < known_; ++i) Emit(TraceKind::Push, constants_[i]);
    known_ = 0;
  }
  void Know(uint8_t v) { constants_[known_++] = v; }
  uint8_t Unknow() { return constants_[--known_]; }
  // A constant counts from the moment it is known, so the peak also covers pushing it later: "12+"
  // peaks at 2 though it folds to one value.
  void Grow(int n) {
    growth_ += n;
    maxGrowth_ = std::max(maxGrowth_, growth_);
  }
  // The end of the block at the current cell; ends that execute it count it.
  bool End(TraceKind kind, bool executes = true) {
    // Constants exist only while compiling, so they must be on the stack before the run leaves the
    // block.
    Materialise();
    Emit(kind);
    if (executes) ++steps_;
    return true;
  }
  bool Branch(uint8_t ifSet, uint8_t ifClear) {
    block_.next[0] = KeyOf(CellAfter(cell_, ifSet), ifSet, false);
    block_.next[1] = KeyOf(CellAfter(cell_, ifClear), ifClear, false);
    return End(TraceKind::Branch);
  }
  void Move() {
    ++steps_;
    cell_ = CellAfter(cell_, dir_);
  }

  // One cell; true when it ended the block.
  bool Cell() {
    // Without the cap a path that circles with no decision would never finish compiling. It also
    // bounds constants_, as a cell adds one constant at most.
    if (steps_ >= TraceCache::kMaxBlockSteps) {
      block_.next[0] = Key();
      return End(TraceKind::Jump, false);
    }
    uint8_t c = field_[cell_];
    if (t_.changing[cell_]) {  // any neutral command grows the stack by one at most
      Materialise();
      Emit(TraceKind::Changing);
      Grow(1);
      Move();
      return false;
    }
    // Lets Stored notice a later change to this cell. A cell jumped over by "#" is not marked,
    // since its byte was not used.
    t_.covered[cell_] = 1;
    if (string_) {
      if (c == '"') {
        string_ = false;
      } else {
        Know(c);
        Grow(1);
      }
      Move();
      return false;
    }
    switch (c) {
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        Know(static_cast<uint8_t>(c - '0'));
        Grow(1);
        break;
      case '"': string_ = true; break;
      case '@': return End(TraceKind::Halt);
      case '<': dir_ = DirLeft; break;
      case '>': dir_ = DirRight; break;
      case 'v': case 'V': dir_ = DirDown; break;
      case '^': dir_ = DirUp; break;
      // Only the extra move is made here; Move makes the second and counts one step for both.
      case '#': cell_ = CellAfter(cell_, dir_); break;
      case '_':
        // A known value settles the direction now and leaves no operation: "0_" simply turns
        // right.
        if (known_ == 0) return Branch(DirLeft, DirRight);
        dir_ = Unknow() ? DirLeft : DirRight;
        Grow(-1);
        break;
      case '|':
        if (known_ == 0) return Branch(DirUp, DirDown);
        dir_ = Unknow() ? DirUp : DirDown;
        Grow(-1);
        break;
      case '?':
        for (uint8_t d = DirUp; d <= DirLeft; ++d) block_.next[d - 1] = KeyOf(CellAfter(cell_, d), d, false);
        return End(TraceKind::Random);
      case ':':
        if (known_ > 0) {
          Know(constants_[known_ - 1]);
        } else {
          Emit(TraceKind::Dup);
        }
        Grow(1);
        break;
      case '\\':
        if (known_ >= 2) {
          std::swap(constants_[known_ - 1], constants_[known_ - 2]);
        } else {
          // At least one operand is on the real stack, so a constant above it has to join it
          // there.
          Materialise();
          Emit(TraceKind::Swap);
        }
        break;
      case '$':
        if (known_ > 0)
          --known_;
        else
          Emit(TraceKind::Drop);
        Grow(-1);
        break;
      case '!':
        if (known_ > 0)
          constants_[known_ - 1] = constants_[known_ - 1] == 0;
        else
          Emit(TraceKind::Not);
        break;
      case '+': case '-': case '*': case '/': case '%': case '`': case '\'': {
        bool divides = c == '/' || c == '%';
        // The 0 is pushed back by End and the failing cell is left out of the block's steps.
        if (known_ > 0 && divides && constants_[known_ - 1] == 0)
          return End(TraceKind::Slow, false);  // fails there, as the step-by-step path says
        if (known_ >= 2) {
          uint8_t a = Unknow(), b = Unknow();
          Know(Fold(c, b, a));
        } else if (known_ == 1) {
          Emit(ConstKind(c), Unknow());
        } else {
          Emit(RuntimeKind(c));
        }
        Grow(-1);
        break;
      }
      case 'g': case 'G':
        if (known_ >= 2) {
          uint8_t y = Unknow(), x = Unknow();
          // The coordinates are constant but the cell's value is not, as "p" may change it, so it
          // is read during the run. Outside the field the result is a constant 0.
          if (x < kFieldWidth && y < kFieldHeight) {
            Materialise();
            Emit(TraceKind::GetAt, x, y);
          } else {
            Know(0);
          }
        } else {
          Materialise();
          Emit(TraceKind::Get);
        }
        Grow(-1);
        break;
      case 'p': case 'P':
        if (known_ >= 3) {
          uint8_t y = Unknow(), x = Unknow(), v = Unknow();
          if (x < kFieldWidth && y < kFieldHeight) {
            // Stored may throw the blocks away after this write, so deeper constants cannot wait
            // for a later operation.
            Materialise();
            Emit(TraceKind::PutValueAt, x, y, v);
          }
        } else if (known_ == 2) {
          uint8_t y = Unknow(), x = Unknow();
          // Outside the field nothing is written, but the value is on the real stack and still has
          // to be popped.
          Emit(x < kFieldWidth && y < kFieldHeight ? TraceKind::PutAt : TraceKind::Drop, x, y);
        } else {
          Materialise();
          Emit(TraceKind::Put);
        }
        Grow(-3);
        break;
      case ',': case '.': case '&': case '~':
        Materialise();
        Emit(TraceKind::Io, c);
        Grow(c == '&' || c == '~' ? 1 : -1);
        break;
      default: break;  // every other byte does nothing
    }
    Move();
    return false;
  }

  TraceCache& t_;
  const uint8_t* field_;
  uint32_t cell_;
  uint8_t dir_;
  bool string_;
  TraceBlock block_{};
  uint16_t steps_ = 0;
  int growth_ = 0, maxGrowth_ = 0;
  uint8_t constants_[TraceCache::kMaxBlockSteps + 1];
  int known_ = 0;
};

}  // namespace

void TraceCache::Flush() {
  // The marks in changing are kept, so recompiled blocks go on reading those cells when they come
  // to them.
  std::fill(std::begin(table), std::end(table), -1);
  std::memset(covered, 0, sizeof covered);
  ops.clear();
  blocks.clear();
}

int32_t TraceCache::Compile(TraceKey key, const uint8_t* field) {
  // Done before compiling, so the new block's indexes stay valid; its own operations may still
  // take ops past the limit.
  if (ops.size() > kMaxOps) Flush();
  TraceBlock block = Compiler(*this, field, key).Run();
  auto index = static_cast<int32_t>(blocks.size());
  blocks.push_back(block);
  table[key] = index;
  return index;
}

}  // namespace setkohod::detail
