#pragma once
// The commands and the run loop. They draw, wait and read input only through a host:
//
//   bool KeyPressed();                       a key code waits
//   uint8_t ReadKey();                       the next key code
//   void Delay(uint16_t ms);
//   void DrawField();                        the whole grid, highlight at (IpX, IpY)
//   void DrawCell(int x, int y);             one cell without highlight
//   void DrawCursorCell(int x, int y);       the pointer's cell, highlighted (IpX and
//                                            IpY are brought up to date only when a
//                                            run ends, not on every step)
//   void ShowOutput();                       OutputLine, trimmed and shown
//   void Printed(std::string_view bytes);    what "," and "." just appended
//   std::optional<uint8_t> ReadNumber();     the answer to "&"; none when input has ended
//   std::optional<uint8_t> ReadChar();       the key for "~"; none when input has ended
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
  uint64_t steps;  // cells executed
};

inline constexpr uint64_t kNoStepLimit = std::numeric_limits<uint64_t>::max();

namespace detail {

// The machine's hot state, copied into locals for a run.
struct Regs {
  uint8_t* field;
  uint8_t* stack;
  int top, bottom, limit;
  int x, y;    // 0-based
  int dx, dy;  // one step in direction dir
  uint8_t dir;

  explicit Regs(Machine& m)
      : field(m.Playfield.data()),
        stack(m.Stack.buf),
        top(m.Stack.top),
        bottom(m.Stack.bottom),
        limit(m.Stack.limit),
        x(m.IpX - 1),
        y(m.IpY - 1) {
    SetDir(m.IpDir);
  }

  void Store(Machine& m) const {
    m.Stack.top = top;
    m.Stack.bottom = bottom;
    m.Stack.limit = limit;
    m.IpX = static_cast<uint8_t>(x + 1);
    m.IpY = static_cast<uint8_t>(y + 1);
    m.IpDir = dir;
  }

  void SetDir(uint8_t d) {
    dir = d;
    dx = d == DirRight ? 1 : d == DirLeft ? -1 : 0;
    dy = d == DirDown ? 1 : d == DirUp ? -1 : 0;
  }
  // One cell on, the grid a torus.
  void Step() {
    x += dx;
    x = x < 0 ? kFieldWidth - 1 : x >= kFieldWidth ? 0 : x;
    y += dy;
    y = y < 0 ? kFieldHeight - 1 : y >= kFieldHeight ? 0 : y;
  }
  uint8_t& Cell() { return field[y * kFieldWidth + x]; }

  void Push(Machine& m, uint8_t v) {
    stack[top++] = v;
    if (top >= limit) [[unlikely]] {
      Store(m);
      m.Stack.Adjust();
      top = m.Stack.top;
      bottom = m.Stack.bottom;
      limit = m.Stack.limit;
    }
  }
  uint8_t Pop() { return top == bottom ? 0 : stack[--top]; }
};

enum class Exec : uint8_t { Go, DivisionByZero, InputEnded };

inline void PrintNumber(Machine& m, uint8_t a, char* digits, int& n) {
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
    case '_': r.SetDir(r.Pop() ? DirLeft : DirRight); break;// pop a: left if a, else right
    case '|': r.SetDir(r.Pop() ? DirUp : DirDown); break;   // pop a: up if a, else down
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
      r.Push(m, static_cast<uint8_t>(b / a));
      break;
    }
    case '%': {                                              // pop a, b; push b mod a
      uint8_t a = r.Pop(), b = r.Pop();
      if (a == 0) return Exec::DivisionByZero;
      r.Push(m, static_cast<uint8_t>(b % a));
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
  detail::Regs r(m);
  detail::Exec e = detail::Execute(m, host, r, c);
  r.Store(m);
  return e;
}

// Runs the program in the grid from the top left, heading right, until "@", Esc,
// a failing command or maxSteps executed cells. The grid is put back afterwards.
template <class Host>
RunOutcome RunProgram(Machine& m, Host& host, uint64_t maxSteps = kNoStepLimit) {
  m.IpX = 1;
  m.IpY = 1;
  m.IpDir = DirRight;
  m.StringMode = false;
  host.DrawField();
  SaveBackup(m);
  m.OutputLine.Clear();
  host.ShowOutput();
  for (int i = 0; i < 100; ++i) PushValue(m, 0);

  detail::Regs r(m);
  bool stringMode = false;
  uint16_t delay = m.StepDelay;
  uint64_t budget = maxSteps;  // steps still allowed
  detail::Exec failure = detail::Exec::Go;
  auto finish = [&](RunEnd end) {
    r.Store(m);
    m.StringMode = stringMode;
    RestoreBackup(m);
    host.DrawField();
    return RunOutcome{end, maxSteps - budget};
  };

// The commands that Execute carries out, each with a label of its own.
#define SETKOHOD_COMMANDS(X)                                                                   \
  X(left, '<') X(right, '>') X(down, 'v') X(down2, 'V') X(up, '^') X(hif, '_') X(vif, '|')     \
  X(random, '?') X(bridge, '#') X(dup, ':') X(swap, '\\') X(drop, '$') X(put, 'p') X(put2, 'P') \
  X(get, 'g') X(get2, 'G') X(add, '+') X(sub, '-') X(mul, '*') X(div, '/') X(mod, '%')         \
  X(lnot, '!') X(gt, '`') X(gt2, '\'') X(outc, ',') X(outn, '.') X(inn, '&') X(inc, '~')

  // Threaded dispatch: every command ends in a jump of its own through the table of the
  // mode the run is in, which the processor predicts far better than one shared switch.
  const void* normal[256];
  const void* string[256];
  for (int i = 0; i < 256; ++i) {
    normal[i] = &&op_nop;
    string[i] = &&op_push_byte;
  }
  for (int d = '0'; d <= '9'; ++d) normal[d] = &&op_digit;
  normal['"'] = string['"'] = &&op_quote;
  normal['@'] = &&op_halt;
#define SETKOHOD_FILL(name, ch) normal[static_cast<uint8_t>(ch)] = &&op_##name;
  SETKOHOD_COMMANDS(SETKOHOD_FILL)
#undef SETKOHOD_FILL
  const void* const* table = normal;
  uint8_t c;

// A key pass when a key waits, else a step pass up to the jump to the cell's command.
#define SETKOHOD_DISPATCH()                                         \
  do {                                                              \
    if (host.KeyPressed()) [[unlikely]] goto key_pass;              \
    if (budget == 0) [[unlikely]] return finish(RunEnd::StepLimit); \
    --budget;                                                       \
    if (delay != 0) host.Delay(delay);                              \
    host.DrawCell(r.x + 1, r.y + 1);                                \
    c = r.Cell();                                                   \
    goto* table[c];                                                 \
  } while (0)
// The end of a step pass: on to the next cell, drawn highlighted.
#define SETKOHOD_NEXT()                    \
  do {                                     \
    r.Step();                              \
    host.DrawCursorCell(r.x + 1, r.y + 1); \
    SETKOHOD_DISPATCH();                   \
  } while (0)

  SETKOHOD_DISPATCH();

key_pass:
  switch (host.ReadKey()) {  // a key pass executes no cell
    case 27: return finish(RunEnd::Stopped);
    case 'q': delay = 0; break;
    case 'w': delay = 10; break;
    case 'e': delay = 300; break;
    case 'r': delay = 1000; break;
    case 't': delay = 30000; break;
    default: break;
  }
  m.StepDelay = delay;
  SETKOHOD_DISPATCH();

op_nop:
  SETKOHOD_NEXT();
op_push_byte:  // inside a string every byte is pushed
  r.Push(m, c);
  SETKOHOD_NEXT();
op_quote:
  stringMode = !stringMode;
  table = stringMode ? string : normal;
  SETKOHOD_NEXT();
op_digit:
  r.Push(m, static_cast<uint8_t>(c - '0'));
  SETKOHOD_NEXT();
op_halt:  // the pointer stays on the "@"
  return finish(RunEnd::Halted);

#define SETKOHOD_HANDLER(name, ch)                                    \
  op_##name:                                                          \
  failure = detail::Execute(m, host, r, static_cast<uint8_t>(ch));    \
  if (failure != detail::Exec::Go) [[unlikely]] goto failed;          \
  SETKOHOD_NEXT();
  SETKOHOD_COMMANDS(SETKOHOD_HANDLER)
#undef SETKOHOD_HANDLER

failed:  // the pointer stays on the failing cell
  return finish(failure == detail::Exec::DivisionByZero ? RunEnd::DivisionByZero : RunEnd::InputEnded);
#undef SETKOHOD_NEXT
#undef SETKOHOD_DISPATCH
#undef SETKOHOD_COMMANDS
}

}  // namespace setkohod
