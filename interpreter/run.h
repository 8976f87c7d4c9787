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

// Where one step in each direction leads from every cell: kNext[dir][pos].
struct NextTable {
  uint16_t next[5][kFieldCells];
};
constexpr NextTable MakeNextTable() {
  NextTable t{};
  for (int pos = 0; pos < kFieldCells; ++pos) {
    int x = pos % kFieldWidth, y = pos / kFieldWidth;
    t.next[0][pos] = static_cast<uint16_t>(pos);
    t.next[DirUp][pos] = static_cast<uint16_t>((y == 0 ? kFieldHeight - 1 : y - 1) * kFieldWidth + x);
    t.next[DirRight][pos] = static_cast<uint16_t>(y * kFieldWidth + (x == kFieldWidth - 1 ? 0 : x + 1));
    t.next[DirDown][pos] = static_cast<uint16_t>((y == kFieldHeight - 1 ? 0 : y + 1) * kFieldWidth + x);
    t.next[DirLeft][pos] = static_cast<uint16_t>(y * kFieldWidth + (x == 0 ? kFieldWidth - 1 : x - 1));
  }
  return t;
}
inline constexpr NextTable kNext = MakeNextTable();

// The machine's hot state, copied into locals for a run.
struct Regs {
  uint8_t* field;
  uint8_t* stack;
  int top, bottom, limit;
  int pos;
  uint8_t dir;

  explicit Regs(Machine& m)
      : field(m.Playfield.data()),
        stack(m.Stack.buf),
        top(m.Stack.top),
        bottom(m.Stack.bottom),
        limit(m.Stack.limit),
        pos((m.IpY - 1) * kFieldWidth + (m.IpX - 1)),
        dir(m.IpDir <= DirLeft ? m.IpDir : 0) {}

  void Store(Machine& m) const {
    m.Stack.top = top;
    m.Stack.bottom = bottom;
    m.Stack.limit = limit;
    m.IpX = static_cast<uint8_t>(pos % kFieldWidth + 1);
    m.IpY = static_cast<uint8_t>(pos / kFieldWidth + 1);
    m.IpDir = dir;
  }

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
  void Step() { pos = kNext.next[dir][pos]; }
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
    case '<': r.dir = DirLeft; break;                        // go left
    case '>': r.dir = DirRight; break;                       // go right
    case 'v': case 'V': r.dir = DirDown; break;              // go down
    case '^': r.dir = DirUp; break;                          // go up
    case '_': r.dir = r.Pop() ? DirLeft : DirRight; break;   // pop a: left if a, else right
    case '|': r.dir = r.Pop() ? DirUp : DirDown; break;      // pop a: up if a, else down
    case '?':                                                // random direction
      r.dir = static_cast<uint8_t>(RandomBelow(m, 4) + 1);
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
  uint64_t steps = 0;
  auto finish = [&](RunEnd end) {
    r.Store(m);
    m.StringMode = stringMode;
    RestoreBackup(m);
    host.DrawField();
    return RunOutcome{end, steps};
  };

  for (;;) {
    if (host.KeyPressed()) {  // a key pass: no cell is executed
      switch (host.ReadKey()) {
        case 27: return finish(RunEnd::Stopped);
        case 'q': delay = 0; break;
        case 'w': delay = 10; break;
        case 'e': delay = 300; break;
        case 'r': delay = 1000; break;
        case 't': delay = 30000; break;
        default: break;
      }
      m.StepDelay = delay;
      continue;
    }
    if (steps == maxSteps) [[unlikely]]
      return finish(RunEnd::StepLimit);
    if (delay != 0) host.Delay(delay);
    int x = r.pos % kFieldWidth + 1, y = r.pos / kFieldWidth + 1;
    host.DrawCell(x, y);
    uint8_t c = r.field[r.pos];
    ++steps;
    if (c == '"') {
      stringMode = !stringMode;
    } else if (stringMode) {
      r.Push(m, c);
    } else if (c >= '0' && c <= '9') {
      r.Push(m, static_cast<uint8_t>(c - '0'));
    } else if (c == '@') {
      return finish(RunEnd::Halted);
    } else {
      detail::Exec e = detail::Execute(m, host, r, c);
      if (e != detail::Exec::Go) [[unlikely]]
        return finish(e == detail::Exec::DivisionByZero ? RunEnd::DivisionByZero : RunEnd::InputEnded);
    }
    r.Step();
    host.DrawCursorCell(r.pos % kFieldWidth + 1, r.pos / kFieldWidth + 1);
  }
}

}  // namespace setkohod
