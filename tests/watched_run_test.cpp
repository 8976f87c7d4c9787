// The tracer's run, a cell at a time with a watcher, against the step loop: the same
// grid, stack and input must give the same end, steps, machine, output and host calls,
// and the watcher must see every executed cell once, in order.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/program_file.h"
#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "interpreter/watched_run.h"
#include "test_host.h"

namespace setkohod {
namespace {

using testing::LogHost;

std::string State(const Machine& m, RunOutcome o, const std::string& log) {
  std::ostringstream s;
  s << static_cast<int>(o.end) << " " << o.steps << " at " << int{m.IpX} << "," << int{m.IpY} << " dir "
    << int{m.IpDir} << (m.StringMode ? " string" : "") << " random " << m.RandomState << " out '"
    << m.OutputLine.view() << "' log " << log << " stack";
  for (int i = 1; i <= m.Stack.Count(); ++i) s << " " << int{m.Stack.Slot(i)};
  s.write(reinterpret_cast<const char*>(m.Playfield.data()), static_cast<std::streamsize>(m.Playfield.size()));
  return s.str();
}

void ExpectSame(const Machine& start, const std::vector<uint8_t>& input, uint64_t maxSteps, const std::string& what) {
  SCOPED_TRACE(what + ", steps " + std::to_string(maxSteps));
  auto a = std::make_unique<Machine>(start), b = std::make_unique<Machine>(start);
  LogHost hostA{*a, {input.begin(), input.end()}, {}}, hostB{*b, {input.begin(), input.end()}, {}};
  RunOutcome stepped = RunProgramStepByStep(*a, hostA, maxSteps);
  uint64_t seen = 0;
  bool inOrder = true;
  RunOutcome watched = RunWatched(*b, hostB, maxSteps, [&](uint64_t step, const Machine& m, uint8_t c) {
    inOrder = inOrder && step == seen + 1 && c == m.Cell(m.IpX, m.IpY);
    seen = step;
  });
  ASSERT_EQ(State(*a, stepped, hostA.log), State(*b, watched, hostB.log));
  ASSERT_TRUE(inOrder);
  ASSERT_EQ(seen, watched.steps);
}

TEST(WatchedRun, ProgramFilesOfTheTestsAndBenchmarks) {
  int programs = 0;
  for (const char* dir : {SETKOHOD_TEST_DATA "/programs", SETKOHOD_TEST_DATA "/../bench/programs"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".bf") continue;
      Machine m;
      ASSERT_TRUE(LoadProgram(m, entry.path().string()).ok()) << entry.path();
      for (uint64_t steps : {1, 57, 1000, 200000}) ExpectSame(m, std::vector<uint8_t>(20, 3), steps, entry.path().filename());
      ++programs;
    }
  }
  EXPECT_GT(programs, 10);
}

// Random grids of commands, small enough that loops and self-modification are common.
TEST(WatchedRun, RandomGrids) {
  std::mt19937 rng(20261223);
  int ends[5] = {};
  for (int n = 0; n < 2000; ++n) {
    Machine m;
    std::vector<uint8_t> input;
    testing::RandomGrid(rng, m, input);
    uint64_t steps = 1 + rng() % 20000;
    ExpectSame(m, input, steps, "random grid " + std::to_string(n));
    if (::testing::Test::HasFatalFailure()) return;
    LogHost host{m, {input.begin(), input.end()}, {}};
    ++ends[static_cast<int>(RunWatched(m, host, steps, [](uint64_t, const Machine&, uint8_t) {}).end)];
  }
  // Every way a run ends was met, Esc aside.
  for (RunEnd e : {RunEnd::Halted, RunEnd::DivisionByZero, RunEnd::InputEnded, RunEnd::StepLimit})
    EXPECT_GT(ends[static_cast<int>(e)], 20) << static_cast<int>(e);
}

}  // namespace
}  // namespace setkohod
