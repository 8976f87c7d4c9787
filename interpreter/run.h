#pragma once
// The commands and the run loop. They draw, wait and read input only through a host:
//
//   bool KeyWaiting();                       a key code waits (asked after other calls)
//   bool PollKeys();                         looks for new keys; true if one waits
//   int PollEvery();                         steps to the next look for new keys
//   uint8_t ReadKey();                       the next key code
//   void Delay(uint16_t ms);
//   void DrawField();                        the whole grid, highlight at (IpX, IpY)
//   void DrawCell(int x, int y);             one cell without highlight ("p")
//   Painter();                               a small value for the drawing of every
//                                            step: Cell(i, b) draws grid cell i (0-1999),
//                                            which holds b, without highlight; Cursor(i, b)
//                                            as the pointer's cell (IpX and IpY are brought
//                                            up to date only when a run ends); Uncursor(i)
//                                            as Cell, right after a Cursor of i. They leave
//                                            the rest of the screen (attribute, cursor) as
//                                            it was, for Settle() to make it what a Cursor
//                                            leaves, or SettlePlain() what a Cell leaves,
//                                            before the host looks at it. Asked for again
//                                            after the host has drawn.
//   void ShowOutput();                       OutputLine, trimmed and shown
//   void Printed(std::string_view bytes);    what "," and "." just appended
//   std::optional<uint8_t> ReadNumber();     the answer to "&"; none when input has ended
//   std::optional<uint8_t> ReadChar();       the key for "~"; none when input has ended
//
//   static constexpr bool kInteractive;      false: no keys, delays or drawing at all,
//                                            and the run goes by compiled blocks
//                                            (trace.h) rather than step by step
//
// The host is a template parameter, so a step costs no virtual call; the machine's
// pointer, direction and stack live in locals while a run goes on.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "interpreter/machine.h"

namespace setkohod {

enum class RunEnd : uint8_t {
  Halted,          // "@"
  Stopped,         // Esc
  DivisionByZero,  // "/" or "%" found a divisor of 0; the pointer is on that cell
  InputEnded,      // "&" or "~" found no more input; the pointer is on that cell
  StepLimit,       // the run was given a number of steps and used them up
};

struct RunOutcome {
  RunEnd end;
  uint64_t steps;  // cells executed, when the run was given a limit
};

inline constexpr uint64_t kNoStepLimit = std::numeric_limits<uint64_t>::max();

namespace detail {

inline constexpr uint32_t kLastRow = (kFieldHeight - 1) * kFieldWidth;

// The machine's hot state, copied into locals for a run.
struct Regs {
  uint8_t* field;
  uint8_t* stack;
  uint32_t top, bottom;
  uint32_t x;    // 0-based column
  uint32_t row;  // 0-based row times 80 (unsigned: an index needs no widening)
  uint8_t dir;

  static Regs Of(Machine& m) {
    return {m.Playfield.data(),
            m.Stack.buf,
            m.Stack.top,
            m.Stack.bottom,
            static_cast<uint32_t>(m.IpX - 1),
            static_cast<uint32_t>((m.IpY - 1) * kFieldWidth),
            m.IpDir};
  }

  void Store(Machine& m) const {
    m.Stack.top = top;
    m.Stack.bottom = bottom;
    m.IpX = static_cast<uint8_t>(x + 1);
    m.IpY = static_cast<uint8_t>(row / kFieldWidth + 1);
    m.IpDir = dir;
  }

  void SetDir(uint8_t d) { dir = d; }
  // One cell on in direction dir, the grid a torus; other codes do not move.
  void Step() {
    switch (dir) {
      case DirUp: row = row == 0 ? kLastRow : row - kFieldWidth; break;
      case DirRight: x = x == kFieldWidth - 1 ? 0 : x + 1; break;
      case DirDown: row = row == kLastRow ? 0 : row + kFieldWidth; break;
      case DirLeft: x = x == 0 ? kFieldWidth - 1 : x - 1; break;
      default: break;
    }
  }

  [[gnu::always_inline]] void Push(Machine&, uint8_t v) { ValueStack::Push(stack, top, bottom, v); }
  [[gnu::always_inline]] uint8_t Pop() { return ValueStack::Pop(stack, top, bottom); }
};

enum class Exec : uint8_t { Go, DivisionByZero, InputEnded };

// The painter of hosts that draw nothing.
struct NoPainter {
  void Cell(uint32_t, uint8_t) const {}
  void Uncursor(uint32_t) const {}
  void Cursor(uint32_t, uint8_t) const {}
  void Settle() const {}
  void SettlePlain() const {}
};

// b / a for bytes by one multiplication: with r = ceil(65536 / a), (b * r) >> 16 is b / a
// for every byte b (the error stays below 1/a), and it is much quicker than a division.
struct Reciprocals {
  uint32_t r[256];
};
constexpr Reciprocals MakeReciprocals() {
  Reciprocals t{};
  for (uint32_t a = 1; a < 256; ++a) t.r[a] = (65536 + a - 1) / a;
  return t;
}
inline constexpr Reciprocals kReciprocals = MakeReciprocals();
[[gnu::always_inline]] constexpr uint8_t Quotient(uint8_t b, uint8_t a) {
  return static_cast<uint8_t>((b * kReciprocals.r[a]) >> 16);
}
constexpr bool QuotientsExact() {
  for (int a = 1; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      if (Quotient(static_cast<uint8_t>(b), static_cast<uint8_t>(a)) != b / a) return false;
  return true;
}
static_assert(QuotientsExact());

[[gnu::always_inline]] inline void PrintNumber(Machine& m, uint8_t a, char* digits, int& n) {
  n = 0;
  digits[n++] = ' ';
  if (a >= 100) digits[n++] = static_cast<char>('0' + a / 100);
  if (a >= 10) digits[n++] = static_cast<char>('0' + a / 10 % 10);
  digits[n++] = static_cast<char>('0' + a % 10);
  m.OutputLine.Append(std::string_view(digits, static_cast<size_t>(n)));
}

// One command outside string mode. Digits, the quote and "@" are the run loop's.
template <class Host>
[[gnu::always_inline]] inline Exec Execute(Machine& m, Host& host, Regs& r, uint8_t c) {
  switch (c) {
    case '<': r.SetDir(DirLeft); break;                       // go left
    case '>': r.SetDir(DirRight); break;                      // go right
    case 'v': case 'V': r.SetDir(DirDown); break;             // go down
    case '^': r.SetDir(DirUp); break;                         // go up
    case '_': r.SetDir(r.Pop() ? DirLeft : DirRight); break;  // pop a: left if a, else right
    case '|': r.SetDir(r.Pop() ? DirUp : DirDown); break;     // pop a: up if a, else down
    case '?':                                                // random direction
      r.SetDir(static_cast<uint8_t>(RandomBelow(m, 4) + 1));
      break;
    case '#': r.Step(); break;                               // skip the next cell
    case ':': {                                              // pop a; push a, a
      uint8_t a = r.Pop();
      r.Push(m, a);
      r.Push(m, a);
      break;
    }
    case '\\': {                                             // pop a, b; push a, b
      uint8_t a = r.Pop(), b = r.Pop();
      r.Push(m, a);
      r.Push(m, b);
      break;
    }
    case '$': r.Pop(); break;                                // pop and drop
    case 'p': case 'P': {                                    // pop y, x, v; cell (x, y) := v
      uint8_t y = r.Pop(), x = r.Pop(), v = r.Pop();
      if (x < kFieldWidth && y < kFieldHeight) {             // outside the grid: nothing
        r.field[y * kFieldWidth + x] = v;
        host.DrawCell(x + 1, y + 1);
      }
      break;
    }
    case 'g': case 'G': {                                    // pop y, x; push cell (x, y)
      uint8_t y = r.Pop(), x = r.Pop();
      r.Push(m, x < kFieldWidth && y < kFieldHeight ? r.field[y * kFieldWidth + x] : 0);
      break;
    }
    case '+': { uint8_t a = r.Pop(), b = r.Pop(); r.Push(m, static_cast<uint8_t>(b + a)); break; }
    case '-': { uint8_t a = r.Pop(), b = r.Pop(); r.Push(m, static_cast<uint8_t>(b - a)); break; }
    case '*': { uint8_t a = r.Pop(), b = r.Pop(); r.Push(m, static_cast<uint8_t>(b * a)); break; }
    case '/': {                                              // pop a, b; push b / a
      uint8_t a = r.Pop(), b = r.Pop();
      if (a == 0) return Exec::DivisionByZero;
      r.Push(m, Quotient(b, a));
      break;
    }
    case '%': {                                              // pop a, b; push b mod a
      uint8_t a = r.Pop(), b = r.Pop();
      if (a == 0) return Exec::DivisionByZero;
      r.Push(m, static_cast<uint8_t>(b - Quotient(b, a) * a));
      break;
    }
    case '!': r.Push(m, r.Pop() == 0); break;                // pop a; push a == 0
    case '`': case '\'': {                                   // pop a, b; push b > a
      uint8_t a = r.Pop(), b = r.Pop();
      r.Push(m, b > a);
      break;
    }
    case ',': {                                              // pop a; print the byte a
      uint8_t a = r.Pop();
      if (a >= 32) {
        char ch = static_cast<char>(a);
        m.OutputLine.Append(ch);
        host.Printed(std::string_view(&ch, 1));
      }
      host.ShowOutput();
      break;
    }
    case '.': {                                              // pop a; print " " and a
      char digits[4];
      int n;
      PrintNumber(m, r.Pop(), digits, n);
      host.Printed(std::string_view(digits, static_cast<size_t>(n)));
      host.ShowOutput();
      break;
    }
    case '&': {                                              // push a number typed
      m.OutputLine.Append("    ");
      host.ShowOutput();
      std::optional<uint8_t> v = host.ReadNumber();
      if (!v) return Exec::InputEnded;
      r.Push(m, *v);
      break;
    }
    case '~': {                                              // push a key's code
      std::optional<uint8_t> v = host.ReadChar();
      if (!v) return Exec::InputEnded;
      r.Push(m, *v);
      break;
    }
    default: break;                                          // every other byte: nothing
  }
  return Exec::Go;
}

}  // namespace detail

using CommandResult = detail::Exec;

// Carries out the command in one cell (never "@"): digits and the quote do nothing.
// Returns whether the command failed.
template <class Host>
CommandResult ExecuteCommand(Machine& m, Host& host, uint8_t c) {
  detail::Regs r = detail::Regs::Of(m);
  detail::Exec e = detail::Execute(m, host, r, c);
  r.Store(m);
  return e;
}

namespace detail {
// The threaded loop, a step at a time: hosts that draw see every step.
template <class Host, bool kCounted>
RunOutcome Run(Machine& m, Host& host, uint64_t maxSteps);
// Compiled blocks of steps, for hosts that draw nothing (trace_run.h).
template <class Host, bool kCounted>
RunOutcome TraceRun(Machine& m, Host& host, uint64_t maxSteps);

// What every run does first and last.
template <class Host>
void BeginRun(Machine& m, Host& host) {
  m.IpX = 1;
  m.IpY = 1;
  m.IpDir = DirRight;
  m.StringMode = false;
  host.DrawField();
  SaveBackup(m);
  m.OutputLine.Clear();
  host.ShowOutput();
  for (int i = 0; i < 100; ++i) PushValue(m, 0);
}
template <class Host>
void EndRun(Machine& m, Host& host) {
  RestoreBackup(m);
  host.DrawField();
}
}  // namespace detail

// Runs the program in the grid from the top left, heading right, until "@", Esc or a
// failing command. The grid is put back afterwards. Steps are not counted: the
// fastest run, for the full-screen program and the plain headless runner.
template <class Host>
RunOutcome RunProgram(Machine& m, Host& host) {
  if constexpr (Host::kInteractive)
    return detail::Run<Host, false>(m, host, 0);
  else
    return detail::TraceRun<Host, false>(m, host, 0);
}
// The same, ending after maxSteps executed cells at the latest, and counting them.
template <class Host>
RunOutcome RunProgram(Machine& m, Host& host, uint64_t maxSteps) {
  if constexpr (Host::kInteractive)
    return detail::Run<Host, true>(m, host, maxSteps);
  else
    return detail::TraceRun<Host, true>(m, host, maxSteps);
}

// Never inlined: the loop's registers are its own, not shared with a caller's code.
template <class Host, bool kCounted>
[[gnu::noinline]] RunOutcome detail::Run(Machine& m, Host& host, uint64_t maxSteps) {
  BeginRun(m, host);

  // The hot state in scalar locals: across the computed jumps below the compiler keeps
  // scalars in registers, where a struct would stay in memory. Commands get it as a
  // short-lived Regs that folds away.
  detail::Regs start = detail::Regs::Of(m);
  uint8_t* const field = start.field;
  uint8_t* const stack = start.stack;
  uint32_t top = start.top, bottom = start.bottom;
  uint32_t x = start.x, row = start.row;
  // Kept in locals: stores into the screen could otherwise change what a host's
  // fields hold, as far as the compiler knows, and each step would load them again.
  auto paint = [&] {
    if constexpr (Host::kInteractive)
      return host.Painter();
    else
      return NoPainter{};
  }();
  uint8_t dir = DirRight;
  bool stringMode = false;
  uint16_t delay = m.StepDelay;
  uint64_t budget = maxSteps;  // steps still allowed
  // The host's keys are looked for every PollEvery() steps. Keys come in only during
  // calls to the host, so whether one waits is asked after each of those, not on every
  // step. A step looks at one countdown, poll: the host's own while no key waits and
  // steps are not delayed; otherwise 1, every step takes the slow check, and the host's
  // countdown goes on in refPoll.
  int poll = 1, refPoll = 1;
  bool waiting = false, slow = false;
#define SETKOHOD_SET_MODE()                                                                        \
  do {                                                                                             \
    bool nowSlow = waiting || delay != 0;                                                          \
    if (nowSlow && !slow) {                                                                        \
      refPoll = poll;                                                                              \
      poll = 1;                                                                                    \
    } else if (!nowSlow && slow) {                                                                 \
      poll = refPoll;                                                                              \
    }                                                                                              \
    slow = nowSlow;                                                                                \
  } while (0)
  if constexpr (Host::kInteractive) {
    poll = host.PollEvery();
    waiting = host.KeyWaiting();
    SETKOHOD_SET_MODE();
  }
#define SETKOHOD_AFTER_HOST()                                                                      \
  do {                                                                                             \
    if constexpr (kInteractive) {                                                                  \
      waiting = host.KeyWaiting();                                                                 \
      SETKOHOD_SET_MODE();                                                                         \
      paint = host.Painter();                                                                      \
    }                                                                                              \
  } while (0)
  detail::Exec failure = detail::Exec::Go;
  RunEnd end = RunEnd::Halted;
  // The run ends at "done"; nothing here takes the address of a local, so the hot
  // state can stay in registers.
#define SETKOHOD_FINISH(how)                                                                       \
  do {                                                                                             \
    end = how;                                                                                     \
    goto done;                                                                                     \
  } while (0)

  // Threaded dispatch, specialised by direction: every command of every direction has
  // a label of its own and ends in a jump of its own, so a step moves the pointer with
  // one compare and the processor predicts each jump from its own history.
  // Headless hosts have no keys and no delays, and skip their checks altogether.
  constexpr bool kInteractive = Host::kInteractive;

// Commands that Execute carries out, with the names of their labels.
#define SETKOHOD_COMMANDS(X)                                                                       \
  X(dup, ':') X(swap, '\\') X(drop, '$') X(put, 'p') X(put2, 'P') X(get, 'g') X(get2, 'G')         \
  X(add, '+') X(sub, '-') X(mul, '*') X(div, '/') X(mod, '%') X(lnot, '!') X(gt, '`')              \
  X(gt2, '\'') X(outc, ',') X(outn, '.') X(inn, '&') X(inc, '~')
#define SETKOHOD_DIRECTIONS(X) X(Up) X(Right) X(Down) X(Left)

  // One block of tables for each mode; within it one table for each direction.
  const void* normal[4][256];
  const void* string[4][256];
#define SETKOHOD_TABLES(D)                                                                         \
  for (int i = 0; i < 256; ++i) {                                                                  \
    normal[Dir##D - 1][i] = &&op_nop_##D;                                                          \
    string[Dir##D - 1][i] = &&op_push_byte_##D;                                                    \
  }                                                                                                \
  for (int i = '0'; i <= '9'; ++i) normal[Dir##D - 1][i] = &&op_digit_##D;                         \
  normal[Dir##D - 1][uint8_t{'"'}] = &&op_quote_##D;                                               \
  string[Dir##D - 1][uint8_t{'"'}] = &&op_unquote_##D;                                             \
  normal[Dir##D - 1][uint8_t{'@'}] = &&op_halt_##D;                                                \
  normal[Dir##D - 1][uint8_t{'<'}] = &&op_left_##D;                                                \
  normal[Dir##D - 1][uint8_t{'>'}] = &&op_right_##D;                                               \
  normal[Dir##D - 1][uint8_t{'v'}] = normal[Dir##D - 1][uint8_t{'V'}] = &&op_down_##D;             \
  normal[Dir##D - 1][uint8_t{'^'}] = &&op_up_##D;                                                  \
  normal[Dir##D - 1][uint8_t{'_'}] = &&op_hif_##D;                                                 \
  normal[Dir##D - 1][uint8_t{'|'}] = &&op_vif_##D;                                                 \
  normal[Dir##D - 1][uint8_t{'?'}] = &&op_random_##D;                                              \
  normal[Dir##D - 1][uint8_t{'#'}] = &&op_bridge_##D;                                              \
  SETKOHOD_COMMANDS(SETKOHOD_FILL_##D)
#define SETKOHOD_FILL(D, name, ch) normal[Dir##D - 1][static_cast<uint8_t>(ch)] = &&op_##name##_##D;
#define SETKOHOD_FILL_Up(name, ch) SETKOHOD_FILL(Up, name, ch)
#define SETKOHOD_FILL_Right(name, ch) SETKOHOD_FILL(Right, name, ch)
#define SETKOHOD_FILL_Down(name, ch) SETKOHOD_FILL(Down, name, ch)
#define SETKOHOD_FILL_Left(name, ch) SETKOHOD_FILL(Left, name, ch)
  SETKOHOD_DIRECTIONS(SETKOHOD_TABLES)
  // The mode is where the code is, not a variable: string mode has labels of its own.
  constexpr bool kStringMode_normal = false, kStringMode_string = true;
  uint8_t c;

// A key pass when a key waits, else a step pass up to the jump to the command of the
// cell, c, through the table of mode M (normal or string) for direction D. The slow
// check does what a step pass does first: look for keys now and then, and wait.
#define SETKOHOD_DISPATCH_IN(M, D) SETKOHOD_DISPATCH_AFTER(M, D, true)
// After the cursor's cell was drawn (settled true), or where a run starts or goes on
// after a key pass, which draw nothing.
#define SETKOHOD_DISPATCH_AFTER(M, D, settled)                                                     \
  do {                                                                                             \
    if constexpr (kInteractive) {                                                                  \
      if (--poll == 0) [[unlikely]] {                                                              \
        if constexpr (settled) paint.Settle();                                                     \
        if (slow) {                                                                                \
          poll = 1;                                                                                \
          if (waiting) goto key_pass_##M##_##D;                                                    \
          if (--refPoll == 0) {                                                                    \
            refPoll = host.PollEvery();                                                            \
            if (host.PollKeys()) {                                                                 \
              waiting = true;                                                                      \
              goto key_pass_##M##_##D;                                                             \
            }                                                                                      \
          }                                                                                        \
        } else {                                                                                   \
          poll = host.PollEvery();                                                                 \
          if (host.PollKeys()) {                                                                   \
            waiting = true;                                                                        \
            SETKOHOD_SET_MODE();                                                                   \
            goto key_pass_##M##_##D;                                                               \
          }                                                                                        \
        }                                                                                          \
        if (delay != 0) {                                                                          \
          if constexpr (kCounted) {                                                                \
            if (budget == 0) goto limit_##M##_##D;                                                 \
          }                                                                                        \
          host.Delay(delay);                                                                       \
          SETKOHOD_AFTER_HOST();                                                                   \
        }                                                                                          \
      }                                                                                            \
    }                                                                                              \
    if constexpr (kCounted) {                                                                      \
      if (budget == 0) [[unlikely]] goto limit_##M##_##D;                                          \
      --budget;                                                                                    \
    }                                                                                              \
    if constexpr (kInteractive) {                                                                  \
      if constexpr (settled) {                                                                     \
        paint.Uncursor(row + x);                                                                   \
      } else {                                                                                     \
        paint.Cell(row + x, c);                                                                    \
        paint.SettlePlain();                                                                       \
      }                                                                                            \
    }                                                                                              \
    goto* M[Dir##D - 1][c];                                                                        \
  } while (0)
#define SETKOHOD_DISPATCH(D) SETKOHOD_DISPATCH_IN(normal, D)
#define SETKOHOD_STEP_Up() row = row == 0 ? detail::kLastRow : row - kFieldWidth
#define SETKOHOD_STEP_Right() x = x == kFieldWidth - 1 ? 0 : x + 1
#define SETKOHOD_STEP_Down() row = row == detail::kLastRow ? 0 : row + kFieldWidth
#define SETKOHOD_STEP_Left() x = x == 0 ? kFieldWidth - 1 : x - 1
#define SETKOHOD_NEXT_IN(M, D)                                                                     \
  do {                                                                                             \
    SETKOHOD_STEP_##D();                                                                           \
    c = field[row + x];                                                                            \
    if constexpr (kInteractive) paint.Cursor(row + x, c);                                          \
    SETKOHOD_DISPATCH_IN(M, D);                                                                    \
  } while (0)
#define SETKOHOD_NEXT(D) SETKOHOD_NEXT_IN(normal, D)
// A command on a Regs made from the locals, which are then taken back.
#define SETKOHOD_WITH_REGS(D, ...)                                                                 \
  do {                                                                                             \
    detail::Regs r{field, stack, top, bottom, x, row, Dir##D};                                     \
    __VA_ARGS__;                                                                                   \
    top = r.top;                                                                                   \
    bottom = r.bottom;                                                                             \
    x = r.x;                                                                                       \
    row = r.row;                                                                                   \
  } while (0)
#define SETKOHOD_RESUME_IN(M)                                                                      \
  c = field[row + x];                                                                              \
  switch (dir) {                                                                                   \
    case DirUp: SETKOHOD_DISPATCH_AFTER(M, Up, false);                                             \
    case DirDown: SETKOHOD_DISPATCH_AFTER(M, Down, false);                                         \
    case DirLeft: SETKOHOD_DISPATCH_AFTER(M, Left, false);                                         \
    default: SETKOHOD_DISPATCH_AFTER(M, Right, false);                                             \
  }
#define SETKOHOD_RESUME()                                                                          \
  if (stringMode) {                                                                                \
    SETKOHOD_RESUME_IN(string);                                                                    \
  } else {                                                                                         \
    SETKOHOD_RESUME_IN(normal);                                                                    \
  }

  SETKOHOD_RESUME();

key_pass:
  __attribute__((unused));  // headless hosts never come here
  switch (host.ReadKey()) {  // a key pass executes no cell
    case 27: SETKOHOD_FINISH(RunEnd::Stopped);
    case 'q': delay = 0; break;
    case 'w': delay = 10; break;
    case 'e': delay = 300; break;
    case 'r': delay = 1000; break;
    case 't': delay = 30000; break;
    default: break;
  }
  m.StepDelay = delay;
  SETKOHOD_AFTER_HOST();
  SETKOHOD_RESUME();

  // Where a step pass turns into a key pass or ends at the step limit, the direction
  // and mode are written down; the hot path writes neither.
#define SETKOHOD_EXIT_LABELS(M, D)                                                                 \
  key_pass_##M##_##D : __attribute__((unused));                                                    \
  dir = Dir##D;                                                                                    \
  stringMode = kStringMode_##M;                                                                    \
  goto key_pass;                                                                                   \
  limit_##M##_##D : __attribute__((unused));                                                       \
  dir = Dir##D;                                                                                    \
  stringMode = kStringMode_##M;                                                                    \
  SETKOHOD_FINISH(RunEnd::StepLimit);
#define SETKOHOD_EXIT_LABELS_normal(D) SETKOHOD_EXIT_LABELS(normal, D)
#define SETKOHOD_EXIT_LABELS_string(D) SETKOHOD_EXIT_LABELS(string, D)
  SETKOHOD_DIRECTIONS(SETKOHOD_EXIT_LABELS_normal)
  SETKOHOD_DIRECTIONS(SETKOHOD_EXIT_LABELS_string)
#undef SETKOHOD_EXIT_LABELS_normal
#undef SETKOHOD_EXIT_LABELS_string
#undef SETKOHOD_EXIT_LABELS

failed:  // the pointer stays on the failing cell
  stringMode = false;
  SETKOHOD_FINISH(failure == detail::Exec::DivisionByZero ? RunEnd::DivisionByZero : RunEnd::InputEnded);

done:
  detail::Regs{field, stack, top, bottom, x, row, dir}.Store(m);
  m.StringMode = stringMode;
  EndRun(m, host);
  return RunOutcome{end, kCounted ? maxSteps - budget : 0};

// Commands that show output or read input find the screen as the cell's drawing left
// it, and leave the cursor parked as the next drawing would.
#define SETKOHOD_HANDLER(D, name, ch)                                                              \
  op_##name##_##D:                                                                                 \
  if constexpr (ch == ',' || ch == '.' || ch == '&' || ch == '~') paint.SettlePlain();            \
  SETKOHOD_WITH_REGS(D, failure = detail::Execute(m, host, r, static_cast<uint8_t>(ch)));          \
  if constexpr (ch == ',' || ch == '.' || ch == '&' || ch == '~') {                               \
    SETKOHOD_AFTER_HOST();                                                                         \
    paint.SettlePlain();                                                                           \
  }                                                                                                \
  if (failure != detail::Exec::Go) [[unlikely]] {                                                  \
    dir = Dir##D;                                                                                  \
    goto failed;                                                                                   \
  }                                                                                                \
  SETKOHOD_NEXT(D);
#define SETKOHOD_HANDLER_Up(name, ch) SETKOHOD_HANDLER(Up, name, ch)
#define SETKOHOD_HANDLER_Right(name, ch) SETKOHOD_HANDLER(Right, name, ch)
#define SETKOHOD_HANDLER_Down(name, ch) SETKOHOD_HANDLER(Down, name, ch)
#define SETKOHOD_HANDLER_Left(name, ch) SETKOHOD_HANDLER(Left, name, ch)

#define SETKOHOD_HANDLERS(D)                                                                       \
  op_nop_##D:                                                                                      \
  SETKOHOD_NEXT(D);                                                                                \
  op_push_byte_##D: /* inside a string every byte is pushed */                                     \
  SETKOHOD_WITH_REGS(D, r.Push(m, c));                                                             \
  SETKOHOD_NEXT_IN(string, D);                                                                     \
  op_quote_##D: /* into string mode */                                                             \
  SETKOHOD_NEXT_IN(string, D);                                                                     \
  op_unquote_##D: /* out of it */                                                                  \
  SETKOHOD_NEXT(D);                                                                                \
  op_digit_##D:                                                                                    \
  SETKOHOD_WITH_REGS(D, r.Push(m, static_cast<uint8_t>(c - '0')));                                 \
  SETKOHOD_NEXT(D);                                                                                \
  op_halt_##D: /* the pointer stays on the "@" */                                                  \
  dir = Dir##D;                                                                                    \
  stringMode = false;                                                                              \
  SETKOHOD_FINISH(RunEnd::Halted);                                                                 \
  op_left_##D:                                                                                     \
  SETKOHOD_NEXT(Left);                                                                             \
  op_right_##D:                                                                                    \
  SETKOHOD_NEXT(Right);                                                                            \
  op_down_##D:                                                                                     \
  SETKOHOD_NEXT(Down);                                                                             \
  op_up_##D:                                                                                       \
  SETKOHOD_NEXT(Up);                                                                               \
  op_hif_##D: /* pop a: left if a, else right */                                                   \
  if (ValueStack::Pop(stack, top, bottom)) SETKOHOD_NEXT(Left);                                    \
  SETKOHOD_NEXT(Right);                                                                            \
  op_vif_##D: /* pop a: up if a, else down */                                                      \
  if (ValueStack::Pop(stack, top, bottom)) SETKOHOD_NEXT(Up);                                      \
  SETKOHOD_NEXT(Down);                                                                             \
  op_random_##D: /* 0 up, 1 right, 2 down, 3 left */                                               \
  switch (RandomBelow(m, 4)) {                                                                     \
    case 0: SETKOHOD_NEXT(Up);                                                                     \
    case 1: SETKOHOD_NEXT(Right);                                                                  \
    case 2: SETKOHOD_NEXT(Down);                                                                   \
    default: SETKOHOD_NEXT(Left);                                                                  \
  }                                                                                                \
  op_bridge_##D: /* the next cell is skipped */                                                    \
  SETKOHOD_STEP_##D();                                                                             \
  SETKOHOD_NEXT(D);                                                                                \
  SETKOHOD_COMMANDS(SETKOHOD_HANDLER_##D)
  SETKOHOD_DIRECTIONS(SETKOHOD_HANDLERS)

#undef SETKOHOD_HANDLERS
#undef SETKOHOD_HANDLER_Up
#undef SETKOHOD_HANDLER_Right
#undef SETKOHOD_HANDLER_Down
#undef SETKOHOD_HANDLER_Left
#undef SETKOHOD_HANDLER
#undef SETKOHOD_RESUME
#undef SETKOHOD_RESUME_IN
#undef SETKOHOD_NEXT_IN
#undef SETKOHOD_DISPATCH_IN
#undef SETKOHOD_DISPATCH_AFTER
#undef SETKOHOD_NEXT
#undef SETKOHOD_WITH_REGS
#undef SETKOHOD_STEP_Up
#undef SETKOHOD_STEP_Right
#undef SETKOHOD_STEP_Down
#undef SETKOHOD_STEP_Left
#undef SETKOHOD_DISPATCH
#undef SETKOHOD_FILL_Up
#undef SETKOHOD_FILL_Right
#undef SETKOHOD_FILL_Down
#undef SETKOHOD_FILL_Left
#undef SETKOHOD_FILL
#undef SETKOHOD_TABLES
#undef SETKOHOD_DIRECTIONS
#undef SETKOHOD_COMMANDS
#undef SETKOHOD_FINISH
#undef SETKOHOD_AFTER_HOST
#undef SETKOHOD_SET_MODE
}

}  // namespace setkohod

#include "interpreter/trace_run.h"  // IWYU pragma: export
