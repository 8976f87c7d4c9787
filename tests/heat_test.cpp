// The counts of executions per cell at any step of a recorded run, against a fresh run
// by the step loop that counts every step: after long runs through thinned
// checkpoints, after steps back and runs on again over steps taken before.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "debugger/counts.h"
#include "debugger/timeline.h"
#include "interpreter/step.h"
#include "recorded_run.h"
#include "test_host.h"

namespace setkohod::testing {
namespace {

// The executions of each cell in the first n steps of a fresh run with these answers.
std::vector<uint64_t> CountsOf(const std::vector<std::string>& rows, const std::vector<uint8_t>& answers, uint64_t n) {
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, rows);
  QuietHost host(*m);
  host.numbers.assign(answers.begin(), answers.end());
  host.chars.assign(answers.begin(), answers.end());
  BeginRun(*m, host);
  std::vector<uint64_t> counts(kFieldCells);
  for (uint64_t i = 0; i < n; ++i) {
    ++counts[IpCell(*m)];
    if (Step(*m, host) != StepEnd::Go) break;
  }
  return counts;
}

void ExpectCounts(ExecutionCounts& heat, const Recorded& run, const std::vector<std::string>& rows,
                  const std::vector<uint8_t>& answers, uint64_t at) {
  std::vector<uint64_t> expected = CountsOf(rows, answers, at);
  const Timeline::Counts& got = heat.At(*run.d, at);
  for (int i = 0; i < kFieldCells; ++i) ASSERT_EQ(got[i], expected[i]) << "cell " << i << " at step " << at;
}

TEST(ExecutionCounts, EqualAFreshRunsCountsAtAnyStep) {
  const std::string kBytes = "0123456789+-*/%!`><^v?_|:\\$.,#pg&~\"  @ p#";
  std::mt19937 gen(31);
  std::vector<std::vector<std::string>> programs = {
      {R"(>11g1+11p v)", R"(^    ?    <)"},  // a loop that rewrites a cell on its way
      {R"(v    >  &  :  .  ~  ,  11g1+11p  v)", R"(>  ? ^                           )",
       R"(   >  45*  "x"  \  2  p  ^       )", R"(   v                       <     )",
       R"(   >  11g  .  1  ^               )"},
  };
  for (int program = 0; program < 40; ++program) {
    std::vector<std::string> rows(5, std::string(10, ' '));
    for (std::string& row : rows)
      for (char& ch : row) ch = kBytes[gen() % kBytes.size()];
    rows[0][0] = '>';
    programs.push_back(rows);
  }
  ExecutionCounts heat;
  int long_runs = 0;
  uint32_t seed = 0;
  for (const auto& rows : programs) {
    SCOPED_TRACE("program " + std::to_string(seed));
    std::mt19937 answersGen(++seed);
    std::vector<uint8_t> answers(4096);
    for (uint8_t& b : answers) b = static_cast<uint8_t>(answersGen());
    Recorded run(rows, answers, 8, 64);
    run.d->Go(run.rec, 20000, -1, false);
    const uint64_t reached = run.d->Step();
    long_runs += reached == 20000 && run.d->History().Spacing() > 64;
    for (uint64_t at : {reached, reached / 3, uint64_t{0}, reached > 1 ? reached - 1 : 0})
      ExpectCounts(heat, run, rows, answers, at);
    // Back, and on again over steps taken before and beyond them: each counted once.
    if (reached < 20000) continue;
    run.d->Seek(run.rec, 7777);
    ExpectCounts(heat, run, rows, answers, 7000);
    run.d->Go(run.rec, 20000, -1, false);
    ASSERT_EQ(run.d->Step(), 27777u);
    for (uint64_t at : {uint64_t{27777}, uint64_t{20001}, uint64_t{19999}}) ExpectCounts(heat, run, rows, answers, at);
  }
  EXPECT_GT(long_runs, 5);
}

// The counts of the last step asked for are kept, but only for the recording they came
// from: the same session's next run, with another program, counts anew.
TEST(ExecutionCounts, AStepAskedAgainIsCountedAnewInTheNextRecording) {
  const std::vector<std::string> first = {R"(>11g1+11p v)", R"(^         <)"};
  const std::vector<std::string> second = {R"(>    v)", R"(^ 1$ <)"};
  const std::vector<uint8_t> answers(16);
  Recorded run(first, answers, 8, 64);
  ExecutionCounts heat;
  run.d->Go(run.rec, 500, -1, false);
  ExpectCounts(heat, run, first, answers, 300);
  ExpectCounts(heat, run, first, answers, 300);  // asked again: the same counts
  PlaceProgram(*run.m, second);
  run.d->Begin(run.rec);
  run.d->Go(run.rec, 500, -1, false);
  ExpectCounts(heat, run, second, answers, 300);
}

}  // namespace
}  // namespace setkohod::testing
