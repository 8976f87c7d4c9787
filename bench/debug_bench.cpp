// Debugging mode's costs: a recorded run at delay 0 against the plain full-screen run
// (fullscreen/*), the whole debugged run with its panel, the same with breakpoints on
// cells the run never reaches, and the
// time of a step back and of a return to the previous breakpoint at the end of a run
// of 10^10 steps and at the end of its last whole stretch between checkpoints (a
// breakpoint on its loop, and one it went over only at its start), with the memory its
// recording holds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "console/console.h"
#include "debugger/break_search.h"
#include "debugger/session.h"
#include "files/program_file.h"
#include "interpreter/watched_run.h"
#include "ui/app.h"
#include "ui/debugger.h"
#include "ui/driver.h"
#include "ui/screen_host.h"

namespace setkohod {
namespace {

using bench::kPrograms;
using bench::Load;
using bench::NullBackend;
using bench::QuietHost;

// Up to n cells the run never executes, for breakpoints that never stop it.
std::vector<uint32_t> UnvisitedCells(const Machine& program, size_t n) {
  auto m = std::make_unique<Machine>(program);
  QuietHost host{*m};
  std::vector<uint8_t> seen(kFieldCells);
  RunWatched(*m, host, kNoStepLimit, [&](uint64_t, const Machine& at, uint8_t) { seen[IpCell(at)] = 1; });
  std::vector<uint32_t> cells;
  for (uint32_t i = 0; i < kFieldCells && cells.size() < n; ++i)
    if (!seen[i]) cells.push_back(i);
  return cells;
}

void Recorded(benchmark::State& state, std::string name, bool breakpoints) {
  auto program = Load(name);
  std::vector<uint32_t> stops = breakpoints ? UnvisitedCells(*program, 16) : std::vector<uint32_t>{};
  NullBackend backend;
  Console console(backend);
  auto app = std::make_unique<App>(console);
  app->m = *program;
  uint64_t steps = 0;
  for (auto _ : state) {
    ScreenHost screen{*app};
    auto d = std::make_unique<DebugSession>(app->m);
    RecordingHost<ScreenHost> host{screen, *d};
    DebugBegin(*d, host);
    for (uint32_t cell : stops) d->SetBreakpoint(cell, true);
    if (DebugGo(*d, host, kNoStepLimit).end != RunEnd::Halted) state.SkipWithError("did not halt");
    EndRun(app->m, host);
    steps += d->step;
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps));
}

// The whole debugged run as F9 under --debug makes it: the debugger's own host, its
// panel drawn for the frames, its session kept from run to run as the program keeps it.
void Debugged(benchmark::State& state, std::string name) {
  auto program = Load(name);
  NullBackend backend;
  Console console(backend);
  auto app = std::make_unique<App>(console);
  StartUp(*app);
  app->Debug = true;
  app->m = *program;
  uint64_t steps = 0;
  for (auto _ : state) {
    DebugRunProgram(*app, DebugStart::Go);
    steps += app->DebugState().step;
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps));
}

// A run of 10^10 steps paused at its end, made once: "p" and "g" on every pass of its
// loop, after a first row it goes over once.
struct LongRun {
  static constexpr uint64_t kSteps = 10'000'000'000;
  static constexpr uint32_t kLoopCell = kFieldWidth + 1;  // the loop's ">"
  static constexpr uint32_t kFirstCell = 1;               // the "v", at step 1 only
  NullBackend backend;
  Console console{backend};
  std::unique_ptr<App> app = std::make_unique<App>(console);
  std::unique_ptr<ScreenHost> screen;
  std::unique_ptr<DebugSession> d;
  std::unique_ptr<RecordingHost<ScreenHost>> host;

  LongRun() {
    const char* rows[] = {">v", " >14g1+14p v", " ^         <"};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; rows[y][x]; ++x) app->m.Cell(x + 1, y + 1) = static_cast<uint8_t>(rows[y][x]);
    screen = std::make_unique<ScreenHost>(*app);
    d = std::make_unique<DebugSession>(app->m);
    host = std::make_unique<RecordingHost<ScreenHost>>(*screen, *d);
    DebugBegin(*d, *host);
    DebugGo(*d, *host, kSteps);
  }
  void BreakAt(uint32_t cell) {
    for (uint32_t i = 0; i < kFieldCells; ++i) d->SetBreakpoint(i, i == cell);
  }
  static LongRun& Get() {
    static LongRun run;
    return run;
  }
};

// lastStretch: from the step before the last checkpoint, where the replay is of a whole
// stretch, rather than from the end.
void StepBackAtTheEnd(benchmark::State& state, bool lastStretch) {
  LongRun& run = LongRun::Get();
  uint64_t end = run.d->step, at = lastStretch ? run.d->history.LastCheckpoint() - 1 : end;
  DebugSeek(*run.d, *run.host, at);
  for (auto _ : state) {
    DebugSeek(*run.d, *run.host, run.d->step - 1);
    state.PauseTiming();
    DebugGo(*run.d, *run.host, 1, -1, false);
    state.ResumeTiming();
  }
  state.counters["steps"] = static_cast<double>(run.d->step);
  state.counters["history MiB"] = static_cast<double>(run.d->history.Bytes()) / (1 << 20);
  DebugSeek(*run.d, *run.host, end);
}

// expected: the step of the breakpoint's last visit, or 0 for one a loop's pass back.
// lastStretch: from the step before the last checkpoint, where the stretch to search
// is a whole one, rather than from the end.
void BackToTheBreakpointAtTheEnd(benchmark::State& state, uint32_t cell, uint64_t expected, bool lastStretch) {
  LongRun& run = LongRun::Get();
  run.BreakAt(cell);
  uint64_t end = run.d->step, at = lastStretch ? run.d->history.LastCheckpoint() - 1 : end;
  DebugSeek(*run.d, *run.host, at);
  for (auto _ : state) {
    DebugSeek(*run.d, *run.host, PreviousBreak(*run.d));
    state.PauseTiming();
    if (expected != 0 ? run.d->step != expected : at - run.d->step > 20) state.SkipWithError("not at the breakpoint");
    DebugSeek(*run.d, *run.host, at);
    state.ResumeTiming();
  }
  DebugSeek(*run.d, *run.host, end);
}

int Register() {
  for (const char* name : kPrograms) {
    benchmark::RegisterBenchmark((std::string("recorded/") + name).c_str(), Recorded, name, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark((std::string("breakpoints/") + name).c_str(), Recorded, name, true)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark((std::string("debugged/") + name).c_str(), Debugged, name)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
  }
  benchmark::RegisterBenchmark("step-back/1e10", StepBackAtTheEnd, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("step-back/whole-stretch/1e10", StepBackAtTheEnd, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("previous-breakpoint/1e10", BackToTheBreakpointAtTheEnd, LongRun::kLoopCell, 0, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("previous-breakpoint/whole-stretch/1e10", BackToTheBreakpointAtTheEnd,
                               LongRun::kLoopCell, 0, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("previous-breakpoint/far/1e10", BackToTheBreakpointAtTheEnd, LongRun::kFirstCell, 1,
                               false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  return 0;
}
const int kRegistered = Register();

}  // namespace
}  // namespace setkohod
