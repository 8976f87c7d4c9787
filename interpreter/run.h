#pragma once
// A whole run of the program in the grid: the choice between the step loop (step.h)
// and the block loop (block_run.h), the one driver of a run on the screen, and what
// every run does first and last.
//
// A host that draws nothing runs by blocks. A host that shows the run goes by blocks at
// delay 0 and step by step at any other delay, switching between them at the step
// where a speed key changes the delay; either way the screen is the same at every step
// where it can be seen.
#include <algorithm>
#include <concepts>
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

// What a run on the screen stops for besides its end, and what it does between
// stretches of steps. The plain run stops for nothing; a debugger pauses on its pause key
// and before its breakpoints (the blocks' stop cells), and cuts the run where its
// recording needs a checkpoint.
template <class P>
concept RunPolicy = requires(P& p, uint8_t key, uint64_t n) {
  { p.TakesKeys() } -> std::same_as<bool>;        // false: no look for keys, no delay
  { p.Pauses(key) } -> std::same_as<bool>;        // the key pauses the run
  { p.KeyCutsDelay() } -> std::same_as<bool>;     // a key typed during a step's delay comes first
  p.BeforeStretch();                              // before every stretch and look for keys
  { p.StretchLeft() } -> std::same_as<uint64_t>;  // steps until BeforeStretch is due again
  p.Ran(n);                                       // n steps were taken
};

struct PlainRunPolicy {
  bool TakesKeys() const { return true; }
  bool Pauses(uint8_t) const { return false; }
  bool KeyCutsDelay() const { return false; }
  void BeforeStretch() {}
  uint64_t StretchLeft() const { return kNoStepLimit; }
  void Ran(uint64_t) {}
};

// Why a run on the screen stopped short of its end.
enum class RunPause : uint8_t {
  None,        // it ended
  Asked,       // the policy's pause key
  Breakpoint,  // before a stop cell, once it had moved
  Steps,       // the steps it was given are done
  Stored,      // right after a "p" the host pauses on (StoreStopper)
};

struct ScreenRunStop {
  std::optional<RunEnd> end;
  RunPause pause = RunPause::None;
  bool blocksMoved = false;  // the blocks took steps since the last single step
};

// The one driver of a run on the screen: by blocks at delay 0 and step by step at any
// other delay, switching at the step where a speed key changes the delay, looking for
// keys as the step loop does; up to steps steps (counted down), the run's end, or a stop
// the policy asks for. Either way the screen is the same at every step where it can be
// seen. The pointer's highlight is left where the last stretch left it.
template <InteractiveHost Host, RunPolicy Policy>
ScreenRunStop RunOnScreen(Machine& m, Host& host, BlockRun& run, KeyClock& clock, uint64_t& steps, Policy& policy) {
  ScreenRunStop r;
  bool moved = false;
  for (;;) {
    policy.BeforeStretch();
    if (policy.TakesKeys() && KeyWaits(host, clock)) {
      uint8_t key = host.ReadKey();
      if (policy.Pauses(key)) {
        r.pause = RunPause::Asked;
        return r;
      }
      uint16_t delay = m.StepDelay;
      if (!TakeRunKey(m, key)) {
        r.end = RunEnd::Stopped;
        return r;
      }
      // On step by step: first the blocks' last cell highlighted, as a step leaves it.
      if (delay == 0 && m.StepDelay != 0 && r.blocksMoved) {
        ShowPointer(host, run, IpCell(m), true);
        r.blocksMoved = false;
      }
      continue;  // a key pass executes no cell
    }
    if (moved && run.cache->stopCount > 0 && run.cache->stops[IpCell(m)]) {
      r.pause = RunPause::Breakpoint;
      return r;
    }
    if (steps == 0) {
      r.pause = RunPause::Steps;
      return r;
    }
    uint64_t stretch = std::min(steps, policy.StretchLeft()), done;
    if (m.StepDelay == 0) {
      // Up to the next look for keys. Without looks the clock runs down to 0 and stays
      // there, and is no bound: it would cut the blocks to single steps.
      if (policy.TakesKeys()) stretch = std::min(stretch, std::max<uint64_t>(clock.untilPoll, 1));
      if constexpr (IdleLooker<Host>)
        run.mayLookEarly = policy.TakesKeys() && clock.untilPoll < std::min(steps, policy.StretchLeft());
      uint64_t left = stretch;
      if (stretch > 0 && !m.StringMode && IsInput(m.Playfield[IpCell(m)])) {
        // "&" and "~" wait for keys here, as a step of the blocks, which stop before
        // them: the block loop itself never waits.
        ShowPointer(host, run, IpCell(m), false);
        if constexpr (BlockRecorder<Host>) host.CellRan(IpCell(m));
        --left;
        ++run.singleSteps;
        if (StepEnd e = Step(m, host, StoresInto(*run.cache)); e != StepEnd::Go) r.end = RunEndOf(e);
      } else {
        r.end = RunBlocks(m, host, run, left);
      }
      done = stretch - left;
      clock.untilPoll -= std::min(clock.untilPoll, done);
      if (run.lookedEarly) {
        // The look, which would have done nothing, is done: the count starts again here.
        run.lookedEarly = false;
        clock.untilPoll = static_cast<uint64_t>(host.PollEvery());
      }
      if (done > 0) r.blocksMoved = true;
      if (r.end)
        ShowPointer(host, run, IpCell(m), false);  // the last cell executed, drawn plain
      else if (clock.untilPoll == 0)
        ShowPointer(host, run, IpCell(m), true);  // the next look for keys may show a frame
    } else {
      // One step as the step loop shows it: the cell executed plain, the next highlighted.
      if (clock.untilPoll > 0) --clock.untilPoll;
      if (policy.TakesKeys()) {
        host.Delay(m.StepDelay);
        // The host may cut its delay short for a key; the key is then taken before the step.
        if (policy.KeyCutsDelay() && host.KeyWaiting()) {
          ++clock.untilPoll;
          continue;
        }
      }
      host.DrawCell(m.IpX, m.IpY);
      if constexpr (BlockRecorder<Host>) host.CellRan(IpCell(m));
      done = 1;
      if (StepEnd e = Step(m, host, StoresInto(*run.cache)); e != StepEnd::Go)
        r.end = RunEndOf(e);
      else
        host.DrawCursorCell(m.IpX, m.IpY);
      run.shown = IpCell(m);
      r.blocksMoved = false;
    }
    steps -= done;
    policy.Ran(done);
    if (done > 0) moved = true;
    if (r.end) return r;
    if constexpr (StoreStopper<Host>) {
      if (host.StorePaused()) {
        r.pause = RunPause::Stored;
        return r;
      }
    }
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
    PlainRunPolicy plain;
    ScreenRunStop stop = RunOnScreen(m, host, run, clock, steps, plain);
    end = stop.end ? *stop.end : RunEnd::StepLimit;
    // Where the blocks took no step the highlight is where the step loop too left it,
    // and drawing it again would move the cursor before a step loop's first frame.
    if (stop.blocksMoved && (*end == RunEnd::Stopped || *end == RunEnd::StepLimit))
      ShowPointer(host, run, IpCell(m), true);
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
  RunEnd end = RunSteps(m, host, steps, clock);
  EndRun(m, host);
  return RunOutcome{end, maxSteps - steps};
}

}  // namespace setkohod
