#pragma once
// A whole run of the program in the grid: the choice between the step loop (step.h)
// and the block loop (block_run.h), and what every run does first and last.
//
// A host that draws nothing runs by blocks. A host that shows the run goes by blocks at
// delay 0 and step by step at any other delay, switching between them at the step
// where a speed key changes the delay; either way the screen is the same at every step
// where it can be seen.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "interpreter/block_run.h"
#include "interpreter/commands.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run_end.h"
#include "interpreter/step.h"

namespace setkohod {

// The start of every run: the pointer at the top left heading right, the grid drawn and
// saved, the output emptied, 100 zeros pushed on whatever the stack holds.
template <RunHost Host>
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

// The end: the grid as it was before the run, drawn again.
template <RunHost Host>
void EndRun(Machine& m, Host& host) {
  RestoreBackup(m);
  host.DrawField();
}

// Blocks at delay 0, from the machine's state, looking for keys as the step loop does
// and handing over to it when a key sets a delay: nullopt then.
template <InteractiveHost Host>
std::optional<RunEnd> RunBlocksOnScreen(Machine& m, Host& host, BlockRun& run, uint64_t& steps, KeyClock& clock) {
  for (;;) {
    if (std::optional<bool> goOn = KeyPass(m, host, clock)) {
      if (!*goOn) return RunEnd::Stopped;
      if (m.StepDelay != 0) return std::nullopt;
      continue;
    }
    if (steps == 0) return RunEnd::StepLimit;
    uint64_t stretch = std::min(steps, clock.untilPoll), left = stretch;
    std::optional<RunEnd> end = RunBlocks(m, host, run, left);
    steps -= stretch - left;
    clock.untilPoll -= stretch - left;
    if (end) {
      ShowPointer(host, run, IpCell(m), false);  // the last cell executed, drawn plain
      return end;
    }
    // The next look for keys may show a frame.
    if (clock.untilPoll == 0) ShowPointer(host, run, IpCell(m), true);
  }
}

// Runs the program in the grid from the top left, heading right, until "@", Esc, a
// failing command or, at the latest, maxSteps executed cells. run holds the compiled
// blocks; its drawsCells must be InteractiveHost<Host>. Uncounted, a headless run
// counts no steps (steps is 0), which makes it a little quicker.
template <RunHost Host, bool kCounted = true>
RunOutcome RunProgram(Machine& m, Host& host, BlockRun& run, uint64_t maxSteps) {
  BeginRun(m, host);
  uint64_t steps = maxSteps;
  std::optional<RunEnd> end;
  KeyClock clock;
  if constexpr (InteractiveHost<Host>) {
    clock.untilPoll = static_cast<uint64_t>(std::max(host.PollEvery() - 1, 0));
    while (!end) {
      if (m.StepDelay == 0) {
        uint64_t before = steps;
        end = RunBlocksOnScreen(m, host, run, steps, clock);
        // Where no step was taken the highlight is where the step loop too left it, and
        // drawing it again would move the cursor before a step loop's first frame.
        bool moved = steps != before;
        if (moved && (!end || *end == RunEnd::Stopped || *end == RunEnd::StepLimit))
          ShowPointer(host, run, IpCell(m), true);
      } else {
        end = RunSteps(m, host, steps, clock, true, StoresInto(*run.cache));
        run.shown = IpCell(m);  // the step loop leaves the pointer's cell highlighted
      }
    }
  } else {
    end = RunBlocks<Host, kCounted>(m, host, run, steps);
    if (!end) end = RunEnd::StepLimit;
  }
  EndRun(m, host);
  return RunOutcome{*end, kCounted ? maxSteps - steps : 0};
}
template <RunHost Host>
RunOutcome RunProgram(Machine& m, Host& host, uint64_t maxSteps) {
  BlockRun run(InteractiveHost<Host>);
  return RunProgram(m, host, run, maxSteps);
}
template <RunHost Host>
RunOutcome RunProgram(Machine& m, Host& host) {
  BlockRun run(InteractiveHost<Host>);
  return RunProgram<Host, !!InteractiveHost<Host>>(m, host, run, kNoStepLimit);
}

// The same by the step loop alone: slow, and the measure of what the blocks must do.
template <RunHost Host>
RunOutcome RunProgramStepByStep(Machine& m, Host& host, uint64_t maxSteps = kNoStepLimit) {
  BeginRun(m, host);
  uint64_t steps = maxSteps;
  KeyClock clock;
  if constexpr (InteractiveHost<Host>) clock.untilPoll = static_cast<uint64_t>(std::max(host.PollEvery() - 1, 0));
  RunEnd end = *RunSteps(m, host, steps, clock, false);
  EndRun(m, host);
  return RunOutcome{end, maxSteps - steps};
}

}  // namespace setkohod
