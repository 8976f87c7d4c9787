#pragma once
// The block loop: a run by compiled blocks (trace.h), headless and, at delay 0, on the
// screen. It stops after exactly the steps it is given, with the machine as the step
// loop leaves it after as many steps, so a run can look at keys, show a frame, stop or
// go on step by step at any step count.
//
// On the screen nothing is drawn per step. The cells executed look the same drawn plain
// as the whole grid's drawing shows them, but for those below 32, which blocks draw when
// they first execute them; and the pointer's highlight is moved whenever something can
// be seen (ShowPointer): before every look for keys, before "&" and "~" read, and at
// the end.
#include <algorithm>
#include <memory>
#include <optional>

#include "interpreter/commands.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run_end.h"
#include "interpreter/step.h"
#include "interpreter/trace.h"

namespace setkohod {

// What a run by blocks keeps from one stretch of steps to the next.
struct BlockRun {
  explicit BlockRun(bool drawsCells) : cache(std::make_unique<TraceCache>(drawsCells)) {}
  std::unique_ptr<TraceCache> cache;
  uint32_t shown = 0;  // the cell last drawn highlighted: the run starts at the top left
  uint64_t blocks = 0;  // blocks run whole, for tests to see that blocks did the work
  uint64_t singleSteps = 0;  // steps the blocks left to single steps, for the same tests
};

// The hook a single step outside the blocks gives "p": a store into a cell some block
// was made from throws the blocks away, as one inside a block does.
inline auto StoresInto(TraceCache& cache) {
  return [&cache](uint32_t i, uint8_t old, uint8_t v) { cache.Stored(i, old, v); };
}

// Brings the pointer's highlight to cell, or, with highlighted false, draws cell plain
// as a step does before it executes it: the screen is then what the step loop shows.
template <InteractiveHost Host>
void ShowPointer(Host& host, BlockRun& run, uint32_t cell, bool highlighted) {
  if (run.shown != cell)
    host.DrawCell(static_cast<int>(run.shown % kFieldWidth + 1), static_cast<int>(run.shown / kFieldWidth + 1));
  int x = static_cast<int>(cell % kFieldWidth + 1), y = static_cast<int>(cell / kFieldWidth + 1);
  if (highlighted)
    host.DrawCursorCell(x, y);
  else
    host.DrawCell(x, y);
  run.shown = cell;
}

// Up to count single steps where a block cannot serve, drawn as the blocks draw.
// paused: stopped early, after a command that read or wrote because a key waits, or
// before a stop cell (not the first one, when mayStop is false).
template <RunHost Host>
[[gnu::noinline]] std::optional<RunEnd> StepsForBlocks(Machine& m, Host& host, BlockRun& run, uint64_t count,
                                                      uint64_t& steps, bool mayStop, bool& paused) {
  TraceCache& cache = *run.cache;
  auto stored = StoresInto(cache);
  for (; count > 0 && steps > 0; --count, mayStop = true) {
    if (mayStop && cache.stopCount > 0 && cache.stops[IpCell(m)]) {
      paused = true;
      break;
    }
    if constexpr (VisitRecorder<Host>) cache.Visited(IpCell(m));
    uint8_t c = m.Playfield[IpCell(m)];
    bool io = !m.StringMode && IsIo(c);
    if constexpr (InteractiveHost<Host>) {
      if (io && IsInput(c))
        ShowPointer(host, run, IpCell(m), false);
      else if (c < 32)
        host.DrawCell(m.IpX, m.IpY);
    }
    --steps;
    if (StepEnd e = Step(m, host, stored); e != StepEnd::Go) return RunEndOf(e);
    if constexpr (InteractiveHost<Host>) {
      if (io && host.KeyWaiting()) {
        paused = true;
        break;
      }
    }
  }
  return std::nullopt;
}

// Runs from the machine's state up to steps steps (counting them down). nullopt: the
// steps are used up, or the run stopped before a stop cell of the cache (other than
// the one it started on), or, for an interactive host, a key waits after an input or
// output command; the machine is then exactly where the step loop would be after as
// many steps. Uncounted, a run goes on to its end whatever steps says, through stop
// cells, and leaves steps alone: counting costs a little.
//
// For a VisitRecorder host every block run whole notes the cache's pass; a block cut
// short (the run ends or stops in it, or leaves it for single steps) puts its note back
// and marks the cells it got to instead, so the cells noted are exactly those executed.
template <RunHost Host, bool kCounted = true>
[[gnu::noinline]] std::optional<RunEnd> RunBlocks(Machine& m, Host& host, BlockRun& run, uint64_t& steps) {
  static_assert(kCounted || !InteractiveHost<Host>, "looks for keys come after counted steps");
  constexpr bool kShows = InteractiveHost<Host>;
  constexpr bool kRecords = VisitRecorder<Host>;
  TraceCache& cache = *run.cache;
  uint8_t* const field = m.Playfield.data();
  uint8_t* const stack = m.Stack.buf;
  uint32_t top = m.Stack.top, bottom = m.Stack.bottom;
  TraceKey key = KeyOf(IpCell(m), m.IpDir, m.StringMode);
  TraceKey blockKey = key;
  uint64_t budget = kCounted ? steps : kNoStepLimit;  // steps still allowed
  uint64_t slowCount = 0;
  uint64_t blocksRun = 0;
  size_t blockIndex = 0;  // of block, and the pass it had noted before this run of it
  uint32_t lastRan = 0;
  std::optional<RunEnd> end;
  const TraceBlock* block = nullptr;
  const TraceOp* op = nullptr;

  // In the order of TraceKind.
  static const void* const kLabels[] = {
      &&op_push, &&op_dup, &&op_swap, &&op_drop, &&op_not, &&op_add, &&op_sub, &&op_mul, &&op_greater,
      &&op_div, &&op_mod, &&op_add_const, &&op_sub_const, &&op_mul_const, &&op_greater_const,
      &&op_div_const, &&op_mod_const, &&op_get, &&op_get_at, &&op_put, &&op_put_at, &&op_put_value_at,
      &&op_io, &&op_draw, &&op_changing, &&op_stop, &&op_halt, &&op_jump, &&op_branch, &&op_random,
      &&op_slow};
  static_assert(std::size(kLabels) == static_cast<size_t>(TraceKind::Count));

  // Inside a block the stack cannot reach 3000 values, so a push never drops one.
#define SETKOHOD_POP() (top == bottom ? uint8_t{0} : stack[--top & ValueStack::kMask])
#define SETKOHOD_PUSH(v) (stack[top++ & ValueStack::kMask] = static_cast<uint8_t>(v))
#define SETKOHOD_NEXT_OP()                                                                         \
  do {                                                                                             \
    ++op;                                                                                          \
    goto* kLabels[static_cast<int>(op->kind)];                                                     \
  } while (0)
#define SETKOHOD_BINARY(command)                                                                   \
  {                                                                                                \
    uint8_t a = SETKOHOD_POP();                                                                    \
    uint8_t b = SETKOHOD_POP();                                                                    \
    SETKOHOD_PUSH(Arithmetic(command, b, a));                                                      \
  }                                                                                                \
  SETKOHOD_NEXT_OP()
#define SETKOHOD_WITH_CONST(command)                                                               \
  {                                                                                                \
    uint8_t b = SETKOHOD_POP();                                                                    \
    SETKOHOD_PUSH(Arithmetic(command, b, op->a));                                                  \
  }                                                                                                \
  SETKOHOD_NEXT_OP()
// The block is cut short after its first n cells: they are marked, not the whole block.
#define SETKOHOD_CUT(n)                                                                            \
  do {                                                                                             \
    if constexpr (kRecords) {                                                                      \
      cache.ran[blockIndex] = lastRan;                                                             \
      const uint16_t* cut = cache.CellsBegin(blockIndex);                                          \
      for (uint32_t j = 0; j < (n); ++j) cache.Visited(cut[j]);                                    \
    }                                                                                              \
  } while (0)
// The run ends on this operation's cell, which counts as executed.
#define SETKOHOD_FAIL(how)                                                                         \
  do {                                                                                             \
    SETKOHOD_CUT(op->step + 1u);                                                                   \
    end = how;                                                                                     \
    key = op->key;                                                                                 \
    if constexpr (kCounted) budget += block->steps - (op->step + 1u);                              \
    goto finish;                                                                                   \
  } while (0)
// The blocks go on after this operation's cell, from a block of their own.
#define SETKOHOD_LEAVE_AFTER()                                                                     \
  do {                                                                                             \
    TraceKey at = op->key;                                                                         \
    key = KeyOf(CellAfter(CellOf(at), DirOf(at)), DirOf(at), false);                               \
    if constexpr (kCounted) budget += block->steps - (op->step + 1u);                              \
  } while (0)
// "p" stored v into cell i; when that threw the blocks away, go on after the "p".
#define SETKOHOD_STORE(i, v, px, py)                                                               \
  do {                                                                                             \
    uint32_t cell = (i);                                                                           \
    uint8_t old = field[cell];                                                                     \
    field[cell] = (v);                                                                             \
    host.DrawCell((px) + 1, (py) + 1);                                                             \
    if constexpr (CellWatcher<Host>) host.CellPut(cell, (v));                                      \
    if constexpr (kRecords) {                                                                      \
      if (cache.ThrowsAway(cell, old, (v))) SETKOHOD_CUT(op->step + 1u);                           \
    }                                                                                              \
    if (cache.Stored(cell, old, (v))) [[unlikely]] {                                               \
      SETKOHOD_LEAVE_AFTER();                                                                      \
      goto next_block;                                                                             \
    }                                                                                              \
  } while (0)
// "g" of cell (x, y), 0 outside the grid, told to a host that watches cells.
#define SETKOHOD_GET(x, y)                                                                         \
  do {                                                                                             \
    uint32_t gx = (x), gy = (y);                                                                   \
    bool inside = gx < kFieldWidth && gy < kFieldHeight;                                           \
    uint8_t got = inside ? field[gy * kFieldWidth + gx] : uint8_t{0};                              \
    if constexpr (CellWatcher<Host>) {                                                             \
      if (inside) host.CellGot(gy * kFieldWidth + gx, got);                                        \
    }                                                                                              \
    SETKOHOD_PUSH(got);                                                                            \
  } while (0)
// A command the block leaves to ExecuteCommand, on the stack as it stands.
#define SETKOHOD_EXECUTE(c, result)                                                                \
  do {                                                                                             \
    m.Stack.top = top;                                                                             \
    m.Stack.bottom = bottom;                                                                       \
    result = ExecuteCommand(m, host, c);                                                           \
    top = m.Stack.top;                                                                             \
    bottom = m.Stack.bottom;                                                                       \
  } while (0)

next_block:
  if constexpr (kCounted) {
    if (budget == 0) [[unlikely]] goto finish;
  }
  blockKey = key;
  block = &cache.BlockAt(key, field);
  if (top - bottom + block->growth > static_cast<uint32_t>(ValueStack::kSlots)) [[unlikely]] {
    slowCount = std::max<uint32_t>(block->steps, 1);
    goto slow;
  }
  if constexpr (kCounted) {
    if (budget < block->steps) [[unlikely]] {
      slowCount = budget;
      goto slow;
    }
    budget -= block->steps;
  }
  if constexpr (kShows) ++blocksRun;
  if constexpr (kRecords) {
    blockIndex = static_cast<size_t>(block - cache.blocks.data());
    lastRan = cache.ran[blockIndex];
    cache.ran[blockIndex] = cache.pass;
  }
  op = &cache.ops[block->first];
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
op_not: {
  uint8_t b = SETKOHOD_POP();
  SETKOHOD_PUSH(b == 0);
}
  SETKOHOD_NEXT_OP();
op_add:
  SETKOHOD_BINARY(Command::Add);
op_sub:
  SETKOHOD_BINARY(Command::Sub);
op_mul:
  SETKOHOD_BINARY(Command::Mul);
op_greater:
  SETKOHOD_BINARY(Command::Greater);
op_div:
op_mod: {
  uint8_t a = SETKOHOD_POP();
  uint8_t b = SETKOHOD_POP();
  if (a == 0) [[unlikely]]
    SETKOHOD_FAIL(RunEnd::DivisionByZero);
  SETKOHOD_PUSH(Arithmetic(op->kind == TraceKind::Div ? Command::Div : Command::Mod, b, a));
}
  SETKOHOD_NEXT_OP();
op_add_const:
  SETKOHOD_WITH_CONST(Command::Add);
op_sub_const:
  SETKOHOD_WITH_CONST(Command::Sub);
op_mul_const:
  SETKOHOD_WITH_CONST(Command::Mul);
op_greater_const:
  SETKOHOD_WITH_CONST(Command::Greater);
op_div_const:
  SETKOHOD_WITH_CONST(Command::Div);
op_mod_const:
  SETKOHOD_WITH_CONST(Command::Mod);
op_get: {
  uint8_t y = SETKOHOD_POP();
  uint8_t x = SETKOHOD_POP();
  SETKOHOD_GET(x, y);
}
  SETKOHOD_NEXT_OP();
op_get_at:
  SETKOHOD_GET(op->a, op->b);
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
  if constexpr (kShows) {
    if (IsInput(op->a)) ShowPointer(host, run, CellOf(op->key), false);
  }
  // The pointer on its cell, for a host that looks at the machine while it reads or writes.
  SetIpCell(m, CellOf(op->key));
  m.IpDir = DirOf(op->key);
  m.StringMode = false;
  StepEnd e;
  SETKOHOD_EXECUTE(op->a, e);
  if (e != StepEnd::Go) [[unlikely]]
    SETKOHOD_FAIL(RunEnd::InputEnded);
  if constexpr (kShows) {
    // A key typed meanwhile is taken before the next step, as the step loop takes it.
    if (host.KeyWaiting()) [[unlikely]] {
      SETKOHOD_CUT(op->step + 1u);
      SETKOHOD_LEAVE_AFTER();
      goto finish;
    }
  }
}
  SETKOHOD_NEXT_OP();
op_draw:
  if constexpr (kShows) {
    uint32_t cell = CellOf(op->key);
    host.DrawCell(static_cast<int>(cell % kFieldWidth + 1), static_cast<int>(cell / kFieldWidth + 1));
    cache.Drew(cell, blockKey);
  }
  SETKOHOD_NEXT_OP();
op_changing: {
  uint8_t c = field[CellOf(op->key)];
  if (StringModeOf(op->key)) {
    if (c == '"') goto slow_here;
    SETKOHOD_PUSH(c);
    SETKOHOD_NEXT_OP();
  }
  // What may stand in a block's place, on the stack in locals; the rest, single steps.
  switch (CommandOf(c)) {
    case Command::Nop: break;
    case Command::Digit: SETKOHOD_PUSH(c - '0'); break;
    case Command::Dup: {
      uint8_t a = SETKOHOD_POP();
      SETKOHOD_PUSH(a);
      SETKOHOD_PUSH(a);
      break;
    }
    case Command::Swap: {
      uint8_t a = SETKOHOD_POP();
      uint8_t b = SETKOHOD_POP();
      SETKOHOD_PUSH(a);
      SETKOHOD_PUSH(b);
      break;
    }
    case Command::Drop: if (top != bottom) --top; break;
    case Command::Not: {
      uint8_t a = SETKOHOD_POP();
      SETKOHOD_PUSH(a == 0);
      break;
    }
    case Command::Get: {
      uint8_t y = SETKOHOD_POP();
      uint8_t x = SETKOHOD_POP();
      SETKOHOD_GET(x, y);
      break;
    }
    case Command::Add: case Command::Sub: case Command::Mul: case Command::Greater:
    case Command::Div: case Command::Mod: {
      uint8_t a = SETKOHOD_POP();
      uint8_t b = SETKOHOD_POP();
      if (a == 0 && (CommandOf(c) == Command::Div || CommandOf(c) == Command::Mod)) [[unlikely]]
        SETKOHOD_FAIL(RunEnd::DivisionByZero);
      SETKOHOD_PUSH(Arithmetic(CommandOf(c), b, a));
      break;
    }
    default: goto slow_here;  // it steers, stores, reads or writes
  }
}
  SETKOHOD_NEXT_OP();
slow_here:  // the rest of the block is left to single steps
  SETKOHOD_CUT(op->step);
  key = op->key;
  slowCount = 1;
  if constexpr (kCounted) budget += block->steps - op->step;
  goto slow;
op_stop:
  // Not where the run started: it stops before the block, which has not run.
  if constexpr (kCounted) {
    if (budget + block->steps != steps) {
      if constexpr (kRecords) cache.ran[blockIndex] = lastRan;
      budget += block->steps;
      if constexpr (kShows) --blocksRun;
      key = blockKey;
      goto finish;
    }
  }
  SETKOHOD_NEXT_OP();
op_halt:
  key = op->key;
  end = RunEnd::Halted;
  goto finish;
op_jump:
  key = block->next[0];
  goto next_block;
op_branch:
  key = block->next[SETKOHOD_POP() ? 0 : 1];
  goto next_block;
op_random:
  key = block->next[RandomBelow(m, 4)];
  goto next_block;
op_slow:
  key = op->key;
  slowCount = 1;
  goto slow;

slow: {
  m.Stack.top = top;
  m.Stack.bottom = bottom;
  SetIpCell(m, CellOf(key));
  m.IpDir = DirOf(key);
  m.StringMode = StringModeOf(key);
  bool paused = false;  // a stop cell stops it unless the run starts there
  uint64_t before = budget;
  end = StepsForBlocks(m, host, run, slowCount, budget, kCounted && budget != steps, paused);
  run.singleSteps += before - budget;
  top = m.Stack.top;
  bottom = m.Stack.bottom;
  key = KeyOf(IpCell(m), m.IpDir, m.StringMode);
  if (!end && !paused) goto next_block;
}

finish:
  m.Stack.top = top;
  m.Stack.bottom = bottom;
  SetIpCell(m, CellOf(key));
  m.IpDir = DirOf(key);
  m.StringMode = StringModeOf(key);
  if constexpr (kCounted) steps = budget;
  run.blocks += blocksRun;
  return end;

#undef SETKOHOD_GET
#undef SETKOHOD_EXECUTE
#undef SETKOHOD_STORE
#undef SETKOHOD_LEAVE_AFTER
#undef SETKOHOD_FAIL
#undef SETKOHOD_CUT
#undef SETKOHOD_WITH_CONST
#undef SETKOHOD_BINARY
#undef SETKOHOD_NEXT_OP
#undef SETKOHOD_PUSH
#undef SETKOHOD_POP
}

}  // namespace setkohod
