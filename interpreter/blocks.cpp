#include "interpreter/blocks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace setkohod {

namespace {

// Compiles one block: follows the pointer, keeping the values that are known while
// compiling (digits, string bytes and what folds from them) as constants, which are
// pushed for real only when a command needs the stack.
class Compiler {
 public:
  Compiler(BlockCache& t, const uint8_t* field, IpState start)
      : t_(t), field_(field), cell_(CellOf(start)), dir_(DirOf(start)), string_(StringModeOf(start)) {}

  CompiledBlock Run() {
    block_.first = static_cast<uint32_t>(t_.ops.size());
    block_.link[0] = block_.link[1] = -1;
    if (t_.stops[cell_]) Emit(BlockOpKind::Stop);
    while (!Cell()) {
    }
    block_.steps = steps_;
    block_.growth = static_cast<uint16_t>(maxGrowth_);
    block_.whole = true;
    for (size_t i = block_.first; i < t_.ops.size(); ++i) block_.whole = block_.whole && !HandsOver(t_.ops[i].kind);
    return block_;
  }

 private:
  // Operations that may leave the block before its end without knowing how far the cells
  // so far grew the stack (those that hand it over and know it carry it in b).
  static bool HandsOver(BlockOpKind k) {
    switch (k) {
      case BlockOpKind::Put:
      case BlockOpKind::PutAt:
      case BlockOpKind::PutValueAt:
      case BlockOpKind::Changing: return true;
      default: return false;
    }
  }
  IpState State() const { return IpStateOf(cell_, dir_, string_); }
  // Every operation goes through Emit, Replace and Unemit, which count its stack effect.
  void Emit(BlockOpKind kind, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) {
    t_.ops.push_back(BlockOp{kind, a, b, c, State(), steps_});
    depth_ += GrowthOf(kind, a);
  }
  void Replace(BlockOp& op, BlockOpKind kind, uint8_t a, uint8_t b = 0) {
    depth_ += GrowthOf(kind, a) - GrowthOf(op.kind, op.a);
    op = BlockOp{kind, a, b, 0, op.at, op.step};
  }
  void Unemit() {
    depth_ -= GrowthOf(t_.ops.back().kind, t_.ops.back().a);
    t_.ops.pop_back();
  }
  // An operation on the top value and a constant, folded into the one before it when
  // that too is one and the two make one: +, - and * by constants as w*m+c, and a
  // quotient of a quotient as one quotient.
  void EmitOnTop(BlockOpKind kind, uint8_t a) {
    BlockOp* last = t_.ops.size() > block_.first ? &t_.ops.back() : nullptr;
    if (last && IsAffine(kind) && IsAffine(last->kind)) {
      auto [m1, c1] = AffineOf(*last);
      auto [m2, c2] = AffineOf(BlockOp{kind, a, 0, 0, 0, 0});
      auto m = static_cast<uint8_t>(m2 * m1), c = static_cast<uint8_t>(m2 * c1 + c2);
      if (m == 1)
        Replace(*last, BlockOpKind::AddConst, c);
      else if (c == 0)
        Replace(*last, BlockOpKind::MulConst, m);
      else
        Replace(*last, BlockOpKind::MulAddConst, m, c);
      return;
    }
    if (last && kind == BlockOpKind::DivConst && last->kind == BlockOpKind::DivConst) {
      // w / a / b is w / (a * b), 0 for every byte once a * b passes 255.
      unsigned divisor = unsigned{last->a} * a;
      if (divisor < 256)
        Replace(*last, BlockOpKind::DivConst, static_cast<uint8_t>(divisor));
      else
        Replace(*last, BlockOpKind::MulConst, 0);
      return;
    }
    Emit(kind, a);
  }
  static bool IsAffine(BlockOpKind k) {
    return k == BlockOpKind::AddConst || k == BlockOpKind::SubConst || k == BlockOpKind::MulConst ||
           k == BlockOpKind::MulAddConst;
  }
  // w*m+c of an affine operation.
  static std::pair<uint8_t, uint8_t> AffineOf(const BlockOp& op) {
    switch (op.kind) {
      case BlockOpKind::AddConst: return {1, op.a};
      case BlockOpKind::SubConst: return {1, static_cast<uint8_t>(-op.a)};
      case BlockOpKind::MulConst: return {op.a, 0};
      default: return {op.a, op.b};
    }
  }
  void Materialise() {
    for (int i = 0; i < known_; ++i) Emit(BlockOpKind::Push, constants_[i]);
    known_ = 0;
  }
  void Know(uint8_t v) { constants_[known_++] = v; }
  uint8_t Unknow() { return constants_[--known_]; }
  // The constants as a stack, for the stack commands to fold into them.
  struct Known {
    Compiler& c;
    uint8_t Pop() { return c.Unknow(); }
    void Push(uint8_t v) { c.Know(v); }
  };
  // How far the cells so far grew the stack at most, for an operation that hands it over
  // to see where a block past 3000 values must have its bottom by then.
  uint8_t GrowthSoFar() const { return static_cast<uint8_t>(maxGrowth_); }
  // The end of the block at the current cell; ends that execute it count it.
  bool End(BlockOpKind kind, bool executes = true) {
    Materialise();
    Emit(kind);
    if (executes) Executed();
    return true;
  }
  // The cell the step started on is one more step of the block.
  void Executed() {
    t_.cells.push_back(static_cast<uint16_t>(here_));
    ++steps_;
  }
  bool Branch(uint8_t ifSet, uint8_t ifClear) {
    block_.next[0] = IpStateOf(CellAfter(cell_, ifSet), ifSet, false);
    block_.next[1] = IpStateOf(CellAfter(cell_, ifClear), ifClear, false);
    // ":" before the branch, the commonest test of a loop, is one operation with it.
    Materialise();
    if (t_.ops.size() > block_.first && t_.ops.back().kind == BlockOpKind::Dup) {
      Unemit();
      return End(BlockOpKind::DupBranch);
    }
    return End(BlockOpKind::Branch);
  }
  // On to the next cell, the one executed counted: its growth is that of the operations
  // so far and the constants known.
  void Move() {
    Executed();
    cell_ = CellAfter(cell_, dir_);
    maxGrowth_ = std::max(maxGrowth_, depth_ + known_);
  }

  // A command on the stack alone: done on the constants when they are all it takes, an
  // operation given the top one when that alone is known, else one on the stack; true
  // when it ended the block.
  bool StackCell(const CommandInfo& info) {
    bool divides = info.command == Command::Div || info.command == Command::Mod;
    if (known_ > 0 && divides && constants_[known_ - 1] == 0)
      return End(BlockOpKind::Slow, false);  // fails there, as the step-by-step path says
    if (known_ >= info.pops) {
      Known known{*this};
      StackCommand(info.command, known);
    } else if (BlockOpKind withTop = KindFor(info.command, Given::Top); known_ == 1 && withTop != BlockOpKind::Count) {
      EmitOnTop(withTop, Unknow());
    } else {
      Materialise();
      Emit(KindFor(info.command, Given::None), 0, GrowthSoFar());
    }
    return false;
  }

  // One cell; true when it ended the block.
  bool Cell() {
    if (steps_ >= BlockCache::kMaxBlockSteps) {
      block_.next[0] = State();
      return End(BlockOpKind::Jump, false);
    }
    if (steps_ > 0 && t_.stops[cell_]) {
      block_.next[0] = State();
      return End(BlockOpKind::Jump, false);
    }
    here_ = cell_;  // a "#" moves cell_ on before the step is counted
    uint8_t c = field_[cell_];
    if (t_.changing[cell_]) {  // any neutral command grows the stack by one at most
      Materialise();
      Emit(BlockOpKind::Changing);
      Move();
      return false;
    }
    t_.covered[cell_] = 1;
    if (c < 32 && !t_.drawn[cell_]) Emit(BlockOpKind::Draw);
    if (string_) {
      if (c == '"') {
        string_ = false;
      } else {
        Know(c);
      }
      Move();
      return false;
    }
    const CommandInfo& info = kCommands[c];
    switch (info.command) {
      case Command::Nop: break;
      case Command::Digit: Know(static_cast<uint8_t>(c - '0')); break;
      case Command::Quote: string_ = true; break;
      case Command::Halt: return End(BlockOpKind::Halt);
      case Command::Left: dir_ = DirLeft; break;
      case Command::Right: dir_ = DirRight; break;
      case Command::Down: dir_ = DirDown; break;
      case Command::Up: dir_ = DirUp; break;
      case Command::Bridge: cell_ = CellAfter(cell_, dir_); break;
      case Command::HorizontalIf:
        if (known_ == 0) return Branch(DirLeft, DirRight);
        dir_ = Unknow() ? DirLeft : DirRight;
        break;
      case Command::VerticalIf:
        if (known_ == 0) return Branch(DirUp, DirDown);
        dir_ = Unknow() ? DirUp : DirDown;
        break;
      case Command::Random:
        for (uint8_t d = DirUp; d <= DirLeft; ++d) block_.next[d - 1] = IpStateOf(CellAfter(cell_, d), d, false);
        return End(BlockOpKind::Random);
      case Command::Get:
        if (known_ >= 2) {
          uint8_t y = Unknow(), x = Unknow();
          if (x < kFieldWidth && y < kFieldHeight) {
            Materialise();
            Emit(KindFor(Command::Get, Given::All), x, y);
          } else {
            Know(0);
          }
        } else {
          Materialise();
          Emit(KindFor(Command::Get, Given::None));
        }
        break;
      case Command::Put:
        if (known_ >= 3) {
          uint8_t y = Unknow(), x = Unknow(), v = Unknow();
          if (x < kFieldWidth && y < kFieldHeight) {
            Materialise();
            Emit(KindFor(Command::Put, Given::All), x, y, v);
          }
        } else if (known_ == 2) {
          uint8_t y = Unknow(), x = Unknow();
          // outside the grid the store is only its pop
          Emit(x < kFieldWidth && y < kFieldHeight ? KindFor(Command::Put, Given::TopTwo) : BlockOpKind::Drop, x, y);
        } else {
          Materialise();
          Emit(KindFor(Command::Put, Given::None));
        }
        break;
      case Command::OutChar:
      case Command::OutNumber:
      case Command::InNumber:
      case Command::InChar:
        Materialise();
        Emit(BlockOpKind::Io, c, GrowthSoFar());
        break;
      default:  // the stack commands (IsStackCommand)
        if (StackCell(info)) return true;
        break;
    }
    Move();
    return false;
  }

  BlockCache& t_;
  const uint8_t* field_;
  uint32_t cell_;
  uint32_t here_ = 0;
  uint8_t dir_;
  bool string_;
  CompiledBlock block_{};
  uint16_t steps_ = 0;
  int depth_ = 0;  // what the operations so far leave on the stack, more or (below 0) fewer
  int maxGrowth_ = 0;
  uint8_t constants_[BlockCache::kMaxBlockSteps + 1];
  int known_ = 0;
};

}  // namespace

void BlockCache::Flush() {
  if (observer) observer->BlocksGoing(*this);
  std::memset(table, 0xFF, sizeof table);  // -1 everywhere: no block yet
  std::memset(covered, 0, sizeof covered);
  ops.clear();
  blocks.clear();
  cellsFrom.clear();
  cells.clear();
  wordsFrom.clear();
  wordAt.clear();
  wordBits.clear();
}

int32_t BlockCache::Compile(IpState start, const uint8_t* field) {
  if (ops.size() > kMaxOps) Flush();
  cellsFrom.push_back(static_cast<uint32_t>(cells.size()));
  CompiledBlock block = Compiler(*this, field, start).Run();
  block.start = start;
  auto index = static_cast<int32_t>(blocks.size());
  CellSet executes;
  for (const uint16_t* c = cells.data() + cellsFrom.back(); c != cells.data() + cells.size(); ++c) executes.Add(*c);
  wordsFrom.push_back(static_cast<uint32_t>(wordAt.size()));
  for (uint32_t w = 0; w < CellSet::kWords; ++w) {
    if (executes.words[w] == 0) continue;
    wordAt.push_back(static_cast<uint8_t>(w));
    wordBits.push_back(executes.words[w]);
  }
  blocks.push_back(block);
  table[start] = index;
  return index;
}

}  // namespace setkohod
