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
  [[gnu::always_inline]] uint8_t Top() const { return t; }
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

// The block loop's helpers: small, and always inlined, since a call left in the loop that
// takes the stack, the budget or the block by reference keeps them in memory rather than
// in registers. The slow paths are the loop's own labels, where they can reach its state.
namespace block_loop {

// The run leaves the block after its first n cells: only they are noted, and the block's
// other steps are not taken.
template <bool kCounted, RunHost Host>
[[gnu::always_inline]] inline void Leave(Host& host, const CompiledBlock& block, uint32_t n, uint64_t& budget) {
  if constexpr (BlockRecorder<Host>) host.BlockCut(block, n);
  if constexpr (kCounted) budget += block.steps - n;
}

// At a block's end, all its cells run: it is noted, and the values its cells would have
// dropped are dropped.
template <RunHost Host>
[[gnu::always_inline]] inline void Settle(Host& host, const CompiledBlock& block, BlockStack& s, BlockRun& run,
                                          uint64_t& blocksRun) {
  if constexpr (BlockRecorder<Host>) host.BlockRan(block);
  if constexpr (InteractiveHost<Host>) ++blocksRun;
  if (run.deep) [[unlikely]] {
    if (static_cast<int32_t>(run.deepFloor - s.bottom) > 0) s.bottom = run.deepFloor;
    run.deep = false;
  }
}

// Before operation op hands the stack over, the values its cells so far would have
// dropped are dropped.
[[gnu::always_inline]] inline void SettleSoFar(const CompiledBlock& block, const BlockOp& op, BlockStack& s,
                                               const BlockRun& run) {
  if (run.deep) [[unlikely]] {
    uint32_t floor = run.deepFloor - block.growth + op.b;
    if (static_cast<int32_t>(floor - s.bottom) > 0) s.bottom = floor;
  }
}

// The block that an end leads to by its link to next[side] (at), when the loop has found
// it before and a step is left; else nullptr, for the loop to look up at, and the block
// there is linked when there is one already (one made there may throw the others away).
// Inline in each end, as the loop's other ways on are: one shared way on costs the loop
// a register on some hosts.
template <bool kCounted>
[[gnu::always_inline]] inline const CompiledBlock* Linked(const BlockCache& cache, const CompiledBlock& block, int side,
                                                          IpState at, uint64_t budget) {
  if (int32_t to = block.link[side]; to >= 0) [[likely]]
    return kCounted && budget == 0 ? nullptr : &cache.blocks[static_cast<size_t>(to)];
  block.link[side] = cache.table[at];
  return nullptr;
}

// Where the pointer goes on after operation op's cell.
constexpr IpState After(const BlockOp& op) {
  return IpStateOf(CellAfter(CellOf(op.at), DirOf(op.at)), DirOf(op.at), false);
}

inline void MoveIp(Machine& m, IpState at) {
  SetIpCell(m, CellOf(at));
  m.IpDir = DirOf(at);
  m.StringMode = StringModeOf(at);
}

// A "p" into cell (x, y), inside the grid, from a block: whether the blocks go on.
struct Store {
  uint32_t cell;
  uint8_t old, v;
  bool pauses;  // the host stops the run after this "p"
  bool throws;  // it changed a cell blocks were made from: they are all thrown away
  bool Leaves() const { return pauses || throws; }
};
template <RunHost Host>
[[gnu::always_inline]] inline Store Put(Host& host, const BlockCache& cache, uint8_t* field, uint8_t x, uint8_t y,
                                        uint8_t v) {
  uint32_t cell = y * kFieldWidth + x;
  Store r{cell, field[cell], v, false, false};
  field[cell] = v;
  if constexpr (StoreDeferrer<Host>)
    host.StoredCell(cell);
  else
    host.DrawCell(x + 1, y + 1);
  if constexpr (StoreStopper<Host>)
    r.pauses = host.CellPut(cell, r.old, v);
  else if constexpr (CellObserver<Host>)
    host.CellPut(cell, r.old, v);
  r.throws = cache.ThrowsAway(cell, r.old, v);
  return r;
}

// "g" of cell (x, y): 0 outside the grid, told to a host that observes cells.
template <RunHost Host>
[[gnu::always_inline]] inline uint8_t Get(Host& host, const uint8_t* field, uint8_t x, uint8_t y) {
  bool inside = x < kFieldWidth && y < kFieldHeight;
  uint32_t cell = y * kFieldWidth + x;
  uint8_t got = inside ? field[cell] : uint8_t{0};
  if constexpr (CellObserver<Host>) {
    if (inside) host.CellGot(cell, got);
  }
  return got;
}

// ",", ".", "&" or "~" of operation op by ExecuteCommand, on the machine's stack, the
// pointer on its cell for a host that looks at the machine while it reads or writes.
template <RunHost Host>
StepEnd Io(Machine& m, Host& host, const BlockOp& op) {
  MoveIp(m, op.at);
  if constexpr (StoreDeferrer<Host>) host.DrawStoredCells();
  if constexpr (InteractiveHost<Host>) {
    WithoutInput<Host> outputs{host};
    return ExecuteCommand(m, outputs, op.a);
  } else {
    return ExecuteCommand(m, host, op.a);
  }
}

// The first execution of a cell below 32, drawn; the block is made again without it.
template <InteractiveHost Host>
void Draw(Host& host, BlockCache& cache, const CompiledBlock& block, const BlockOp& op) {
  uint32_t cell = CellOf(op.at);
  if constexpr (StoreDeferrer<Host>) host.DrawStoredCells();
  host.DrawCell(static_cast<int>(cell % kFieldWidth + 1), static_cast<int>(cell / kFieldWidth + 1));
  cache.Drew(cell, block.start);
}

// A changing cell, read when it comes: what may stand in a block's place is done on the
// stack in locals; the rest (it steers, stores, reads or writes) is left to single steps.
enum class Changed : uint8_t { Done, DividedByZero, Slow };
template <RunHost Host>
[[gnu::always_inline]] inline Changed RunChanging(Host& host, const uint8_t* field, BlockStack& s, IpState at) {
  uint8_t c = field[CellOf(at)];
  if (StringModeOf(at)) {
    if (c == '"') return Changed::Slow;
    s.Push(c);
    return Changed::Done;
  }
  Command command = CommandOf(c);
  if (IsStackCommand(command)) return StackCommand(command, s) ? Changed::Done : Changed::DividedByZero;
  if (command == Command::Digit) {
    s.Push(static_cast<uint8_t>(c - '0'));
  } else if (command == Command::Get) {
    uint8_t y = s.Pop();
    uint8_t x = s.Pop();
    s.Push(Get(host, field, x, y));
  } else if (command != Command::Nop) {
    return Changed::Slow;
  }
  return Changed::Done;
}

}  // namespace block_loop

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
//
// The operations' bodies follow the list (block_ops.h) in its order; their slow paths
// are labels after them.
template <RunHost Host, bool kCounted = true>
[[gnu::noinline]] std::optional<RunEnd> RunBlocks(Machine& m, Host& host, BlockRun& run, uint64_t& steps) {
  static_assert(kCounted || !InteractiveHost<Host>, "looks for keys come after counted steps");
  using namespace block_loop;
  constexpr bool kShows = InteractiveHost<Host>;
  BlockCache& cache = *run.cache;
  uint8_t* const field = m.Playfield.data();
  BlockStack s(m.Stack);
  IpState at = IpStateOf(IpCell(m), m.IpDir, m.StringMode);  // where the run goes on
  uint64_t budget = kCounted ? steps : kNoStepLimit;         // steps still allowed
  uint64_t slowCount = 0;
  uint64_t blocksRun = 0;
  std::optional<RunEnd> end;
  const CompiledBlock* block = nullptr;
  const BlockOp* op = nullptr;
  bool over = false;  // the block would pass 3000 values
  Store put{};        // the last "p" that left its block
  // The block runs past 3000 values: at its end the bottom is deepFloor, where its cells
  // one by one would leave it.
  bool& deep = run.deep;
  uint32_t& deepFloor = run.deepFloor;
  deep = false;

  // clang-format off
  // The dispatch, from the list of operations: a label per operation and computed goto,
  // or a plain switch (cmake -DSETKOHOD_DISPATCH=switch). The only macros of the loop.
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
    if (budget < block->steps) [[unlikely]] goto short_of_steps;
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
  ops::Dup(s);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Swap):
  ops::Swap(s);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Drop):
  ops::Drop(s);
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
  if (s.Top() == 0) [[unlikely]] goto divided_by_zero;
  s.Binary(ops::Div);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Mod):
  if (s.Top() == 0) [[unlikely]] goto divided_by_zero;
  s.Binary(ops::Mod);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(AddConst):
  s.Unary([a = op->a](uint8_t v) { return ops::Add(v, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(SubConst):
  s.Unary([a = op->a](uint8_t v) { return ops::Sub(v, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(MulConst):
  s.Unary([a = op->a](uint8_t v) { return ops::Mul(v, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(GreaterConst):
  s.Unary([a = op->a](uint8_t v) { return ops::Greater(v, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(DivConst):
  s.Unary([a = op->a](uint8_t v) { return ops::Div(v, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(ModConst):
  s.Unary([a = op->a](uint8_t v) { return ops::Mod(v, a); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(MulAddConst):
  s.Unary([a = op->a, b = op->b](uint8_t v) { return static_cast<uint8_t>(v * a + b); });
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Get): {
  uint8_t y = s.Pop();
  uint8_t x = s.Pop();
  s.Push(Get(host, field, x, y));
}
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(GetAt):
  s.Push(Get(host, field, op->a, op->b));
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Put): {
  uint8_t y = s.Pop();
  uint8_t x = s.Pop();
  uint8_t v = s.Pop();
  if (x < kFieldWidth && y < kFieldHeight) {  // outside the grid: the pops alone
    put = Put(host, cache, field, x, y, v);
    if (put.Leaves()) [[unlikely]] goto left_by_store;
  }
}
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(PutAt):
  put = Put(host, cache, field, op->a, op->b, s.Pop());
  if (put.Leaves()) [[unlikely]] goto left_by_store;
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(PutValueAt):
  put = Put(host, cache, field, op->a, op->b, op->c);
  if (put.Leaves()) [[unlikely]] goto left_by_store;
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Io): {
  if constexpr (kShows) {
    if (IsInput(op->a)) [[unlikely]] goto before_input;
  }
  SettleSoFar(*block, *op, s, run);
  s.Into(m.Stack);
  StepEnd e = Io(m, host, *op);
  s = BlockStack(m.Stack);
  if (e != StepEnd::Go) [[unlikely]] goto input_ended;
  if constexpr (kShows) {
    if (host.KeyWaiting()) [[unlikely]] goto key_waits;
  }
}
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Draw):
  if constexpr (kShows) Draw(host, cache, *block, *op);
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Changing):
  switch (RunChanging(host, field, s, op->at)) {
    case Changed::Done: SETKOHOD_NEXT_OP();
    case Changed::DividedByZero: goto divided_by_zero_popped;
    case Changed::Slow: goto slow_here;
  }
  __builtin_unreachable();
SETKOHOD_OP(Stop):
  // Not where the run started: it stops before the block, which has not run.
  if (kCounted && budget + block->steps != steps) goto before_stop;
  SETKOHOD_NEXT_OP();
SETKOHOD_OP(Halt):
  Settle(host, *block, s, run, blocksRun);
  at = op->at;
  end = RunEnd::Halted;
  goto finish;
SETKOHOD_OP(Jump):
  Settle(host, *block, s, run, blocksRun);
  at = block->next[0];
  block = Linked<kCounted>(cache, *block, 0, at, budget);
  if (block) [[likely]] goto enter;
  goto next_block;
SETKOHOD_OP(Branch): {
  int side = s.Pop() ? 0 : 1;  // next[0] if the value is not 0
  Settle(host, *block, s, run, blocksRun);
  at = block->next[side];
  block = Linked<kCounted>(cache, *block, side, at, budget);
  if (block) [[likely]] goto enter;
  goto next_block;
}
SETKOHOD_OP(DupBranch): {
  s.Unary([](uint8_t v) { return v; });  // the value stays: an empty stack gets its 0
  int side = s.Top() ? 0 : 1;
  Settle(host, *block, s, run, blocksRun);
  at = block->next[side];
  block = Linked<kCounted>(cache, *block, side, at, budget);
  if (block) [[likely]] goto enter;
  goto next_block;
}
SETKOHOD_OP(Random):
  Settle(host, *block, s, run, blocksRun);
  at = block->next[RandomBelow(m, 4)];
  goto next_block;
SETKOHOD_OP(Slow):
  Settle(host, *block, s, run, blocksRun);
  at = op->at;
  slowCount = 1;
  goto slow;
#if SETKOHOD_DISPATCH_SWITCH
    case BlockOpKind::Count: break;
  }
  __builtin_unreachable();  // every operation ends in a jump
#endif
#undef SETKOHOD_NEXT_OP
#undef SETKOHOD_DISPATCH
#undef SETKOHOD_OP

// The slow paths of the operations.
divided_by_zero:  // both values popped, the run ends on the cell
  SettleSoFar(*block, *op, s, run);
  s.Pop();
  s.Pop();
divided_by_zero_popped:
  end = RunEnd::DivisionByZero;
  goto fail;
input_ended:
  end = RunEnd::InputEnded;
fail:  // the run ends on this operation's cell, which counts as executed
  Leave<kCounted>(host, *block, op->step + 1u, budget);
  at = op->at;
  goto finish;
left_by_store:  // after a "p" that threw the blocks away or that the host pauses on
  Leave<kCounted>(host, *block, op->step + 1u, budget);  // before the blocks, and this one's cells, go
  if (put.pauses) SettleSoFar(*block, *op, s, run);    // it stops within its block
  at = After(*op);
  if (put.throws) cache.Stored(put.cell, put.old, put.v);
  if constexpr (StoreStopper<Host>) {
    if (host.StorePaused()) goto finish;
  }
  goto next_block;
[[maybe_unused]] before_input:  // "&" and "~" are the caller's: the run stops before them
  SettleSoFar(*block, *op, s, run);
  Leave<kCounted>(host, *block, op->step, budget);
  at = op->at;
  goto finish;
[[maybe_unused]] key_waits:  // a key typed meanwhile is taken before the next step, as the step loop takes it
  Leave<kCounted>(host, *block, op->step + 1u, budget);
  at = After(*op);
  goto finish;
slow_here:  // the rest of the block is left to single steps
  Leave<kCounted>(host, *block, op->step, budget);
  at = op->at;
  slowCount = 1;
  goto slow;
before_stop:
  Leave<kCounted>(host, *block, 0, budget);
  at = block->start;
  deep = false;
  goto finish;
[[maybe_unused]] short_of_steps:  // the block has more steps than the budget allows
  if constexpr (IdleLooker<Host>) {
    if (run.mayLookEarly && host.LookIdle()) {
      run.lookedEarly = true;
      goto finish;
    }
  }
  slowCount = budget;
  goto slow;

slow: {
  s.Into(m.Stack);
  if constexpr (StoreDeferrer<Host>) host.DrawStoredCells();
  MoveIp(m, at);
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
  MoveIp(m, at);
  if constexpr (kCounted) steps = budget;
  run.blocks += blocksRun;
  return end;
}
// clang-format on

}  // namespace setkohod
