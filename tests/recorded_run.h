#pragma once
// A timeline's recorded run for the tests of what the recording keeps: the
// answers from a fixed list, looks for keys rare enough that long runs go by blocks, and
// checkpoints spaced as the test needs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/timeline.h"
#include "test_host.h"

namespace setkohod::testing {

struct QuietHost : TestHost {
  using TestHost::TestHost;
  int PollEvery() { return 1 << 16; }
};

struct Recorded {
  Recorded(const std::vector<std::string>& rows, const std::vector<uint8_t>& answers, size_t points, uint64_t spacing)
      : d(std::make_unique<Timeline>(*m, RunHistory(points, spacing))) {
    PlaceProgram(*m, rows);
    host.numbers.assign(answers.begin(), answers.end());
    host.chars.assign(answers.begin(), answers.end());
    d->Begin(rec);
  }
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  QuietHost host{*m};
  std::unique_ptr<Timeline> d;
  RecordingHost<QuietHost> rec{host, *d};
};

}  // namespace setkohod::testing
