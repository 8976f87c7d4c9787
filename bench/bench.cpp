// Steps per second of the run loop on the bench programs: headless, as the runner
// runs them, the same on a stack kept at its 3000 values, and full-screen at delay 0,
// on the in-memory screen with frames handed to a backend that shows nothing; at the
// end all side by side.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "console/console.h"
#include "files/program_file.h"
#include "interpreter/run.h"
#include "ui/app.h"
#include "ui/screen_host.h"

namespace setkohod {
namespace {

using bench::kPrograms;
using bench::Load;
using bench::NullBackend;
using bench::QuietHost;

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

// The same with the stack at its 3000 values all along: 2900 pushed before the run's
// 100 zeros, so that every push of the program drops the deepest value.
void Deep(benchmark::State& state, std::string name) {
  uint64_t steps = StepsOf(name);
  auto m = Load(name);
  for (auto _ : state) {
    state.PauseTiming();
    m->Stack = ValueStack{};
    for (int i = 0; i < ValueStack::kSlots - 100; ++i) PushValue(*m, static_cast<uint8_t>(i));
    state.ResumeTiming();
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
    benchmark::RegisterBenchmark((std::string("deep/") + name).c_str(), Deep, name)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
  }
  return 0;
}
const int kRegistered = Register();

// The console's report, and the steps per second of each run kept for the table.
class SideBySide : public benchmark::ConsoleReporter {
 public:
  SideBySide() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      auto slash = name.find('/'), end = name.find('/', slash + 1);
      if (slash == std::string::npos || run.error_occurred) continue;
      // Of repetitions, the mean (reported after them) is what the table shows.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      std::string program = name.substr(slash + 1, end - slash - 1);
      std::string kind = name.substr(0, slash);
      if (kind == "headless")
        rates_[program].headless = it->second.value;
      else if (kind == "fullscreen")
        rates_[program].screen = it->second.value;
      else if (kind == "deep")
        rates_[program].deep = it->second.value;
    }
  }
  void PrintTable() const {
    std::printf("\n%-20s %16s %16s %8s %8s\n", "program", "headless steps/s", "screen steps/s", "screen", "deep");
    for (const auto& [program, rate] : rates_) {
      auto share = [&](double r) { return rate.headless > 0 ? 100 * r / rate.headless : 0.0; };
      std::printf("%-20s %16.3g %16.3g %7.0f%% %7.0f%%\n", program.c_str(), rate.headless, rate.screen,
                  share(rate.screen), share(rate.deep));
    }
  }

 private:
  struct Rates {
    double headless = 0, screen = 0, deep = 0;
  };
  std::map<std::string, Rates> rates_;
};

}  // namespace
}  // namespace setkohod

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setkohod::SideBySide reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  benchmark::Shutdown();
}
