// Steps per second of the run loop on the bench programs: headless, as the runner
// runs them, and full-screen, drawing every step into the in-memory screen with
// frames handed to a backend that shows nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "console/console.h"
#include "interpreter/program_file.h"
#include "interpreter/run.h"
#include "ui/app.h"
#include "ui/screen_host.h"

namespace setkohod {
namespace {

const char* const kPrograms[] = {"cell_counters", "stack_arithmetic", "string_mode", "self_modifying",
                                 "trampolines"};

// The headless runner's host without output: the bench programs print nothing.
struct QuietHost {
  Machine& m;
  void DrawField() {}
  void DrawCell(int, int) {}
  void ShowOutput() { TrimOutputLine(m.OutputLine); }
  void Printed(std::string_view) {}
  std::optional<uint8_t> ReadNumber() { return std::nullopt; }
  std::optional<uint8_t> ReadChar() { return std::nullopt; }
};

class NullBackend : public Backend {
 public:
  void Present(const Screen&) override { ++frames; }
  PollResult Poll(KeyQueue&, int) override { return {}; }
  uint64_t NowMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  [[noreturn]] void Exit(int) override { std::abort(); }
  uint64_t frames = 0;
};

std::unique_ptr<Machine> Load(const std::string& name) {
  auto m = std::make_unique<Machine>();
  FileStatus status = LoadProgram(*m, std::string(SETKOHOD_BENCH_PROGRAMS) + "/" + name + ".bf");
  if (!status.ok()) std::abort();
  return m;
}

// Steps to "@", counted once; the timed runs do not count.
uint64_t StepsOf(const std::string& name) {
  auto m = Load(name);
  QuietHost host{*m};
  return RunProgram(*m, host, kNoStepLimit).steps;
}

void Headless(benchmark::State& state, std::string name) {
  uint64_t steps = StepsOf(name);
  auto m = Load(name);
  for (auto _ : state) {
    QuietHost host{*m};
    if (RunProgram(*m, host).end != RunEnd::Halted) state.SkipWithError("did not halt");
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps * state.iterations()));
}

void FullScreen(benchmark::State& state, std::string name) {
  uint64_t steps = StepsOf(name);
  NullBackend backend;
  Console console(backend);
  auto app = std::make_unique<App>(console);
  app->m = *Load(name);
  for (auto _ : state) {
    ScreenHost host{*app};
    if (RunProgram(app->m, host).end != RunEnd::Halted) state.SkipWithError("did not halt");
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps * state.iterations()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(backend.frames), benchmark::Counter::kIsRate);
}

int Register() {
  for (const char* name : kPrograms) {
    benchmark::RegisterBenchmark((std::string("headless/") + name).c_str(), Headless, name)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark((std::string("fullscreen/") + name).c_str(), FullScreen, name)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
  }
  return 0;
}
const int kRegistered = Register();

}  // namespace
}  // namespace setkohod

BENCHMARK_MAIN();
