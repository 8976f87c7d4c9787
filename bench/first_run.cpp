// One whole run at delay 0 as the full-screen program makes it, in a process of its
// own: the plain run (F9) or the debugged one (F9 under --debug, its panel and
// recording included), first in the process, as a user's first run is; or, to set
// beside them, the headless run the runner makes. Prints the
// milliseconds and the minor page faults of the run alone; bench/first_run.sh runs it
// in fresh processes and compares them.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "console/console.h"
#include "interpreter/run.h"
#include "ui/app.h"
#include "ui/debugger.h"
#include "ui/driver.h"
#include "ui/screen_host.h"

namespace setkohod {
namespace {

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

int Main(int argc, char** argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "plain" && mode != "debug" && mode != "headless") {
    std::fprintf(stderr, "usage: setkohod-first-run plain|debug|headless PROGRAM\n");
    return 2;
  }
  bool debug = mode == "debug";
  auto program = bench::Load(argv[2]);
  bench::NullBackend backend;
  Console console(backend);
  auto app = std::make_unique<App>(console);
  StartUp(*app);
  app->Debug = debug;
  app->m = *program;
  long faults = MinorFaults();
  auto start = std::chrono::steady_clock::now();
  if (debug) {
    DebugRunProgram(*app, DebugStart::Go);
  } else if (mode == "headless") {
    bench::QuietHost host{app->m};
    RunProgram(app->m, host);
  } else {
    ScreenHost host{*app};
    SaveBackup(app->m);
    RunProgram(app->m, host);
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f %ld\n", ms, MinorFaults() - faults);
  return 0;
}

}  // namespace
}  // namespace setkohod

int main(int argc, char** argv) { return setkohod::Main(argc, argv); }
