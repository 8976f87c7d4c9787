// Stepping back through a recorded run: any step reached backwards is the step a fresh
// run reaches forwards with the same answers, and going forward again gets back to
// where the run was, without asking for input twice.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "interpreter/debug_run.h"
#include "test_host.h"

namespace setkohod::testing {
namespace {

// Keys never come; answers come from a fixed list; looks for keys are rare, so that
// long runs go by whole blocks.
struct QuietTestHost : TestHost {
  using TestHost::TestHost;
  int PollEvery() { return 1 << 16; }
};

struct Session {
  explicit Session(const std::vector<std::string>& rows, const std::vector<uint8_t>& answers) {
    PlaceProgram(*m, rows);
    host.numbers.assign(answers.begin(), answers.end());
    host.chars.assign(answers.begin(), answers.end());
    DebugBegin(*d, rec);
  }
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  QuietTestHost host{*m};
  std::unique_ptr<DebugRun> d = std::make_unique<DebugRun>(*m);
  RecordingHost<QuietTestHost> rec{host, *d};

  DebugGoResult Forward(uint64_t steps) { return DebugGo(*d, rec, steps, -1, false); }
  size_t AnswersLeft() const { return host.numbers.size() + host.chars.size(); }
};

// Everything a step back must put back.
void ExpectSameState(const Session& a, const Session& b) {
  EXPECT_EQ(a.d->step, b.d->step);
  EXPECT_EQ(a.m->Playfield, b.m->Playfield);
  ASSERT_EQ(a.m->Stack.Count(), b.m->Stack.Count());
  for (int i = 1; i <= a.m->Stack.Count(); ++i) ASSERT_EQ(a.m->Stack.Slot(i), b.m->Stack.Slot(i)) << "slot " << i;
  EXPECT_EQ(a.m->OutputLine.view(), b.m->OutputLine.view());
  EXPECT_EQ(a.m->IpX, b.m->IpX);
  EXPECT_EQ(a.m->IpY, b.m->IpY);
  EXPECT_EQ(a.m->IpDir, b.m->IpDir);
  EXPECT_EQ(a.m->StringMode, b.m->StringMode);
  EXPECT_EQ(a.m->RandomState, b.m->RandomState);
  EXPECT_EQ(a.d->nextInput, b.d->nextInput);
  EXPECT_TRUE(a.d->watch == b.d->watch);
}

std::vector<uint8_t> Answers(uint32_t seed, size_t n) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

// Forward n, back k one step at a time or at once, compared with a fresh run of n - k;
// then forward k again, compared with the run before it went back.
void CheckBackAndForth(const std::vector<std::string>& rows, uint32_t seed, uint64_t n, uint64_t k, bool oneByOne) {
  std::vector<uint8_t> answers = Answers(seed, 4096);
  Session run(rows, answers);
  if (run.Forward(n).end) return;  // ended early: nothing to go back over at its end
  Session before(rows, answers);
  before.Forward(n);
  if (oneByOne)
    for (uint64_t i = 0; i < k; ++i) DebugSeek(*run.d, run.rec, run.d->step - 1);
  else
    DebugSeek(*run.d, run.rec, n - k);
  Session fresh(rows, answers);
  fresh.Forward(n - k);
  ExpectSameState(run, fresh);
  size_t left = run.AnswersLeft();
  run.Forward(k);
  EXPECT_EQ(run.AnswersLeft(), left) << "answers taken again from the host";
  ExpectSameState(run, before);
}

// p rewrites the loop it runs in, ? steers at random, & and ~ read, output wraps.
const std::vector<std::string> kFixed = {
    R"(v    >  &  :  .  ~  ,  11g1+11p  v)",
    R"(>  ? ^                           )",
    R"(   >  45*  "x"  \  2  p  ^       )",
    R"(   v                       <     )",
    R"(   >  11g  .  1  ^               )",
};

TEST(StepBack, FixedProgramAtManyPointsEqualsAFreshRun) {
  struct Case {
    uint64_t n, k;
    bool oneByOne;
  } cases[] = {{1, 1, true}, {10, 3, true}, {200, 150, true}, {5000, 1, false},
               {20000, 19999, false}, {70000, 40000, false}, {70000, 25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " k " + std::to_string(c.k));
    CheckBackAndForth(kFixed, 7, c.n, c.k, c.oneByOne);
  }
}

TEST(StepBack, RandomProgramsEqualFreshRuns) {
  const std::string kBytes = "0123456789+-*/%!`><^v?_|:\\$.,#pg&~\"  @";
  std::mt19937 gen(2026);
  int reached = 0;
  for (int program = 0; program < 120; ++program) {
    std::vector<std::string> rows(6, std::string(12, ' '));
    for (std::string& row : rows)
      for (char& ch : row) ch = kBytes[gen() % kBytes.size()];
    rows[0][0] = '>';
    uint64_t n = 1 + gen() % 60000, k = 1 + gen() % n;
    SCOPED_TRACE("program " + std::to_string(program));
    Session probe(rows, Answers(program, 4096));
    if (!probe.Forward(n).end) ++reached;
    CheckBackAndForth(rows, static_cast<uint32_t>(program), n, k, k < 20);
  }
  EXPECT_GT(reached, 20);  // enough of them run long enough to go back over
}

// Past the first thinning of the checkpoints: a long run of blocks through "p".
TEST(StepBack, BackOverALongRunEqualsAFreshRun) {
  const std::vector<std::string> rows = {R"(>11g1+11p v)", R"(^    ?    <)"};
  const uint64_t n = RunHistory::kMaxPoints * RunHistory::kFirstSpacing + 12345;
  Session run(rows, {});
  ASSERT_FALSE(run.Forward(n).end);
  EXPECT_GT(run.d->history.Spacing(), RunHistory::kFirstSpacing);
  EXPECT_LE(run.d->history.Points(), RunHistory::kMaxPoints);
  DebugSeek(*run.d, run.rec, run.d->step - 1);
  DebugSeek(*run.d, run.rec, 5000000);
  Session fresh(rows, {});
  fresh.Forward(5000000);
  ExpectSameState(run, fresh);
}

TEST(StepBack, HistoryStaysBoundedAndFindsTheCheckpointBefore) {
  auto p = std::make_unique<RunPoint>();
  RunHistory h;
  h.Start(*p);
  for (int i = 0; i < 3 * static_cast<int>(RunHistory::kMaxPoints); ++i) {
    p->step = h.NextCheckpoint();
    h.Checkpoint(*p);
    ASSERT_LE(h.Points(), RunHistory::kMaxPoints);
  }
  for (uint64_t step : {uint64_t{0}, uint64_t{1}, p->step / 3, p->step - 1, p->step, p->step + 99}) {
    const RunPoint& before = h.Before(step);
    EXPECT_LE(before.step, step);
    EXPECT_LT(step - before.step, std::max(h.Spacing(), step - p->step + 1));
  }
  // What 10^10 steps cost: the checkpoints' number is bounded whatever the run.
  static_assert(sizeof(RunPoint) * RunHistory::kMaxPoints < 40u << 20);
}

TEST(StepBack, PreviousBreakIsTheLastVisitOfABreakpointOrTheStart) {
  const std::vector<std::string> rows = {R"(>1+:v)", R"(^   <)"};
  Session run(rows, {});
  run.Forward(25);  // the loop takes 10 steps; (5,1) is reached at steps 4, 14 and 24
  EXPECT_EQ(PreviousBreak(*run.d), 0u);
  run.d->SetBreakpoint(4, true);
  EXPECT_EQ(PreviousBreak(*run.d), 24u);
  DebugSeek(*run.d, run.rec, 24);
  EXPECT_EQ(PreviousBreak(*run.d), 14u);
  DebugSeek(*run.d, run.rec, 4);
  EXPECT_EQ(PreviousBreak(*run.d), 0u);
}

TEST(DebugGo, BreakpointPausesBeforeTheCellAtEverySpeedAndTargetToo) {
  const std::vector<std::string> rows = {R"(1.2.3.4.@)"};
  for (uint16_t delay : {0, 10, 300, 1000, 30000}) {
    SCOPED_TRACE(delay);
    Session run(rows, {});
    run.m->StepDelay = delay;
    run.d->SetBreakpoint(4, true);  // the "3"
    DebugGoResult r = DebugGo(*run.d, run.rec, kNoStepLimit);
    EXPECT_FALSE(r.end);
    EXPECT_EQ(r.pause, DebugPause::Breakpoint);
    EXPECT_EQ(run.m->IpX, 5);
    EXPECT_EQ(run.d->step, 4u);
    EXPECT_EQ(run.host.printed, " 1 2");
    r = DebugGo(*run.d, run.rec, kNoStepLimit, 7);  // on from the breakpoint, to the "."
    EXPECT_EQ(r.pause, DebugPause::Breakpoint);
    EXPECT_EQ(run.m->IpX, 8);
    EXPECT_EQ(run.host.printed, " 1 2 3");
    EXPECT_EQ(DebugGo(*run.d, run.rec, kNoStepLimit).end, RunEnd::Halted);
  }
}

}  // namespace
}  // namespace setkohod::testing
