#pragma once
// A run a cell at a time that shows every cell to an observer before it executes: what
// a tracer needs. Slow by nature, so it stays apart from the fast loops of run.h, and
// runs without one pay nothing for it. Its steps are the step loop's own.
#include <cstdint>

#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "interpreter/step.h"

namespace setkohod {

// observer(step, m, c) sees step (1 for the first cell), the machine as the cell finds it
// (IpX, IpY, Stack, StringMode) and the cell's byte c. Ends as RunProgram with a limit.
template <RunHost Host, class Observer>
RunOutcome RunObserved(Machine& m, Host& host, uint64_t maxSteps, Observer&& observer) {
  BeginRun(m, host);
  uint64_t steps = 0;
  RunEnd end = RunEnd::StepLimit;
  while (steps < maxSteps) {
    ++steps;
    observer(steps, static_cast<const Machine&>(m), m.Cell(m.IpX, m.IpY));
    if (StepEnd e = Step(m, host); e != StepEnd::Go) {
      end = RunEndOf(e);  // the pointer stays on the "@" or the failing cell
      break;
    }
  }
  EndRun(m, host);
  return RunOutcome{end, steps};
}

}  // namespace setkohod
