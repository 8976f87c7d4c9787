#pragma once
// The compiled run loop against the step-by-step one on one machine: the same end,
// steps, grid, stack, pointer, output and host calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "test_host.h"

namespace setkohod::testing::compiled {

struct Result {
  RunOutcome outcome;
  std::unique_ptr<Machine> m;
  std::string log;
};

// maxSteps 0 runs without a limit; both loops are given the same machine.
inline Result RunWith(bool compiled, const Machine& start, const std::vector<uint8_t>& input, uint64_t maxSteps) {
  Result r{{}, std::make_unique<Machine>(start), {}};
  LogHost host{*r.m, {input.begin(), input.end()}, {}};
  if (maxSteps == 0) {  // the blocks uncounted
    r.outcome = compiled ? RunProgram(*r.m, host) : RunProgramStepByStep(*r.m, host, kNoStepLimit);
    r.outcome.steps = 0;
  } else {
    r.outcome = compiled ? RunProgram(*r.m, host, maxSteps) : RunProgramStepByStep(*r.m, host, maxSteps);
  }
  r.log = std::move(host.log);
  return r;
}

inline std::string Stack(const Machine& m) {
  std::string s = std::to_string(m.Stack.Count()) + ":";
  for (int i = 1; i <= m.Stack.Count(); ++i) s += std::to_string(m.Stack.Slot(i)) + " ";
  return s;
}

// Both loops twice in a row (the second run starts on the first one's stack).
inline void ExpectSame(const Machine& start, const std::vector<uint8_t>& input, uint64_t maxSteps,
                       const std::string& what) {
  SCOPED_TRACE(what + ", steps " + std::to_string(maxSteps));
  Result a = RunWith(false, start, input, maxSteps);
  Result b = RunWith(true, start, input, maxSteps);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(static_cast<int>(a.outcome.end), static_cast<int>(b.outcome.end)) << "run " << run;
    ASSERT_EQ(a.outcome.steps, b.outcome.steps) << "run " << run;
    ASSERT_EQ(a.m->IpX, b.m->IpX) << "run " << run;
    ASSERT_EQ(a.m->IpY, b.m->IpY) << "run " << run;
    ASSERT_EQ(a.m->IpDir, b.m->IpDir) << "run " << run;
    ASSERT_EQ(a.m->StringMode, b.m->StringMode) << "run " << run;
    ASSERT_EQ(Stack(*a.m), Stack(*b.m)) << "run " << run;
    ASSERT_EQ(a.m->OutputLine.view(), b.m->OutputLine.view()) << "run " << run;
    ASSERT_EQ(a.m->RandomState, b.m->RandomState) << "run " << run;
    ASSERT_EQ(a.m->Playfield, b.m->Playfield) << "run " << run;
    ASSERT_EQ(a.log, b.log) << "run " << run;
    if (run == 0) {
      a = RunWith(false, *a.m, input, maxSteps);
      b = RunWith(true, *b.m, input, maxSteps);
    }
  }
}

}  // namespace setkohod::testing::compiled
