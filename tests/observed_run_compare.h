#pragma once
// The tracer's run, a cell at a time with an observer, against the step loop on one
// machine: the same end, steps, machine, output and host calls, and the observer sees
// every executed cell once, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/machine.h"
#include "interpreter/observed_run.h"
#include "interpreter/run.h"
#include "test_host.h"

namespace setkohod::testing::observed {

inline std::string State(const Machine& m, RunOutcome o, const std::string& log) {
  std::ostringstream s;
  s << static_cast<int>(o.end) << " " << o.steps << " at " << int{m.IpX} << "," << int{m.IpY} << " dir " << int{m.IpDir}
    << (m.StringMode ? " string" : "") << " random " << m.RandomState << " out '" << m.OutputLine.view() << "' log "
    << log << " stack";
  for (int i = 1; i <= m.Stack.Count(); ++i) s << " " << int{m.Stack.Slot(i)};
  s.write(reinterpret_cast<const char*>(m.Playfield.data()), static_cast<std::streamsize>(m.Playfield.size()));
  return s.str();
}

inline void ExpectSame(const Machine& start, const std::vector<uint8_t>& input, uint64_t maxSteps,
                       const std::string& what) {
  SCOPED_TRACE(what + ", steps " + std::to_string(maxSteps));
  auto a = std::make_unique<Machine>(start), b = std::make_unique<Machine>(start);
  LogHost hostA{*a, {input.begin(), input.end()}, {}}, hostB{*b, {input.begin(), input.end()}, {}};
  RunOutcome stepped = RunProgramStepByStep(*a, hostA, maxSteps);
  uint64_t seen = 0;
  bool inOrder = true;
  RunOutcome observed = RunObserved(*b, hostB, maxSteps, [&](uint64_t step, const Machine& m, uint8_t c) {
    inOrder = inOrder && step == seen + 1 && c == m.Cell(m.IpX, m.IpY);
    seen = step;
  });
  ASSERT_EQ(State(*a, stepped, hostA.log), State(*b, observed, hostB.log));
  ASSERT_TRUE(inOrder);
  ASSERT_EQ(seen, observed.steps);
}

}  // namespace setkohod::testing::observed
