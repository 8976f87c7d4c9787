#pragma once
// One step of the machine, and the step loop: a run one cell at a time, each step shown
// as it happens. Delays of 10 ms and more go this way, and so does whatever the
// compiled blocks (block_run.h) leave to single steps.
#include <cstdint>
#include <optional>

#include "interpreter/commands.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run_end.h"
#include "keys/key_codes.h"

namespace setkohod {

// Executes the cell at (IpX, IpY) and moves the pointer on, except from the "@" that
// ends the run or a command that fails: the pointer stays on that cell.
template <RunHost Host, class StoreHook = NoStoreHook>
StepEnd Step(Machine& m, Host& host, StoreHook stored = {}) {
  uint8_t c = m.Playfield[IpCell(m)];
  if (m.StringMode) {
    if (c == '"')
      m.StringMode = false;
    else
      m.Stack.Push(c);  // every other byte, digits and "@" too
  } else {
    switch (CommandOf(c)) {
      case Command::Digit: m.Stack.Push(static_cast<uint8_t>(c - '0')); break;
      case Command::Quote: m.StringMode = true; break;
      case Command::Halt: return StepEnd::Halted;
      default:
        if (StepEnd e = ExecuteCommand(m, host, c, stored); e != StepEnd::Go) return e;
        break;
    }
  }
  StepIp(m);
  return StepEnd::Go;
}

constexpr RunEnd RunEndOf(StepEnd e) {
  return e == StepEnd::Halted           ? RunEnd::Halted
         : e == StepEnd::DivisionByZero ? RunEnd::DivisionByZero
                                        : RunEnd::InputEnded;
}

// The key pass of a run: Esc ends it (false), the speed keys set StepDelay, every
// other code is dropped.
inline bool TakeRunKey(Machine& m, uint8_t key) {
  switch (key) {
    case kKeyEsc: return false;
    case 'q': m.StepDelay = 0; break;
    case 'w': m.StepDelay = 10; break;
    case 'e': m.StepDelay = 300; break;
    case 'r': m.StepDelay = 1000; break;
    case 't': m.StepDelay = 30000; break;
    default: break;
  }
  return true;
}

// Steps the run has left before the host is next asked for keys; carried from one loop
// to the other when the speed changes.
struct KeyClock {
  uint64_t untilPoll = 0;
};

// Whether a key code waits: the host looks for new keys when it is due a look, and
// otherwise only says whether one it has already taken waits.
template <InteractiveHost Host>
bool KeyWaits(Host& host, KeyClock& clock) {
  if (clock.untilPoll != 0) return host.KeyWaiting();
  clock.untilPoll = static_cast<uint64_t>(host.PollEvery());
  return host.PollKeys();
}

// A key pass when a key waits: nullopt when none waits, otherwise whether the run
// goes on.
template <InteractiveHost Host>
std::optional<bool> KeyPass(Machine& m, Host& host, KeyClock& clock) {
  if (!KeyWaits(host, clock)) return std::nullopt;
  return TakeRunKey(m, host.ReadKey());
}

// Runs from the machine's state by the step loop alone, up to steps steps (counting them
// down), until the run ends. An interactive host sees every step: the cell executed
// drawn plain, the next one highlighted.
template <RunHost Host>
RunEnd RunSteps(Machine& m, Host& host, uint64_t& steps, KeyClock& clock) {
  for (;;) {
    if constexpr (InteractiveHost<Host>) {
      if (std::optional<bool> goOn = KeyPass(m, host, clock)) {
        if (!*goOn) return RunEnd::Stopped;
        continue;  // a key pass executes no cell
      }
    }
    if (steps == 0) return RunEnd::StepLimit;
    --steps;
    if constexpr (InteractiveHost<Host>) {
      --clock.untilPoll;
      if (m.StepDelay != 0) host.Delay(m.StepDelay);
      host.DrawCell(m.IpX, m.IpY);
    }
    if (StepEnd e = Step(m, host); e != StepEnd::Go) return RunEndOf(e);
    if constexpr (InteractiveHost<Host>) host.DrawCursorCell(m.IpX, m.IpY);
  }
}

}  // namespace setkohod
