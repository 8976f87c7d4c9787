// The tracer's run, a cell at a time with an observer, against the step loop: the same
// grid, stack and input must give the same end, steps, machine, output and host calls,
// and the observer must see every executed cell once, in order.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "interpreter/machine.h"
#include "interpreter/observed_run.h"
#include "interpreter/run.h"
#include "observed_run_compare.h"
#include "test_host.h"

namespace setkohod {
namespace {

using testing::LogHost;
using testing::observed::ExpectSame;

// Random grids of commands, small enough that loops and self-modification are common.
TEST(ObservedRun, RandomGrids) {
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
    ++ends[static_cast<int>(RunObserved(m, host, steps, [](uint64_t, const Machine&, uint8_t) {}).end)];
  }
  // Every way a run ends was met, Esc aside.
  for (RunEnd e : {RunEnd::Halted, RunEnd::DivisionByZero, RunEnd::InputEnded, RunEnd::StepLimit})
    EXPECT_GT(ends[static_cast<int>(e)], 20) << static_cast<int>(e);
}

}  // namespace
}  // namespace setkohod
