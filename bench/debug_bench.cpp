// Debugging mode's costs: a recorded run at delay 0 against the plain full-screen run
// (fullscreen/*), the whole debugged run with its panel, the same with breakpoints on
// cells the run never reaches and with watches on cells it never writes, and the time
// of a step back, of a return to the previous breakpoint, of who wrote a cell, of a
// jump back and on again, of opening the run again after its end, of the heat map's
// counts and of a paused key in the heat map, at the end of a run of 10^10 steps and at the end of its last whole
// stretch between checkpoints, with the memory its recording holds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "console/console.h"
#include "debugger/counts.h"
#include "debugger/timeline.h"
#include "files/program_file.h"
#include "interpreter/observed_run.h"
#include "ui/app.h"
#include "ui/debug_mode.h"
#include "ui/debug_panel.h"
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
  RunObserved(*m, host, kNoStepLimit, [&](uint64_t, const Machine& at, uint8_t) { seen[IpCell(at)] = 1; });
  std::vector<uint32_t> cells;
  for (uint32_t i = 0; i < kFieldCells && cells.size() < n; ++i)
    if (!seen[i]) cells.push_back(i);
  return cells;
}

// Up to n cells no "p" of the run writes, for watches that never stop it.
std::vector<uint32_t> UnwrittenCells(const Machine& program, size_t n) {
  struct Writes : QuietHost {
    std::vector<uint8_t> written = std::vector<uint8_t>(kFieldCells);
    void CellPut(uint32_t cell, uint8_t, uint8_t) { written[cell] = 1; }
    void CellGot(uint32_t, uint8_t) {}
  };
  auto m = std::make_unique<Machine>(program);
  Writes host{{*m}};
  RunProgram(*m, host);
  std::vector<uint32_t> cells;
  for (uint32_t i = kFieldCells; i-- > 0 && cells.size() < n;)
    if (!host.written[i]) cells.push_back(i);
  return cells;
}

void Recorded(benchmark::State& state, std::string name, bool breakpoints, bool watches) {
  auto program = Load(name);
  std::vector<uint32_t> stops = breakpoints ? UnvisitedCells(*program, 16) : std::vector<uint32_t>{};
  std::vector<uint32_t> watched = watches ? UnwrittenCells(*program, 16) : std::vector<uint32_t>{};
  NullBackend backend;
  Console console(backend);
  auto app = std::make_unique<App>(console);
  app->m = *program;
  uint64_t steps = 0;
  for (auto _ : state) {
    ScreenHost screen{*app};
    auto d = std::make_unique<Timeline>(app->m);
    RecordingHost<ScreenHost> host{screen, *d};
    d->Begin(host);
    for (uint32_t cell : stops) d->SetBreakpoint(cell, true);
    for (uint32_t cell : watched) d->SetWatch(cell, true);
    if (d->Go(host, kNoStepLimit).end != RunEnd::Halted) state.SkipWithError("did not halt");
    EndRun(app->m, host);
    steps += d->Step();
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
    steps += app->Debugging().Session.Step();
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps));
}

// A run of 10^10 steps paused at its end, made once: "p" and "g" on every pass of its
// loop, after a first row it goes over once.
struct LongRun {
  static constexpr uint64_t kSteps = 10'000'000'000;
  static constexpr uint32_t kLoopCell = kFieldWidth + 1;         // the loop's ">"
  static constexpr uint32_t kFirstCell = 1;                      // the "v", at step 1 only
  static constexpr uint32_t kCounterCell = 4 * kFieldWidth + 1;  // (1, 4), the loop's "p" writes it
  NullBackend backend;
  Console console{backend};
  std::unique_ptr<App> app = std::make_unique<App>(console);
  std::unique_ptr<ScreenHost> screen;
  Timeline* d = nullptr;  // the app's own, as the heat map asks it
  std::unique_ptr<RecordingHost<ScreenHost>> host;

  explicit LongRun(std::initializer_list<const char*> rows) {
    int y = 1;
    for (const char* row : rows) {
      for (int x = 0; row[x]; ++x) app->m.Cell(x + 1, y) = static_cast<uint8_t>(row[x]);
      ++y;
    }
    screen = std::make_unique<ScreenHost>(*app);
    d = &app->Debugging().Session;
    host = std::make_unique<RecordingHost<ScreenHost>>(*screen, *d);
    d->Begin(*host);
    d->Go(*host, kSteps);
  }
  void BreakAt(uint32_t cell) {
    for (uint32_t i = 0; i < kFieldCells; ++i) d->SetBreakpoint(i, i == cell);
  }
  static LongRun& Get() {
    static LongRun run{">v", " >14g1+14p v", " ^         <"};
    return run;
  }
  // A run that keeps its stack at 3000 values and prints on every pass: each checkpoint
  // holds a full stack and the panel's whole output, the recording at its largest.
  static LongRun& DeepOutput() {
    static LongRun run{">1:.v", "^   <"};
    return run;
  }
};

// The process's peak resident memory so far.
double PeakResidentMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024;  // KiB
}

// lastStretch: from the step before the last checkpoint, where the replay is of a whole
// stretch, rather than from the end.
void StepBackAtTheEnd(benchmark::State& state, bool lastStretch, LongRun& (*which)()) {
  LongRun& run = which();
  uint64_t end = run.d->Step(), at = lastStretch ? run.d->History().LastCheckpoint() - 1 : end;
  run.d->Seek(*run.host, at);
  for (auto _ : state) {
    run.d->Seek(*run.host, run.d->Step() - 1);
    state.PauseTiming();
    run.d->Go(*run.host, 1, -1, false);
    state.ResumeTiming();
  }
  state.counters["steps"] = static_cast<double>(run.d->Step());
  state.counters["history MiB"] = static_cast<double>(run.d->History().Bytes()) / (1 << 20);
  state.counters["peak resident MiB"] = PeakResidentMiB();
  run.d->Seek(*run.host, end);
}

// expected: the step of the breakpoint's last visit, or 0 for one a loop's pass back.
// lastStretch: from the step before the last checkpoint, where the stretch to search
// is a whole one, rather than from the end.
void BackToTheBreakpointAtTheEnd(benchmark::State& state, uint32_t cell, uint64_t expected, bool lastStretch) {
  LongRun& run = LongRun::Get();
  run.BreakAt(cell);
  uint64_t end = run.d->Step(), at = lastStretch ? run.d->History().LastCheckpoint() - 1 : end;
  run.d->Seek(*run.host, at);
  for (auto _ : state) {
    run.d->Seek(*run.host, run.d->PreviousBreak());
    state.PauseTiming();
    if (expected != 0 ? run.d->Step() != expected : at - run.d->Step() > 20)
      state.SkipWithError("not at the breakpoint");
    run.d->Seek(*run.host, at);
    state.ResumeTiming();
  }
  run.d->Seek(*run.host, end);
}

// F10 at the end: the loop's counter cell, written on every pass, or a cell never
// written (every stretch's set says so at once).
void WhoWroteAtTheEnd(benchmark::State& state, uint32_t cell, bool lastStretch) {
  LongRun& run = LongRun::Get();
  uint64_t end = run.d->Step(), at = lastStretch ? run.d->History().LastCheckpoint() - 1 : end;
  run.d->Seek(*run.host, at);
  CellSet one;
  one.Add(cell);
  for (auto _ : state) {
    std::optional<uint64_t> wrote = run.d->LastWriteBefore(one, run.d->Step());
    benchmark::DoNotOptimize(wrote);
    if (cell == LongRun::kCounterCell && (!wrote || at - *wrote > 20)) state.SkipWithError("not the last write");
  }
  run.d->Seek(*run.host, end);
}

// Ctrl-G to the middle of the run and F8 back to its end, each a replay from the
// checkpoint before.
void JumpBackAndOn(benchmark::State& state) {
  LongRun& run = LongRun::Get();
  uint64_t end = run.d->Step();
  for (auto _ : state) {
    run.d->Seek(*run.host, end / 2 + 12345);
    run.d->Seek(*run.host, end);
  }
  state.counters["jumps"] = 2;
  if (run.d->Step() != end) state.SkipWithError("not back at the end");
}

// F6 in the editor after the end: the grid the program's again, then the step before.
void OpenAgainAfterTheEnd(benchmark::State& state) {
  LongRun& run = LongRun::Get();
  uint64_t end = run.d->Step();
  for (auto _ : state) {
    state.PauseTiming();
    run.d->Seek(*run.host, end);
    EndRun(run.app->m, *run.host);
    state.ResumeTiming();
    run.d->Seek(*run.host, end - 1);
  }
  run.d->Seek(*run.host, end);
}

// The heat map's counts at the end, and at the step before the next counts kept, the
// longest replay there is.
void HeatAtTheEnd(benchmark::State& state, bool longest) {
  LongRun& run = LongRun::Get();
  uint64_t end = run.d->Step();
  uint64_t kept = run.d->CountsBefore(end).step;
  uint64_t at = longest ? kept - 1 : end;
  ExecutionCounts heat;
  // Two steps in turn: the counts of the step asked for last are kept, not replayed.
  uint64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(heat.At(*run.d, at - (n++ & 1))[LongRun::kLoopCell]);
  state.counters["replayed Msteps"] = static_cast<double>(at - run.d->CountsBefore(at).step) / 1e6;
  state.counters["counts MiB"] = static_cast<double>(run.d->CountsBytes()) / (1 << 20);
}

// A paused key that moves the cursor in the heat map at the end of the run: the map at
// the step shown, the grid and the panel drawn as the paused screen draws them before
// every key. The first look at a step replays (heat/1e10); the keys after it look up.
void PausedKeyInTheHeatMap(benchmark::State& state) {
  LongRun& run = LongRun::Get();
  App& app = *run.app;
  app.Debug = true;
  DebugMode& mode = app.Debugging();
  mode.HeatView = true;
  uint64_t at = run.d->Step();
  ShowHeat(mode, at);
  auto cell = static_cast<int32_t>(LongRun::kLoopCell);
  for (auto _ : state) {
    ShowHeat(mode, at);
    run.screen->DrawField();
    DrawDebugPanel(app.con.screen, app.windows, mode, PanelView{DebugState::Paused, cell, {}});
    cell = (cell + 1) % kFieldCells;
  }
  if (mode.HeatCounts()[LongRun::kLoopCell] == 0) state.SkipWithError("no counts");
  mode.HeatView = false;
  ShowMarks(mode);
}

int Register() {
  for (const char* name : kPrograms) {
    benchmark::RegisterBenchmark((std::string("recorded/") + name).c_str(), Recorded, name, false, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark((std::string("breakpoints/") + name).c_str(), Recorded, name, true, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark((std::string("watches/") + name).c_str(), Recorded, name, true, true)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark((std::string("debugged/") + name).c_str(), Debugged, name)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
  }
  struct StepBack {
    const char* name;
    bool lastStretch;
    LongRun& (*which)();
  };
  for (const StepBack& b :
       {StepBack{"step-back/1e10", false, &LongRun::Get}, StepBack{"step-back/whole-stretch/1e10", true, &LongRun::Get},
        StepBack{"step-back/deep-output/1e10", false, &LongRun::DeepOutput},
        StepBack{"step-back/whole-stretch/deep-output/1e10", true, &LongRun::DeepOutput}})
    benchmark::RegisterBenchmark(b.name, StepBackAtTheEnd, b.lastStretch, b.which)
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
  benchmark::RegisterBenchmark("who-wrote/1e10", WhoWroteAtTheEnd, LongRun::kCounterCell, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("who-wrote/whole-stretch/1e10", WhoWroteAtTheEnd, LongRun::kCounterCell, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("who-wrote/never/1e10", WhoWroteAtTheEnd, LongRun::kFirstCell, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("goto-and-back/1e10", JumpBackAndOn)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("open-after-end/1e10", OpenAgainAfterTheEnd)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("heat/1e10", HeatAtTheEnd, false)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("heat/longest/1e10", HeatAtTheEnd, true)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("heat/paused-key/1e10", PausedKeyInTheHeatMap)->Unit(benchmark::kMicrosecond);
  return 0;
}
const int kRegistered = Register();

}  // namespace
}  // namespace setkohod
