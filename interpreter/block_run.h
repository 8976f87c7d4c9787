#pragma once
// The block loop: a run by compiled blocks (blocks.h), headless and, at delay 0, on the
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
#include <string_view>

#include "interpreter/blocks.h"
#include "interpreter/commands.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run_end.h"
#include "interpreter/step.h"

namespace setkohod {

// How the block loop dispatches its operations (cmake -DSETKOHOD_DISPATCH).
#if SETKOHOD_DISPATCH_SWITCH
inline constexpr std::string_view kBlockDispatch = "switch";
#else
inline constexpr std::string_view kBlockDispatch = "goto";
#endif

// What a run by blocks keeps from one stretch of steps to the next.
struct BlockRun {
  explicit BlockRun(bool drawsCells) : cache(std::make_unique<BlockCache>(drawsCells)) {}
  std::unique_ptr<BlockCache> cache;
  uint32_t shown = 0;        // the cell last drawn highlighted: the run starts at the top left
  uint64_t blocks = 0;       // blocks run whole, for tests to see that blocks did the work
  uint64_t singleSteps = 0;  // steps the blocks left to single steps, for the same tests
  // The block loop's own, for a block that runs past 3000 values (RunBlocks): here rather
  // than among its locals, out of the registers that its operations need.
  bool deep = false;
  uint32_t deepFloor = 0;
  // Set by the run's driver for one call of RunBlocks: its steps end at a look for keys,
  // which an IdleLooker may take as done before a block that does not fit. lookedEarly:
  // the call ended so.
  bool mayLookEarly = false;
  bool lookedEarly = false;
};

// The stack as the block loop keeps it, in locals: the top value in a register of its
// own (t; 0 when the stack is empty) and the rest in the ring, so that the arithmetic of
// a block goes from register to register rather than through a store and a load per
// command. buf[top - 1] is stale until Into writes t there. A push never drops a value:
// a block that passes 3000 values drops the deepest ones at its end (deep, below). The
// operations do what Pop and Push in a row would do, a stack that runs empty included.
// They are always inlined: one call left in the block loop, too big a function for the
// inliner's taste, takes the stack's address and so keeps all of it in memory.
struct BlockStack {
  ValueStack* ring;
  uint32_t top, bottom;
  uint8_t t;

  explicit BlockStack(ValueStack& s) : ring(&s), top(s.top), bottom(s.bottom), t(s.Slot(1)) {}
  [[gnu::always_inline]] uint8_t& At(uint32_t i) const { return ring->buf[i & ValueStack::kMask]; }
  [[gnu::always_inline]] void Into(ValueStack& s) const {
    if (top != bottom) At(top - 1) = t;
    s.top = top;
    s.bottom = bottom;
  }
  [[gnu::always_inline]] uint8_t Below() const { return At(top - 2); }
  [[gnu::always_inline]] uint8_t Pop() {
    uint8_t v = t;
    if (top != bottom) {
      --top;
      t = top != bottom ? At(top - 1) : uint8_t{0};
    }
    return v;
  }
  [[gnu::always_inline]] void Push(uint8_t v) {
    if (top != bottom) At(top - 1) = t;
    t = v;
    ++top;
  }
  // Pop w, push f(w).
  template <class F>
  [[gnu::always_inline]] void Unary(F f) {
    if (top == bottom) [[unlikely]]
      ++top;  // the 0 popped of an empty stack, pushed back changed
    t = f(t);
  }
  // Pop a, pop b, push f(b, a).
  template <class F>
  [[gnu::always_inline]] void Binary(F f) {
    uint8_t b = 0;
    if (top - bottom >= 2) [[likely]] {
      b = Below();
      --top;
    } else {
      top = bottom + 1;
    }
    t = f(b, t);
  }
  [[gnu::always_inline]] void Dup() {
    if (top == bottom) [[unlikely]]
      ++top;
    At(top - 1) = t;
    ++top;
  }
  [[gnu::always_inline]] void Swap() {
    if (top - bottom >= 2) [[likely]] {
      uint8_t& b = At(top - 2);
      uint8_t v = b;
      b = t;
      t = v;
    } else {
      uint8_t a = Pop(), v = Pop();
      Push(a);
      Push(v);
    }
  }
};

// A host whose run tells what it executes, for a debugger that notes which cells each
// stretch of a run executed: every block as it ends, having run whole; the one the run
// leaves early, with the cells it got to; and every single step. Asked for at compile
// time, so a run that nobody records pays nothing. Told at the block's end, where the
// loop holds the block anyway, the note costs no register through the block.
template <class H>
concept BlockRecorder = requires(H& h, const CompiledBlock& block, uint32_t n) {
  h.BlockRan(block);     // block ran, all its cells
  h.BlockCut(block, n);  // block ran its first n cells only, and the run left it
  h.CellRan(n);          // cell n ran as a single step
};

// The hook a single step outside the blocks gives "p": a store into a cell some block
// was made from throws the blocks away, as one inside a block does.
inline auto StoresInto(BlockCache& cache) {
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

// A host that shows the run, as the commands of the block loop see it: "&" and "~"
// never reach them, since the run's driver reads them (RunOnScreen), so that nothing
// in the block loop can wait for a key. On a web page a wait unwinds the stack to the
// page and back (Asyncify), which a loop that cannot wait is spared.
template <InteractiveHost Host>
struct WithoutInput {
  Host& host;
  void DrawField() { host.DrawField(); }
  void DrawCell(int x, int y) { host.DrawCell(x, y); }
  void ShowOutput() { host.ShowOutput(); }
  void Printed(std::string_view bytes) { host.Printed(bytes); }
  std::optional<uint8_t> ReadNumber() { return std::nullopt; }
  std::optional<uint8_t> ReadChar() { return std::nullopt; }
  auto CellPut(uint32_t cell, uint8_t old, uint8_t v) requires CellObserver<Host> { return host.CellPut(cell, old, v); }
  void CellGot(uint32_t cell, uint8_t v) requires CellObserver<Host> { host.CellGot(cell, v); }
  bool StorePaused() requires StoreStopper<Host> { return host.StorePaused(); }
};

// Up to count single steps where a block cannot serve, drawn as the blocks draw.
// paused: stopped early, after a command that read or wrote because a key waits, after
// a "p" the host pauses on, or before a stop cell (not the first one, when mayStop is
// false), or, for a host that shows the run, before "&" or "~".
template <RunHost Host>
[[gnu::noinline]] std::optional<RunEnd> StepsForBlocks(Machine& m, Host& host, BlockRun& run, uint64_t count,
                                                       uint64_t& steps, bool mayStop, bool& paused) {
  BlockCache& cache = *run.cache;
  auto stored = StoresInto(cache);
  for (; count > 0 && steps > 0; --count, mayStop = true) {
    if (mayStop && cache.stopCount > 0 && cache.stops[IpCell(m)]) {
      paused = true;
      break;
    }
    uint8_t c = m.Playfield[IpCell(m)];
    bool io = !m.StringMode && IsIo(c);
    if constexpr (InteractiveHost<Host>) {
      if (io && IsInput(c)) {
        paused = true;
        break;
      }
    }
    if constexpr (BlockRecorder<Host>) host.CellRan(IpCell(m));
    if constexpr (InteractiveHost<Host>) {
      if (c < 32) host.DrawCell(m.IpX, m.IpY);
    }
    --steps;
    StepEnd e;
    if constexpr (InteractiveHost<Host>) {
      WithoutInput<Host> outputs{host};
      e = Step(m, outputs, stored);
    } else {
      e = Step(m, host, stored);
    }
    if (e != StepEnd::Go) return RunEndOf(e);
    if constexpr (StoreStopper<Host>) {
      if (host.StorePaused()) {
        paused = true;
        break;
      }
    }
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
// the one it started on), or after a "p" the host pauses on (StoreStopper), or, for an
// interactive host, a key waits after an output command or the pointer has come to "&"
// or "~", which the host's caller reads (the run starts on neither); the machine is then
// exactly where the step loop would be after as many steps. Uncounted, a run goes on to
// its end whatever steps says, through stop cells, and leaves steps alone: counting
// costs a little.
//
// A BlockRecorder host is told of every block run whole and of every block cut short
// (the run ends or stops in it, or leaves it for single steps) with the cells it got to,
// so that the cells it hears of are exactly those executed.
template <RunHost Host, bool kCounted = true>
[[gnu::noinline]] std::optional<RunEnd> RunBlocks(Machine& m, Host& host, BlockRun& run, uint64_t& steps) {
  static_assert(kCounted || !InteractiveHost<Host>, "looks for keys come after counted steps");
  constexpr bool kShows = InteractiveHost<Host>;
  constexpr bool kRecords = BlockRecorder<Host>;
  BlockCache& cache = *run.cache;
  uint8_t* const field = m.Playfield.data();
  BlockStack s(m.Stack);
  IpState at = IpStateOf(IpCell(m), m.IpDir, m.StringMode);
  uint64_t budget = kCounted ? steps : kNoStepLimit;  // steps still allowed
  uint64_t slowCount = 0;
  uint64_t blocksRun = 0;
  std::optional<RunEnd> end;
  const CompiledBlock* block = nullptr;
  const BlockOp* op = nullptr;
  bool over = false;  // the block would pass 3000 values
  // The block runs past 3000 values: at its end the bottom is deepFloor, where its cells
  // one by one would leave it.
  bool& deep = run.deep;
  uint32_t& deepFloor = run.deepFloor;
  deep = false;

  // The loop's helpers are macros rather than lambdas: a lambda that captures the
  // stack, the budget or the block by reference, or calls one that does, leaves them in
  // memory rather than in registers (the compiler's scalar replacement gives up on them).
  //
  // The block is cut short after its first n cells: they are noted, not the whole block.
#define SETKOHOD_CUT(n)                                 \
  do {                                                  \
    if constexpr (kRecords) host.BlockCut(*block, (n)); \
  } while (0)
  // The block's steps after its first n were not taken.
#define SETKOHOD_GIVE_BACK(n)                             \
  do {                                                    \
    if constexpr (kCounted) budget += block->steps - (n); \
  } while (0)
  // The run ends on this operation's cell, which counts as executed.
#define SETKOHOD_FAIL(how)             \
  do {                                 \
    SETKOHOD_CUT(op->step + 1u);       \
    end = (how);                       \
    at = op->at;                       \
    SETKOHOD_GIVE_BACK(op->step + 1u); \
  } while (0)
  // The blocks go on after this operation's cell, from a block of their own.
#define SETKOHOD_LEAVE_AFTER()                                                \
  do {                                                                        \
    IpState here = op->at;                                                    \
    at = IpStateOf(CellAfter(CellOf(here), DirOf(here)), DirOf(here), false); \
    SETKOHOD_GIVE_BACK(op->step + 1u);                                        \
  } while (0)
  // At a block's end, all its cells run: it is noted, and the values its cells would
  // have dropped are dropped.
#define SETKOHOD_SETTLE()                                                       \
  do {                                                                          \
    if constexpr (kRecords) host.BlockRan(*block);                              \
    if constexpr (kShows) ++blocksRun;                                          \
    if (deep) [[unlikely]] {                                                    \
      if (static_cast<int32_t>(deepFloor - s.bottom) > 0) s.bottom = deepFloor; \
      deep = false;                                                             \
    }                                                                           \
  } while (0)
  // Before this operation hands the stack over, those its cells so far would have.
#define SETKOHOD_SETTLE_SO_FAR()                                        \
  do {                                                                  \
    if (deep) [[unlikely]] {                                            \
      uint32_t floor = deepFloor - block->growth + op->b;               \
      if (static_cast<int32_t>(floor - s.bottom) > 0) s.bottom = floor; \
    }                                                                   \
  } while (0)
  // "p" of v into cell (x, y) of the grid; on to stored when that threw the blocks away
  // or the host pauses the run there, and the blocks go on after the "p".
#define SETKOHOD_STORE(x_, y_, v_)                                                          \
  do {                                                                                      \
    uint8_t px = (x_), py = (y_), pv = (v_);                                                \
    uint32_t cell = py * kFieldWidth + px;                                                  \
    uint8_t old = field[cell];                                                              \
    field[cell] = pv;                                                                       \
    if constexpr (StoreDeferrer<Host>)                                                      \
      host.StoredCell(cell);                                                                \
    else                                                                                    \
      host.DrawCell(px + 1, py + 1);                                                        \
    bool pauses = false; /* the host stops the run after this "p" */                        \
    if constexpr (StoreStopper<Host>)                                                       \
      pauses = host.CellPut(cell, old, pv);                                                 \
    else if constexpr (CellObserver<Host>)                                                  \
      host.CellPut(cell, old, pv);                                                          \
    bool throws = cache.ThrowsAway(cell, old, pv);                                          \
    if (!throws && !pauses) [[likely]]                                                      \
      break;                                                                                \
    SETKOHOD_CUT(op->step + 1u);          /* before the blocks, and this one's cells, go */ \
    if (pauses) SETKOHOD_SETTLE_SO_FAR(); /* it stops within its block */                   \
    if (throws) cache.Stored(cell, old, pv);                                                \
    SETKOHOD_LEAVE_AFTER();                                                                 \
    goto stored;                                                                            \
  } while (0)
  // "g" of cell (x, y), 0 outside the grid, told to a host that observes cells.
#define SETKOHOD_GET(x_, y_)                             \
  do {                                                   \
    uint8_t gx = (x_), gy = (y_);                        \
    bool inside = gx < kFieldWidth && gy < kFieldHeight; \
    uint32_t cell = gy * kFieldWidth + gx;               \
    uint8_t got = inside ? field[cell] : uint8_t{0};     \
    if constexpr (CellObserver<Host>) {                  \
      if (inside) host.CellGot(cell, got);               \
    }                                                    \
    s.Push(got);                                         \
  } while (0)

  // clang-format off
  // The dispatch, from the list of operations: a label per operation and computed goto,
  // or a plain switch (cmake -DSETKOHOD_DISPATCH=switch).
#if SETKOHOD_DISPATCH_SWITCH
#define SETKOHOD_OP(name) case BlockOpKind::name
#define SETKOHOD_DISPATCH() goto dispatch
#else
#define SETKOHOD_LABEL_OF(name, ...) &&op_##name,
  static const void* const kLabels[] = {SETKOHOD_BLOCK_OPS(SETKOHOD_LABEL_OF)};
#undef SETKOHOD_LABEL_OF
  static_assert(std::size(kLabels) == static_cast<size_t>(BlockOpKind::Count));
  // The table's address in a register of its own, out of the compiler's sight: left to
  // it, a loop that counts its steps works the address out afresh before every jump.
  const void* const* labels = kLabels;
  asm("" : "+r"(labels));
#define SETKOHOD_OP(name) op_##name
#define SETKOHOD_DISPATCH() goto* labels[static_cast<int>(op->kind)]
#endif
#define SETKOHOD_NEXT_OP() \
  do {                     \
    ++op;                  \
    SETKOHOD_DISPATCH();   \
  } while (0)

// On from an end to the block its link names, or else to next_block, linking it when
// the block is there already (one made there may throw the others away).
#define SETKOHOD_FOLLOW(side)                                     \
  do {                                                            \
    if (int32_t to = block->link[side]; to >= 0) [[likely]] {     \
      if constexpr (kCounted) {                                   \
        if (budget == 0) [[unlikely]]                             \
          goto finish;                                            \
      }                                                           \
      block = &cache.blocks[static_cast<size_t>(to)];             \
      goto enter;                                                 \
    }                                                             \
    block->link[side] = cache.table[at];                         \
    goto next_block;                                              \
  } while (0)

next_block:
  if constexpr (kCounted) {
    if (budget == 0) [[unlikely]] goto finish;
  }
  block = &cache.BlockAt(at, field);
enter:
  over = s.top - s.bottom + block->growth > static_cast<uint32_t>(ValueStack::kSlots);
  if (over && !block->whole) [[unlikely]] {
    slowCount = std::max<uint32_t>(block->steps, 1);
    goto slow;
  }
  if constexpr (kCounted) {
    if (budget < block->steps) [[unlikely]] {
      if constexpr (IdleLooker<Host>) {
        if (run.mayLookEarly && host.LookIdle()) {
          run.lookedEarly = true;
          goto finish;
        }
      }
      slowCount = budget;
      goto slow;
    }
    budget -= block->steps;
  }
  if (over) [[unlikely]] {
    // Its cells would drop the deepest values: as many go at its end (blocks.h).
    deepFloor = s.top + block->growth - static_cast<uint32_t>(ValueStack::kSlots);
    deep = true;
  }
  op = &cache.ops[block->first];
  SETKOHOD_DISPATCH();

#if SETKOHOD_DISPATCH_SWITCH
dispatch:
  switch (op->kind) {
#endif
SETKOHOD_OP(Push):
  s.Push(op->a);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Dup):
  s.Dup();
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Swap):
  s.Swap();
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Drop):
  s.Pop();
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Not):
  s.Unary(ops::Not);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Add):
  s.Binary(ops::Add);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Sub):
  s.Binary(ops::Sub);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Mul):
  s.Binary(ops::Mul);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Greater):
  s.Binary(ops::Greater);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Div):
  if (s.t == 0) [[unlikely]]
    goto divided_by_zero;
  s.Binary(ops::Div);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Mod):
  if (s.t == 0) [[unlikely]]
    goto divided_by_zero;
  s.Binary(ops::Mod);
  SETKOHOD_NEXT_OP();
divided_by_zero:  // both values popped, the run ends on the cell
  SETKOHOD_SETTLE_SO_FAR();
  s.Pop();
  s.Pop();
  SETKOHOD_FAIL(RunEnd::DivisionByZero);
  goto finish;
SETKOHOD_OP(AddConst):
  s.Unary([a = op->a](uint8_t w) { return ops::Add(w, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(SubConst):
  s.Unary([a = op->a](uint8_t w) { return ops::Sub(w, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(MulConst):
  s.Unary([a = op->a](uint8_t w) { return ops::Mul(w, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(MulAddConst):
  s.Unary([a = op->a, b = op->b](uint8_t w) { return static_cast<uint8_t>(w * a + b); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(GreaterConst):
  s.Unary([a = op->a](uint8_t w) { return ops::Greater(w, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(DivConst):
  s.Unary([a = op->a](uint8_t w) { return ops::Div(w, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(ModConst):
  s.Unary([a = op->a](uint8_t w) { return ops::Mod(w, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Get): {
  uint8_t y = s.Pop();
  uint8_t x = s.Pop();
  SETKOHOD_GET(x, y);
}
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(GetAt):
  SETKOHOD_GET(op->a, op->b);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Put): {
  uint8_t y = s.Pop();
  uint8_t x = s.Pop();
  uint8_t v = s.Pop();
  if (x < kFieldWidth && y < kFieldHeight) SETKOHOD_STORE(x, y, v);
}
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(PutAt):
  SETKOHOD_STORE(op->a, op->b, s.Pop());
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(PutValueAt):
  SETKOHOD_STORE(op->a, op->b, op->c);
  SETKOHOD_NEXT_OP();
stored:  // after a "p" that left the block
  if constexpr (StoreStopper<Host>) {
    if (host.StorePaused()) goto finish;
  }
  goto next_block;
SETKOHOD_OP(Io):
  if constexpr (kShows) {
    // "&" and "~" are the caller's: the run stops before them.
    if (IsInput(op->a)) [[unlikely]] {
      SETKOHOD_SETTLE_SO_FAR();
      SETKOHOD_CUT(op->step);
      at = op->at;
      SETKOHOD_GIVE_BACK(op->step);
      goto finish;
    }
  }
  // The pointer on its cell, for a host that looks at the machine while it reads or writes.
  SetIpCell(m, CellOf(op->at));
  m.IpDir = DirOf(op->at);
  m.StringMode = false;
  SETKOHOD_SETTLE_SO_FAR();
  // The command to ExecuteCommand, on the stack as it stands.
  s.Into(m.Stack);
  if constexpr (StoreDeferrer<Host>) host.DrawStoredCells();
  {
    StepEnd e;
    if constexpr (kShows) {
      WithoutInput<Host> outputs{host};
      e = ExecuteCommand(m, outputs, op->a);
    } else {
      e = ExecuteCommand(m, host, op->a);
    }
    s = BlockStack(m.Stack);
    if (e != StepEnd::Go) [[unlikely]] {
      SETKOHOD_FAIL(RunEnd::InputEnded);
      goto finish;
    }
  }
  if constexpr (kShows) {
    // A key typed meanwhile is taken before the next step, as the step loop takes it.
    if (host.KeyWaiting()) [[unlikely]] {
      SETKOHOD_CUT(op->step + 1u);
      SETKOHOD_LEAVE_AFTER();
      goto finish;
    }
  }
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Draw):
  if constexpr (kShows) {
    uint32_t cell = CellOf(op->at);
    if constexpr (StoreDeferrer<Host>) host.DrawStoredCells();
    host.DrawCell(static_cast<int>(cell % kFieldWidth + 1), static_cast<int>(cell / kFieldWidth + 1));
    cache.Drew(cell, block->start);
  }
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Changing): {
  uint8_t c = field[CellOf(op->at)];
  if (StringModeOf(op->at)) {
    if (c == '"') goto slow_here;
    s.Push(c);
    SETKOHOD_NEXT_OP();
  }
  // What may stand in a block's place, on the stack in locals; the rest, single steps.
  Command command = CommandOf(c);
  if (IsStackCommand(command)) {
    switch (command) {
      case Command::Dup: s.Dup(); break;
      case Command::Swap: s.Swap(); break;
      case Command::Drop: s.Pop(); break;
      case Command::Not: s.Unary(ops::Not); break;
      default:
        if ((command == Command::Div || command == Command::Mod) && s.t == 0) [[unlikely]]
          goto divided_by_zero;
        s.Binary([command](uint8_t b, uint8_t a) { return Arithmetic(command, b, a); });
        break;
    }
  } else if (command == Command::Digit) {
    s.Push(static_cast<uint8_t>(c - '0'));
  } else if (command == Command::Get) {
    uint8_t y = s.Pop();
    uint8_t x = s.Pop();
    SETKOHOD_GET(x, y);
  } else if (command != Command::Nop) {
    goto slow_here;  // it steers, stores, reads or writes
  }
}
  SETKOHOD_NEXT_OP();
slow_here:  // the rest of the block is left to single steps
  SETKOHOD_CUT(op->step);
  at = op->at;
  slowCount = 1;
  SETKOHOD_GIVE_BACK(op->step);
  goto slow;
SETKOHOD_OP(Stop):
  // Not where the run started: it stops before the block, which has not run.
  if constexpr (kCounted) {
    if (budget + block->steps != steps) {
      SETKOHOD_CUT(0);
      budget += block->steps;
      at = block->start;
      deep = false;
      goto finish;
    }
  }
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Halt):
  SETKOHOD_SETTLE();
  at = op->at;
  end = RunEnd::Halted;
  goto finish;
SETKOHOD_OP(Jump):
  SETKOHOD_SETTLE();
  at = block->next[0];
  SETKOHOD_FOLLOW(0);
SETKOHOD_OP(Branch): {
  int side = s.Pop() ? 0 : 1;
  SETKOHOD_SETTLE();
  at = block->next[side];
  SETKOHOD_FOLLOW(side);
}
SETKOHOD_OP(DupBranch): {
  s.Unary([](uint8_t v) { return v; });
  int side = s.t ? 0 : 1;
  SETKOHOD_SETTLE();
  at = block->next[side];
  SETKOHOD_FOLLOW(side);
}
SETKOHOD_OP(Random):
  SETKOHOD_SETTLE();
  at = block->next[RandomBelow(m, 4)];
  goto next_block;
SETKOHOD_OP(Slow):
  SETKOHOD_SETTLE();
  at = op->at;
  slowCount = 1;
  goto slow;
#if SETKOHOD_DISPATCH_SWITCH
    case BlockOpKind::Count: break;
  }
  __builtin_unreachable();  // every operation ends in a jump
#endif
#undef SETKOHOD_NEXT_OP
#undef SETKOHOD_FOLLOW
#undef SETKOHOD_GET
#undef SETKOHOD_STORE
#undef SETKOHOD_SETTLE_SO_FAR
#undef SETKOHOD_SETTLE
#undef SETKOHOD_LEAVE_AFTER
#undef SETKOHOD_FAIL
#undef SETKOHOD_GIVE_BACK
#undef SETKOHOD_CUT
#undef SETKOHOD_DISPATCH
#undef SETKOHOD_OP

slow: {
  s.Into(m.Stack);
  if constexpr (StoreDeferrer<Host>) host.DrawStoredCells();
  SetIpCell(m, CellOf(at));
  m.IpDir = DirOf(at);
  m.StringMode = StringModeOf(at);
  bool paused = false;  // a stop cell stops it unless the run starts there
  // Through a copy: a budget whose address is taken would be kept in memory throughout.
  uint64_t left = budget;
  end = StepsForBlocks(m, host, run, slowCount, left, kCounted && budget != steps, paused);
  run.singleSteps += budget - left;
  budget = left;
  s = BlockStack(m.Stack);
  at = IpStateOf(IpCell(m), m.IpDir, m.StringMode);
  if (!end && !paused) goto next_block;
}

finish:
  s.Into(m.Stack);
  if constexpr (StoreDeferrer<Host>) host.DrawStoredCells();
  SetIpCell(m, CellOf(at));
  m.IpDir = DirOf(at);
  m.StringMode = StringModeOf(at);
  if constexpr (kCounted) steps = budget;
  run.blocks += blocksRun;
  return end;
}
// clang-format on

}  // namespace setkohod
