#pragma once
// A run a cell at a time that shows every cell to a watcher before it executes: what
// a tracer needs. Slow by nature, so it stays apart from the fast loops of run.h, and
// runs without a watcher pay nothing for it. It carries out digits, the quote and "@"
// as those loops do and everything else through ExecuteCommand; the tests hold its
// results to theirs.
#include <cstdint>

#include "interpreter/machine.h"
#include "interpreter/run.h"

namespace setkohod {

// watch(step, m, c) sees step (1 for the first cell), the machine as the cell finds it
// (IpX, IpY, Stack, StringMode) and the cell's byte c. Ends as RunProgram with a limit.
template <class Host, class Watch>
RunOutcome RunWatched(Machine& m, Host& host, uint64_t maxSteps, Watch&& watch) {
  detail::BeginRun(m, host);
  uint64_t steps = 0;
  RunEnd end = RunEnd::Halted;
  for (;;) {
    if (steps == maxSteps) {
      end = RunEnd::StepLimit;
      break;
    }
    uint8_t c = m.Cell(m.IpX, m.IpY);
    ++steps;
    watch(steps, static_cast<const Machine&>(m), c);
    if (m.StringMode) {
      if (c == '"')
        m.StringMode = false;
      else
        PushValue(m, c);
    } else if (c >= '0' && c <= '9') {
      PushValue(m, static_cast<uint8_t>(c - '0'));
    } else if (c == '"') {
      m.StringMode = true;
    } else if (c == '@') {
      break;  // the pointer stays on the "@"
    } else if (CommandResult r = ExecuteCommand(m, host, c); r != CommandResult::Go) {
      end = r == CommandResult::DivisionByZero ? RunEnd::DivisionByZero : RunEnd::InputEnded;
      break;  // the pointer stays on the failing cell
    }
    StepIp(m);
  }
  detail::EndRun(m, host);
  return RunOutcome{end, steps};
}

}  // namespace setkohod
