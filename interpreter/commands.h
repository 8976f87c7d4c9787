#pragma once
// The commands: one table of the 256 byte values, and ExecuteCommand, which carries out
// each of them once. The step loop, the block compiler and the block loop all go by it.
#include <array>
#include <cstdint>
#include <string_view>

#include "interpreter/host.h"
#include "interpreter/machine.h"

namespace setkohod {

// clang-format off
enum class Command : uint8_t {
  Nop, Digit, Quote, Halt,
  Left, Right, Down, Up, HorizontalIf, VerticalIf, Random, Bridge,
  Dup, Swap, Drop, Put, Get,
  Add, Sub, Mul, Div, Mod, Greater, Not,
  OutChar, OutNumber, InNumber, InChar,
};
// clang-format on

struct CommandInfo {
  Command command = Command::Nop;
  int8_t pops = 0;      // values taken from the stack
  int8_t pushes = 0;    // values put on it
  bool steers = false;  // moves the pointer, switches the mode or ends the run
  std::string_view what = "nothing";
};

namespace commands {
struct Entry {
  char byte;
  CommandInfo info;
};
// Outside string mode; inside it every byte but the quote is pushed.
inline constexpr Entry kEntries[] = {
    {'0', {Command::Digit, 0, 1, false, "push 0 (digits push their value)"}},
    {'"', {Command::Quote, 0, 0, true, "string mode: push every byte up to the next quote"}},
    {'@', {Command::Halt, 0, 0, true, "end the run, the pointer on this cell"}},
    {'<', {Command::Left, 0, 0, true, "go left"}},
    {'>', {Command::Right, 0, 0, true, "go right"}},
    {'v', {Command::Down, 0, 0, true, "go down"}},
    {'V', {Command::Down, 0, 0, true, "go down"}},
    {'^', {Command::Up, 0, 0, true, "go up"}},
    {'_', {Command::HorizontalIf, 1, 0, true, "pop a: left if a, else right"}},
    {'|', {Command::VerticalIf, 1, 0, true, "pop a: up if a, else down"}},
    {'?', {Command::Random, 0, 0, true, "a random direction"}},
    {'#', {Command::Bridge, 0, 0, true, "skip the next cell"}},
    {':', {Command::Dup, 1, 2, false, "pop a; push a, a"}},
    {'\\', {Command::Swap, 2, 2, false, "pop a, b; push a, b"}},
    {'$', {Command::Drop, 1, 0, false, "pop and drop"}},
    {'p', {Command::Put, 3, 0, false, "pop y, x, v; cell (x, y) := v, if in the grid"}},
    {'P', {Command::Put, 3, 0, false, "pop y, x, v; cell (x, y) := v, if in the grid"}},
    {'g', {Command::Get, 2, 1, false, "pop y, x; push cell (x, y), 0 outside the grid"}},
    {'G', {Command::Get, 2, 1, false, "pop y, x; push cell (x, y), 0 outside the grid"}},
    {'+', {Command::Add, 2, 1, false, "pop a, b; push b + a"}},
    {'-', {Command::Sub, 2, 1, false, "pop a, b; push b - a"}},
    {'*', {Command::Mul, 2, 1, false, "pop a, b; push b * a"}},
    {'/', {Command::Div, 2, 1, false, "pop a, b; push b / a; a = 0 ends the run"}},
    {'%', {Command::Mod, 2, 1, false, "pop a, b; push b mod a; a = 0 ends the run"}},
    {'`', {Command::Greater, 2, 1, false, "pop a, b; push b > a"}},
    {'\'', {Command::Greater, 2, 1, false, "pop a, b; push b > a"}},
    {'!', {Command::Not, 1, 1, false, "pop a; push a == 0"}},
    {',', {Command::OutChar, 1, 0, false, "pop a; print the byte a, if 32 or more"}},
    {'.', {Command::OutNumber, 1, 0, false, "pop a; print a space and a in decimal"}},
    {'&', {Command::InNumber, 0, 1, false, "push a number typed; none left ends the run"}},
    {'~', {Command::InChar, 0, 1, false, "push a key's code; none left ends the run"}},
};
constexpr std::array<CommandInfo, 256> MakeTable() {
  std::array<CommandInfo, 256> t{};
  for (const Entry& e : kEntries) t[static_cast<uint8_t>(e.byte)] = e.info;
  for (int d = '1'; d <= '9'; ++d) t[static_cast<size_t>(d)] = t['0'];
  return t;
}
}  // namespace commands

// What each byte does outside string mode; every byte not listed does nothing.
inline constexpr std::array<CommandInfo, 256> kCommands = commands::MakeTable();

constexpr Command CommandOf(uint8_t c) { return kCommands[c].command; }
constexpr bool IsInput(uint8_t c) { return CommandOf(c) == Command::InNumber || CommandOf(c) == Command::InChar; }
constexpr bool IsIo(uint8_t c) {
  return IsInput(c) || CommandOf(c) == Command::OutChar || CommandOf(c) == Command::OutNumber;
}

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

// What the stack commands do, one function each: the step, the blocks (a changing
// cell's too) and the compiler's folding of constants all go by these. b is the deeper
// value of two; a is not 0 for Div and Mod.
namespace ops {
constexpr uint8_t Add(uint8_t b, uint8_t a) { return static_cast<uint8_t>(b + a); }
constexpr uint8_t Sub(uint8_t b, uint8_t a) { return static_cast<uint8_t>(b - a); }
constexpr uint8_t Mul(uint8_t b, uint8_t a) { return static_cast<uint8_t>(b * a); }
[[gnu::always_inline]] constexpr uint8_t Div(uint8_t b, uint8_t a) { return Quotient(b, a); }
[[gnu::always_inline]] constexpr uint8_t Mod(uint8_t b, uint8_t a) {
  return static_cast<uint8_t>(b - Quotient(b, a) * a);
}
constexpr uint8_t Greater(uint8_t b, uint8_t a) { return b > a; }
constexpr uint8_t Not(uint8_t a) { return a == 0; }
// On any stack with Pop and Push; a stack with operations of its own for them (the block
// loop's, its top value in a register) does them its way.
template <class Stack>
[[gnu::always_inline]] inline void Dup(Stack& s) {
  if constexpr (requires { s.Dup(); }) {
    s.Dup();
  } else {
    uint8_t a = s.Pop();
    s.Push(a);
    s.Push(a);
  }
}
template <class Stack>
[[gnu::always_inline]] inline void Swap(Stack& s) {
  if constexpr (requires { s.Swap(); }) {
    s.Swap();
  } else {
    uint8_t a = s.Pop();
    uint8_t b = s.Pop();
    s.Push(a);
    s.Push(b);
  }
}
template <class Stack>
[[gnu::always_inline]] inline void Drop(Stack& s) {
  s.Pop();
}
// Pop a, push f(a).
template <class Stack, class F>
[[gnu::always_inline]] inline void Unary(Stack& s, F f) {
  if constexpr (requires { s.Unary(f); })
    s.Unary(f);
  else
    s.Push(f(s.Pop()));
}
// Pop a, pop b, push f(b, a); false when a is 0 and f divides by it: the two popped,
// nothing pushed.
template <class Stack, class F>
[[gnu::always_inline]] inline bool Binary(Stack& s, F f, bool divides) {
  if constexpr (requires { s.Binary(f); }) {
    if (divides && s.Top() == 0) [[unlikely]] {
      s.Pop();
      s.Pop();
      return false;
    }
    s.Binary(f);
  } else {
    uint8_t a = s.Pop();
    uint8_t b = s.Pop();
    if (a == 0 && divides) [[unlikely]]
      return false;
    s.Push(f(b, a));
  }
  return true;
}
}  // namespace ops

// The two-value commands, b the deeper value; a is not 0 for Div and Mod.
[[gnu::always_inline]] constexpr uint8_t Arithmetic(Command c, uint8_t b, uint8_t a) {
  switch (c) {
    case Command::Add: return ops::Add(b, a);
    case Command::Sub: return ops::Sub(b, a);
    case Command::Mul: return ops::Mul(b, a);
    case Command::Div: return ops::Div(b, a);
    case Command::Mod: return ops::Mod(b, a);
    default: return ops::Greater(b, a);
  }
}

// The commands that only take values from the stack and put values on it.
// clang-format off
constexpr bool IsStackCommand(Command c) {
  switch (c) {
    case Command::Dup: case Command::Swap: case Command::Drop: case Command::Not:
    case Command::Add: case Command::Sub: case Command::Mul: case Command::Div: case Command::Mod:
    case Command::Greater:
      return true;
    default: return false;
  }
}
// clang-format on

// Stack command c on stack s (IsStackCommand(c)), one function per behaviour: the step,
// the blocks' changing cells and the compiler's folding of constants all come here.
// False when Div or Mod found a 0 on top, the two values popped.
template <class Stack>
[[gnu::always_inline]] inline bool StackCommand(Command c, Stack& s) {
  switch (c) {
    case Command::Dup: ops::Dup(s); return true;
    case Command::Swap: ops::Swap(s); return true;
    case Command::Drop: ops::Drop(s); return true;
    case Command::Not: ops::Unary(s, ops::Not); return true;
    default:
      return ops::Binary(
          s, [c](uint8_t b, uint8_t a) __attribute__((always_inline)) { return Arithmetic(c, b, a); },
          c == Command::Div || c == Command::Mod);
  }
}

// How a step or a command came out.
enum class StepEnd : uint8_t {
  Go,
  Halted,          // "@"
  DivisionByZero,  // the pointer stays on the "/" or "%"
  InputEnded,      // the pointer stays on the "&" or "~"
};

// The hook of "p": told of every store into the grid, with the byte it replaced.
struct NoStoreHook {
  void operator()(uint32_t, uint8_t, uint8_t) const {}
};

// " " and the decimal digits of a, as "." prints them; returns how many.
inline int NumberText(uint8_t a, char* digits) {
  int n = 0;
  digits[n++] = ' ';
  if (a >= 100) digits[n++] = static_cast<char>('0' + a / 100);
  if (a >= 10) digits[n++] = static_cast<char>('0' + a / 10 % 10);
  digits[n++] = static_cast<char>('0' + a % 10);
  return n;
}

// Carries out the command in one cell outside string mode, on the machine's stack and
// pointer: digits, the quote and "@" are the step's own and do nothing here.
template <RunHost Host, class StoreHook = NoStoreHook>
StepEnd ExecuteCommand(Machine& m, Host& host, uint8_t c, StoreHook stored = {}) {
  ValueStack& s = m.Stack;
  switch (CommandOf(c)) {
    case Command::Nop:
    case Command::Digit:
    case Command::Quote:
    case Command::Halt: break;
    case Command::Left: m.IpDir = DirLeft; break;
    case Command::Right: m.IpDir = DirRight; break;
    case Command::Down: m.IpDir = DirDown; break;
    case Command::Up: m.IpDir = DirUp; break;
    case Command::HorizontalIf: m.IpDir = s.Pop() ? DirLeft : DirRight; break;
    case Command::VerticalIf: m.IpDir = s.Pop() ? DirUp : DirDown; break;
    case Command::Random: m.IpDir = static_cast<uint8_t>(RandomBelow(m, 4) + 1); break;
    case Command::Bridge: StepIp(m); break;
    case Command::Put: {
      uint8_t y = s.Pop(), x = s.Pop(), v = s.Pop();
      if (x < kFieldWidth && y < kFieldHeight) {  // outside the grid: nothing
        uint32_t i = y * kFieldWidth + x;
        uint8_t old = m.Playfield[i];
        m.Playfield[i] = v;
        host.DrawCell(x + 1, y + 1);
        stored(i, old, v);
        if constexpr (CellObserver<Host>) host.CellPut(i, old, v);
      }
      break;
    }
    case Command::Get: {
      uint8_t y = s.Pop(), x = s.Pop();
      bool inside = x < kFieldWidth && y < kFieldHeight;
      uint8_t v = inside ? m.Playfield[y * kFieldWidth + x] : 0;
      if constexpr (CellObserver<Host>) {
        if (inside) host.CellGot(y * kFieldWidth + x, v);
      }
      s.Push(v);
      break;
    }
    case Command::OutChar: {
      uint8_t a = s.Pop();
      if (a >= 32) {
        char ch = static_cast<char>(a);
        m.OutputLine.Append(ch);
        host.Printed(std::string_view(&ch, 1));
      }
      host.ShowOutput();
      break;
    }
    case Command::OutNumber: {
      char digits[4];
      auto n = static_cast<size_t>(NumberText(s.Pop(), digits));
      m.OutputLine.Append(std::string_view(digits, n));
      host.Printed(std::string_view(digits, n));
      host.ShowOutput();
      break;
    }
    case Command::InNumber: {
      m.OutputLine.Append("    ");  // the answer is echoed near the line's right end
      host.ShowOutput();
      std::optional<uint8_t> v = host.ReadNumber();
      if (!v) return StepEnd::InputEnded;
      s.Push(*v);
      break;
    }
    case Command::InChar: {
      std::optional<uint8_t> v = host.ReadChar();
      if (!v) return StepEnd::InputEnded;
      s.Push(*v);
      break;
    }
    default:  // the stack commands (IsStackCommand)
      if (!StackCommand(CommandOf(c), s)) return StepEnd::DivisionByZero;
      break;
  }
  return StepEnd::Go;
}

}  // namespace setkohod
