/*
 * Carries out a grid program block by block: TraceRun looks up the compiled block for the current
 * key (cell, direction, string mode), jumps from operation to operation through a label table and
 * takes the key of the next block from the exit it reaches. StepByStep stands in, cell by cell,
 * where a block cannot run whole: the stack might overfill, the step budget is too short, or a
 * cell holds a byte the block cannot carry out. Both work on the same grid, stack storage and
 * cache, and every store into the grid is reported to the cache, which may discard its blocks.
 */
#pragma once
// The run loop over compiled blocks (see trace.h), for hosts that draw nothing.
// Part of run.h, which includes it at its end.
#include <algorithm>
#include <memory>

#include "interpreter/trace.h"

namespace setkohod::detail {

// Bytes that a changing cell may hold and still be carried out inside a block: all but
// those that turn the pointer, change the mode, end the run or store into the grid.
constexpr std::array<bool, 256> MakeNeutral() {
  std::array<bool, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = true;
  // op_changing leaves these bytes to StepByStep, because the operations after it in the block
  // assume that the pointer goes straight on in the same mode.
  for (char c : std::string_view("\"@<>vV^_|?#pP")) t[static_cast<uint8_t>(c)] = false;
  return t;
}
inline constexpr std::array<bool, 256> kNeutral = MakeNeutral();

// StepByStep works on copies, so its caller must take over the key, both stack indices and the
// budget before going on; end has a meaning only when ended is true.
struct SlowResult {
  TraceKey key;  // where the pointer is: on the last cell when the run ended there
  uint32_t top, bottom;
  uint64_t budget;
  bool ended;
  RunEnd end;
};

// Up to count cells one by one from key, as the threaded loop carries them out.
template <class Host, bool kCounted>
[[gnu::noinline]] SlowResult StepByStep(Machine& m, Host& host, TraceCache& cache, TraceKey key, uint32_t top,
                                        uint32_t bottom, uint32_t count, uint64_t budget) {
  uint32_t cell = CellOf(key);
  uint32_t x = cell % kFieldWidth;
  // The row is kept as the index of its first cell, so row + x indexes the grid: with a width of
  // 80, cell 165 gives x 5 and row 160.
  Regs r{m.Playfield.data(), m.Stack.buf, top, bottom, x, cell - x, DirOf(key)};
  bool stringMode = StringModeOf(key);
  bool ended = false;
  RunEnd end = RunEnd::Halted;
  for (; count > 0; --count) {
    if constexpr (kCounted) {
      // Tested before the cell is read, so at the limit the key names the first cell that was not
      // executed.
      if (budget == 0) {
        ended = true;
        end = RunEnd::StepLimit;
        break;
      }
      --budget;
    }
    uint8_t c = r.field[r.row + r.x];
    if (stringMode) {
      if (c == '"')
        stringMode = false;
      else
        r.Push(m, c);
    } else if (c >= '0' && c <= '9') {
      r.Push(m, static_cast<uint8_t>(c - '0'));
    } else if (c == '"') {
      stringMode = true;
    } else if (c == '@') {
      ended = true;
      break;
    } else if (c == 'p' || c == 'P') {  // as the threaded loop, telling the blocks
      // The row is on top, the column under it and the value last; all three are gone even when
      // the target lies outside the grid and nothing is stored.
      uint8_t py = r.Pop(), px = r.Pop(), v = r.Pop();
      if (px < kFieldWidth && py < kFieldHeight) {
        uint32_t i = py * kFieldWidth + px;
        uint8_t old = r.field[i];
        r.field[i] = v;
        host.DrawCell(px + 1, py + 1);
        cache.Stored(i, old, v);
      }
    } else if (Exec e = Execute(m, host, r, c); e != Exec::Go) {
      ended = true;
      end = e == Exec::DivisionByZero ? RunEnd::DivisionByZero : RunEnd::InputEnded;
      break;
    }
    r.Step();
  }
  // A run ends on "@" or a failing command only outside string mode.
  return SlowResult{KeyOf(r.row + r.x, r.dir, stringMode), r.top, r.bottom, budget, ended, end};
}

template <class Host, bool kCounted>
[[gnu::noinline]] RunOutcome TraceRun(Machine& m, Host& host, uint64_t maxSteps) {
  BeginRun(m, host);
  auto cache = std::make_unique<TraceCache>();
  uint8_t* const field = m.Playfield.data();
  uint8_t* const stack = m.Stack.buf;
  // From here to finish these locals are the live stack indices and those in m are stale, so code
  // that touches the stack must get them through Regs and hand them back.
  uint32_t top = m.Stack.top, bottom = m.Stack.bottom;
  TraceKey key = KeyOf(0, DirRight, false);
  uint64_t budget = maxSteps;  // steps still allowed
  uint32_t slowCount = 0;
  RunEnd end = RunEnd::Halted;
  const TraceBlock* block = nullptr;
  const TraceOp* op = nullptr;

  // In the order of TraceKind.
  static const void* const kLabels[] = {
      &&op_push, &&op_dup, &&op_swap, &&op_drop, &&op_not, &&op_add, &&op_sub, &&op_mul, &&op_greater,
      &&op_div, &&op_mod, &&op_add_const, &&op_sub_const, &&op_mul_const, &&op_greater_const,
      &&op_div_const, &&op_mod_const, &&op_get, &&op_get_at, &&op_put, &&op_put_at, &&op_put_value_at,
      &&op_io, &&op_changing, &&op_halt, &&op_jump, &&op_branch, &&op_random, &&op_slow};
  // This checks the count only: two labels in the wrong order would still compile and run each
  // other's operations.
  static_assert(std::size(kLabels) == static_cast<size_t>(TraceKind::Count));

  // Inside a block the stack cannot reach 3000 values, so a push never drops one.
#define SETKOHOD_POP() (top == bottom ? uint8_t{0} : stack[--top & ValueStack::kMask])
// The cast keeps the low eight bits, so 200 + 100 is stored as 44 and 3 - 5 as 254.
#define SETKOHOD_PUSH(v) (stack[top++ & ValueStack::kMask] = static_cast<uint8_t>(v))
// There is no test for the end of the block, so its last operation must be one that leaves it: a
// halt, jump, branch, random or slow one.
#define SETKOHOD_NEXT_OP()                                                                         \
  do {                                                                                             \
    ++op;                                                                                          \
    goto* kLabels[static_cast<int>(op->kind)];                                                     \
  } while (0)
// a is the value from the top and b the one under it: after pushing 5 and then 3, b - a gives 2.
// The pops are separate statements because their order matters.
#define SETKOHOD_BINARY(expr)                                                                      \
  {                                                                                                \
    uint8_t a = SETKOHOD_POP();                                                                    \
    uint8_t b = SETKOHOD_POP();                                                                    \
    SETKOHOD_PUSH(expr);                                                                           \
  }                                                                                                \
  SETKOHOD_NEXT_OP()
// The constant in op->a takes the place of the top value, so only the lower operand b is popped.
#define SETKOHOD_WITH_CONST(expr)                                                                  \
  {                                                                                                \
    uint8_t b = SETKOHOD_POP();                                                                    \
    SETKOHOD_PUSH(expr);                                                                           \
  }                                                                                                \
  SETKOHOD_NEXT_OP()
// The run ends on this operation's cell, which counts as executed.
#define SETKOHOD_FAIL(how)                                                                         \
  do {                                                                                             \
    end = how;                                                                                     \
    key = op->key;                                                                                 \
    if constexpr (kCounted) budget += block->steps - (op->step + 1u);                              \
    goto finish;                                                                                   \
  } while (0)
// "p" stored v into cell i; when that threw the blocks away, go on after the "p".
#define SETKOHOD_STORE(i, v, px, py)                                                               \
  do {                                                                                             \
    uint32_t cell = (i);                                                                           \
    uint8_t old = field[cell];                                                                     \
    field[cell] = (v);                                                                             \
    host.DrawCell((px) + 1, (py) + 1);                                                             \
    TraceKey at = op->key;                                                                         \
    uint32_t done = op->step + 1u, steps = block->steps;                                           \
    if (cache->Stored(cell, old, (v))) [[unlikely]] {                                              \
      key = KeyOf(CellAfter(CellOf(at), DirOf(at)), DirOf(at), false);                             \
      if constexpr (kCounted) budget += steps - done;                                              \
      goto next_block;                                                                             \
    }                                                                                              \
  } while (0)

next_block:
  block = &cache->BlockAt(key, field);
  if (top - bottom + block->growth > static_cast<uint32_t>(ValueStack::kSlots)) [[unlikely]] {
    // At least one cell must run: with a count of 0 StepByStep would return the same key, and the
    // same block would be looked up again without end.
    slowCount = std::max<uint32_t>(block->steps, 1);
    goto slow;
  }
  if constexpr (kCounted) {
    if (budget < block->steps) [[unlikely]] {
      // The extra round is the one that finds the budget at 0 and reports StepLimit: with 3 steps
      // left, three cells run and the fourth round ends the run.
      slowCount = static_cast<uint32_t>(budget) + 1;
      goto slow;
    }
    // Paid for in one go, so each way out before the block's end has to give back the steps not
    // taken.
    budget -= block->steps;
  }
  op = &cache->ops[block->first];
  goto* kLabels[static_cast<int>(op->kind)];

op_push:
  SETKOHOD_PUSH(op->a);
  SETKOHOD_NEXT_OP();
op_dup: {
  uint8_t a = SETKOHOD_POP();
  SETKOHOD_PUSH(a);
  SETKOHOD_PUSH(a);
}
  SETKOHOD_NEXT_OP();
op_swap: {
  uint8_t a = SETKOHOD_POP();
  uint8_t b = SETKOHOD_POP();
  SETKOHOD_PUSH(a);
  SETKOHOD_PUSH(b);
}
  SETKOHOD_NEXT_OP();
op_drop:
  if (top != bottom) --top;
  SETKOHOD_NEXT_OP();
op_not:
  SETKOHOD_WITH_CONST(b == 0);
op_add:
  SETKOHOD_BINARY(b + a);
op_sub:
  SETKOHOD_BINARY(b - a);
op_mul:
  SETKOHOD_BINARY(b * a);
op_greater:
  SETKOHOD_BINARY(b > a);
op_div: {
  uint8_t a = SETKOHOD_POP();
  uint8_t b = SETKOHOD_POP();
  // Both operands are already popped here, so a failed division leaves the stack without them.
  if (a == 0) [[unlikely]]
    SETKOHOD_FAIL(RunEnd::DivisionByZero);
  SETKOHOD_PUSH(Quotient(b, a));
}
  SETKOHOD_NEXT_OP();
op_mod: {
  uint8_t a = SETKOHOD_POP();
  uint8_t b = SETKOHOD_POP();
  if (a == 0) [[unlikely]]
    SETKOHOD_FAIL(RunEnd::DivisionByZero);
  SETKOHOD_PUSH(b - Quotient(b, a) * a);
}
  SETKOHOD_NEXT_OP();
op_add_const:
  SETKOHOD_WITH_CONST(b + op->a);
op_sub_const:
  SETKOHOD_WITH_CONST(b - op->a);
op_mul_const:
  SETKOHOD_WITH_CONST(b * op->a);
op_greater_const:
  SETKOHOD_WITH_CONST(b > op->a);
op_div_const:
  // No zero test here, unlike op_div: the constant must already be known not to be 0. The same
  // holds for op_mod_const.
  SETKOHOD_WITH_CONST(Quotient(b, op->a));
op_mod_const:
  SETKOHOD_WITH_CONST(b - Quotient(b, op->a) * op->a);
op_get: {
  uint8_t y = SETKOHOD_POP();
  uint8_t x = SETKOHOD_POP();
  SETKOHOD_PUSH(x < kFieldWidth && y < kFieldHeight ? field[y * kFieldWidth + x] : 0);
}
  SETKOHOD_NEXT_OP();
op_get_at:
  // The column a and row b are not checked against the grid, so they must be in range when the
  // operation is built; the cell itself is still read at run time.
  SETKOHOD_PUSH(field[op->b * kFieldWidth + op->a]);
  SETKOHOD_NEXT_OP();
op_put: {
  uint8_t y = SETKOHOD_POP();
  uint8_t x = SETKOHOD_POP();
  uint8_t v = SETKOHOD_POP();
  if (x < kFieldWidth && y < kFieldHeight) SETKOHOD_STORE(y * kFieldWidth + x, v, x, y);
}
  SETKOHOD_NEXT_OP();
op_put_at: {
  uint8_t v = SETKOHOD_POP();
  SETKOHOD_STORE(op->b * kFieldWidth + op->a, v, op->a, op->b);
}
  SETKOHOD_NEXT_OP();
op_put_value_at:
  SETKOHOD_STORE(op->b * kFieldWidth + op->a, op->c, op->a, op->b);
  SETKOHOD_NEXT_OP();
op_io: {
  // The position and direction are placeholders and only the stack indices are copied back, so a
  // command that reads or moves the pointer must not come this way.
  Regs r{field, stack, top, bottom, 0, 0, DirRight};
  Exec e = Execute(m, host, r, op->a);
  top = r.top;
  bottom = r.bottom;
  if (e != Exec::Go) [[unlikely]]
    SETKOHOD_FAIL(RunEnd::InputEnded);
}
  SETKOHOD_NEXT_OP();
op_changing: {
  // The byte is read anew each time, so the operation follows whatever was last stored in its
  // cell.
  uint8_t c = field[CellOf(op->key)];
  if (StringModeOf(op->key)) {
    if (c == '"') goto slow_here;
    SETKOHOD_PUSH(c);
    SETKOHOD_NEXT_OP();
  }
  if (c >= '0' && c <= '9') {
    SETKOHOD_PUSH(c - '0');
    SETKOHOD_NEXT_OP();
  }
  if (!kNeutral[c]) goto slow_here;
  Regs r{field, stack, top, bottom, 0, 0, DirRight};
  Exec e = Execute(m, host, r, c);
  top = r.top;
  bottom = r.bottom;
  if (e != Exec::Go) [[unlikely]]
    SETKOHOD_FAIL(e == Exec::DivisionByZero ? RunEnd::DivisionByZero : RunEnd::InputEnded);
}
  SETKOHOD_NEXT_OP();
slow_here:  // the rest of the block is left to the step-by-step path
  key = op->key;
  slowCount = 1;
  // This cell has not run yet and StepByStep charges it again, so it is given back too: stopping
  // at step 6 of 10 returns 4, one more than a failure there.
  if constexpr (kCounted) budget += block->steps - op->step;
  goto slow;
op_halt:
  key = op->key;
  end = RunEnd::Halted;
  goto finish;
op_jump:
  key = block->next[0];
  goto next_block;
op_branch:
  // Nonzero takes exit 0 and zero takes exit 1; an empty stack pops as 0 and so takes exit 1.
  key = block->next[SETKOHOD_POP() ? 0 : 1];
  goto next_block;
op_random:
  key = block->next[RandomBelow(m, 4)];
  goto next_block;
op_slow:
  key = op->key;
  // Nothing is given back here, so the count is right only if the block's steps leave out this
  // cell, which StepByStep charges itself.
  slowCount = 1;
  goto slow;

slow: {
  SlowResult s = StepByStep<Host, kCounted>(m, host, *cache, key, top, bottom, slowCount, budget);
  key = s.key;
  top = s.top;
  bottom = s.bottom;
  budget = s.budget;
  if (!s.ended) goto next_block;
  end = s.end;
}

finish:
  // The machine gets its state back before EndRun sees it. Its coordinates start at 1: with a
  // width of 80, cell 165 becomes column 6, row 3.
  m.Stack.top = top;
  m.Stack.bottom = bottom;
  m.IpX = static_cast<uint8_t>(CellOf(key) % kFieldWidth + 1);
  m.IpY = static_cast<uint8_t>(CellOf(key) / kFieldWidth + 1);
  m.IpDir = DirOf(key);
  m.StringMode = StringModeOf(key);
  EndRun(m, host);
  return RunOutcome{end, kCounted ? maxSteps - budget : 0};

#undef SETKOHOD_STORE
#undef SETKOHOD_FAIL
#undef SETKOHOD_WITH_CONST
#undef SETKOHOD_BINARY
#undef SETKOHOD_NEXT_OP
#undef SETKOHOD_PUSH
#undef SETKOHOD_POP
}

}  // namespace setkohod::detail
