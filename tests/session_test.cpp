// Stepping back through a recorded run: any step reached backwards is the step a fresh
// run reaches forwards with the same answers, and going forward again gets back to
// where the run was, without asking for input twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "debugger/break_search.h"
#include "debugger/timeline.h"
#include "interpreter/observed_run.h"
#include "recorded_run.h"
#include "test_host.h"

namespace setkohod::testing {
namespace {

struct Session : Recorded {
  explicit Session(const std::vector<std::string>& rows, const std::vector<uint8_t>& answers,
                   size_t maxPoints = RunHistory::kMaxPoints, uint64_t firstSpacing = RunHistory::kFirstSpacing)
      : Recorded(rows, answers, maxPoints, firstSpacing) {}

  DebugGoResult Forward(uint64_t steps) { return d->Go(rec, steps, -1, false); }
  size_t AnswersLeft() const { return host.numbers.size() + host.chars.size(); }
};

// Everything a step back must put back.
void ExpectSameState(const Session& a, const Session& b) {
  EXPECT_EQ(a.d->Step(), b.d->Step());
  EXPECT_EQ(a.m->Playfield, b.m->Playfield);
  ASSERT_EQ(a.m->Stack.Count(), b.m->Stack.Count());
  for (int i = 1; i <= a.m->Stack.Count(); ++i) ASSERT_EQ(a.m->Stack.Slot(i), b.m->Stack.Slot(i)) << "slot " << i;
  EXPECT_EQ(a.m->OutputLine.view(), b.m->OutputLine.view());
  EXPECT_EQ(a.m->IpX, b.m->IpX);
  EXPECT_EQ(a.m->IpY, b.m->IpY);
  EXPECT_EQ(a.m->IpDir, b.m->IpDir);
  EXPECT_EQ(a.m->StringMode, b.m->StringMode);
  EXPECT_EQ(a.m->RandomState, b.m->RandomState);
  EXPECT_EQ(a.d->NextInput(), b.d->NextInput());
  EXPECT_TRUE(a.d->View() == b.d->View());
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
    for (uint64_t i = 0; i < k; ++i) run.d->Seek(run.rec, run.d->Step() - 1);
  else
    run.d->Seek(run.rec, n - k);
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
    R"(v    >  &  :  .  ~  ,  11g1+11p  v)", R"(>  ? ^                           )",
    R"(   >  45*  "x"  \  2  p  ^       )",  R"(   v                       <     )",
    R"(   >  11g  .  1  ^               )",
};

TEST(StepBack, FixedProgramAtManyPointsEqualsAFreshRun) {
  struct Case {
    uint64_t n, k;
    bool oneByOne;
  } cases[] = {{1, 1, true},          {10, 3, true},         {200, 150, true}, {5000, 1, false},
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
  const uint64_t spacing = uint64_t{1} << 16;  // a sixteenth of the usual, for a test's time
  const uint64_t n = RunHistory::kMaxPoints * spacing + 12345;
  Session run(rows, {}, RunHistory::kMaxPoints, spacing);
  ASSERT_FALSE(run.Forward(n).end);
  EXPECT_GT(run.d->History().Spacing(), spacing);
  EXPECT_LE(run.d->History().Points(), RunHistory::kMaxPoints);
  run.d->Seek(run.rec, run.d->Step() - 1);
  run.d->Seek(run.rec, 5000000);
  Session fresh(rows, {}, RunHistory::kMaxPoints, spacing);
  fresh.Forward(5000000);
  ExpectSameState(run, fresh);
}

// A loop that leaves a value more on each pass: the stack fills, and from then on every
// push drops the deepest value. Blocks run there (checked by the replay's single steps)
// and a step back still lands where a fresh run does.
TEST(StepBack, OnAStackAtItsBoundEqualsAFreshRun) {
  const std::vector<std::string> rows = {R"(>1-:2*3+:*7%9\:v)", R"(^              _^)"};
  struct Case {
    uint64_t n, k;
  } cases[] = {{100000, 1}, {100000, 77777}, {400000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " k " + std::to_string(c.k));
    CheckBackAndForth(rows, 3, c.n, c.k, false);
  }
  Session run(rows, {});
  run.Forward(400000);
  EXPECT_GE(run.m->Stack.Count(), ValueStack::kSlots - 1);  // a pass pops its branch value
  EXPECT_LT(run.d->Blocks().singleSteps, 4000u);
}

// A "p" at a delay into a cell the blocks were made from, before they ran over it: the
// blocks that go on at delay 0 must read the cell as it is now.
TEST(StepBack, AStoreAtADelayReachesTheBlocks) {
  // The "_" sends the pointer back to the top left heading right, to the first block.
  const std::vector<std::string> rows = {">1.10g1+10pv" + std::string(67, ' ') + "_",
                                         std::string(11, ' ') + ">" + std::string(67, ' ') + "^"};
  Session run(rows, {});
  run.Forward(5);  // the first block is made, the "1" at (2,1) a constant in it
  run.m->StepDelay = 10;
  run.Forward(40);  // the "p" turns it into "2"
  run.m->StepDelay = 0;
  run.Forward(300);
  Session fresh(rows, {});
  fresh.Forward(345);
  ExpectSameState(run, fresh);
  EXPECT_EQ(run.host.printed.substr(0, 8), " 1 2 3 4");
}

// The run's view keeps the last bytes printed in a ring, and a checkpoint keeps only
// those: at every length, before the ring fills, as it fills and round it many times,
// the bytes kept are the run's last, and the view a checkpoint gives back is the same.
TEST(RunView, KeepsTheLastBytesPrintedAndACheckpointGivesThemBack) {
  RunView view;
  std::string all;
  Machine m;
  std::mt19937 rng(7);
  while (all.size() < 5 * RunView::kKept) {
    std::string bytes(rng() % 5 + 1, '\0');
    for (char& c : bytes) c = static_cast<char>('A' + rng() % 26);
    view.Printed(bytes);
    all += bytes;
    ASSERT_EQ(view.printed, all.size());
    uint64_t first = all.size() > RunView::kKept ? all.size() - RunView::kKept : 0;
    ASSERT_EQ(view.FirstKept(), first);
    for (uint64_t k = first; k < all.size(); k += 97) ASSERT_EQ(view.Byte(k), static_cast<uint8_t>(all[k])) << k;
    ASSERT_EQ(view.Byte(all.size() - 1), static_cast<uint8_t>(all.back()));
    if (rng() % 16 == 0) {
      view.CellPut(rng() % kFieldCells, static_cast<uint8_t>(rng()));
      ASSERT_TRUE(Snapshot(m, 0, 0, view).View() == view) << all.size();
    }
  }
}

TEST(StepBack, HistoryStaysBoundedAndFindsTheCheckpointBefore) {
  auto p = std::make_unique<RunPoint>();
  RunHistory h;
  h.Start(*p);
  const Snapshot* first = &h.Point(0);
  for (int i = 0; i < 3 * static_cast<int>(RunHistory::kMaxPoints); ++i) {
    p->step = h.NextCheckpoint();
    h.Checkpoint(*p);
    ASSERT_LE(h.Points(), RunHistory::kMaxPoints);
    // A short run holds the room of the checkpoints it took, not of all it may take.
    if (i == 1) {
      EXPECT_LT(h.Bytes(), 4 * sizeof(Snapshot));
    }
  }
  EXPECT_EQ(&h.Point(0), first) << "a checkpoint taken was moved";
  for (uint64_t step : {uint64_t{0}, uint64_t{1}, p->step / 3, p->step - 1, p->step, p->step + 99}) {
    const Snapshot& before = h.Before(step);
    EXPECT_LE(before.step, step);
    EXPECT_LT(step - before.step, std::max(h.Spacing(), step - p->step + 1));
  }
  // What 10^10 steps cost: the checkpoints' number is bounded whatever the run.
  static_assert(sizeof(Snapshot) * RunHistory::kMaxPoints < 6u << 20);
}

TEST(StepBack, PreviousBreakIsTheLastVisitOfABreakpointOrTheStart) {
  const std::vector<std::string> rows = {R"(>1+:v)", R"(^   <)"};
  Session run(rows, {});
  run.Forward(25);  // the loop takes 10 steps; (5,1) is reached at steps 4, 14 and 24
  EXPECT_EQ(run.d->PreviousBreak(), 0u);
  run.d->SetBreakpoint(4, true);
  EXPECT_EQ(run.d->PreviousBreak(), 24u);
  run.d->Seek(run.rec, 24);
  EXPECT_EQ(run.d->PreviousBreak(), 14u);
  run.d->Seek(run.rec, 4);
  EXPECT_EQ(run.d->PreviousBreak(), 0u);
}

// The cell executed at each step of a fresh run of n steps with the same answers
// (shorter if it ends).
std::vector<uint16_t> CellsOfSteps(const std::vector<std::string>& rows, const std::vector<uint8_t>& answers,
                                   uint64_t n) {
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, rows);
  TestHost host{*m};
  host.numbers.assign(answers.begin(), answers.end());
  host.chars.assign(answers.begin(), answers.end());
  std::vector<uint16_t> cells;
  RunObserved(*m, host, n, [&](uint64_t, const Machine& at, uint8_t) { cells.push_back(IpCell(at)); });
  return cells;
}

// A debugged run of a random program driven as a user drives it: stretches at delay 0
// and single steps at a delay, breakpoints set and cleared on the way (which throws
// its blocks away), steps back and forward again, over a history that thins early.
struct DrivenRun {
  static constexpr uint64_t kSpacing = 1 << 14;  // stretches short beside the moves
  std::vector<std::string> rows;
  std::vector<uint8_t> answers;
  std::unique_ptr<Session> run;
  uint64_t furthest = 0;

  // points: checkpoints before the first thinning; longest: the longest stretch at delay 0.
  DrivenRun(std::mt19937& gen, uint32_t seed, size_t points = 8, uint64_t longest = 100000)
      : answers(Answers(seed, 1 << 16)) {
    const std::string kBytes = "0123456789+-*/%!`><^v?_|:\\$.,#pg&~\"      ";
    rows.assign(5, std::string(10, ' '));
    for (std::string& row : rows)
      for (char& ch : row) ch = kBytes[gen() % kBytes.size()];
    rows[0][0] = '>';
    run = std::make_unique<Session>(rows, answers, points, kSpacing);
    for (int move = 0; move < 40; ++move) {
      Timeline& d = *run->d;
      switch (gen() % 6) {
        case 0: d.SetBreakpoint(gen() % kFieldCells, true); break;
        case 1: d.SetBreakpoint(static_cast<uint32_t>(gen() % 5 * kFieldWidth + gen() % 10), gen() % 2); break;
        case 2: d.Seek(run->rec, d.Step() - std::min<uint64_t>(d.Step(), gen() % 150000)); break;
        default:
          run->m->StepDelay = gen() % 2 ? 10 : 0;
          bool ended = run->Forward(run->m->StepDelay ? 1 + gen() % 300 : 1 + gen() % longest).end.has_value();
          furthest = std::max(furthest, d.Step());
          if (ended) return;
      }
      furthest = std::max(furthest, d.Step());
    }
  }
};

// Which cells ran between two checkpoints is noted as blocks run, not cell by cell; it
// must be exactly the cells a fresh run executes there, however the run went.
TEST(StepBack, EachStretchNotesExactlyTheCellsItExecuted) {
  std::mt19937 gen(1223);
  int stretches = 0, thinned = 0;
  for (int program = 0; program < 40; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    DrivenRun driven(gen, static_cast<uint32_t>(program));
    const RunHistory& h = driven.run->d->History();
    std::vector<uint16_t> cells = CellsOfSteps(driven.rows, driven.answers, driven.furthest);
    if (h.Spacing() > DrivenRun::kSpacing) ++thinned;
    for (size_t i = 0; i + 1 < h.Points(); ++i) {
      CellSet executed;
      for (uint64_t s = h.Point(i).step; s < h.Point(i + 1).step; ++s) executed.Add(cells.at(s));
      ASSERT_TRUE(h.Visits(i) == executed) << "stretch " << i;
      ++stretches;
    }
  }
  EXPECT_GT(stretches, 100);
  EXPECT_GT(thinned, 5);
}

// The search back to the last breakpoint visited, wherever it lies in the run: the
// same step as a look over a fresh run's cells, and the state there that run's.
TEST(StepBack, PreviousBreakIsTheLastVisitHoweverFarBack) {
  std::mt19937 gen(2312);
  int farBack = 0, chunked = 0;
  for (int program = 0; program < 40; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    DrivenRun driven(gen, static_cast<uint32_t>(program), 8, 250000);  // some stretches of several chunks
    Timeline& d = *driven.run->d;
    std::vector<uint16_t> cells = CellsOfSteps(driven.rows, driven.answers, driven.furthest);
    for (int look = 0; look < 6 && driven.furthest > 0; ++look) {
      d.Seek(driven.run->rec, driven.furthest - gen() % (driven.furthest / 2 + 1));
      for (uint32_t i = 0; i < kFieldCells; ++i) d.SetBreakpoint(i, false);
      // A few cells the run went over; on odd looks one it last went over long ago.
      std::vector<int64_t> last(kFieldCells, -1);
      for (uint64_t s = 0; s < d.Step(); ++s) last[cells[s]] = static_cast<int64_t>(s);
      std::vector<uint32_t> old;
      const size_t newest = d.History().IndexBefore(d.Step() - 1);
      for (uint32_t i = 0; i < kFieldCells; ++i)
        if (last[i] >= 0 && newest >= 2 && static_cast<uint64_t>(last[i]) < d.History().Point(newest - 1).step)
          old.push_back(i);
      if (look % 2 && !old.empty()) d.SetBreakpoint(old[gen() % old.size()], true);
      if (look % 2 == 0 || old.empty())
        for (int k = 0; k < 1 + look % 3; ++k) d.SetBreakpoint(cells[gen() % d.Step()], true);
      d.SetBreakpoint(gen() % kFieldCells, true);
      uint64_t expected = 0;
      for (uint32_t i = 0; i < kFieldCells; ++i)
        if (d.Marks().IsBreakpoint(i) && last[i] >= 0) expected = std::max(expected, static_cast<uint64_t>(last[i]));
      uint64_t found = d.PreviousBreak();
      ASSERT_EQ(found, expected) << "from step " << d.Step();
      if (d.History().IndexBefore(found) + 1 < d.History().IndexBefore(d.Step() - 1)) ++farBack;
      if (d.History().Spacing() > BreakSearch::kChunk) ++chunked;
      d.Seek(driven.run->rec, found);
    }
    Session fresh(driven.rows, driven.answers);
    fresh.Forward(d.Step());
    ExpectSameState(*driven.run, fresh);
  }
  EXPECT_GT(farBack, 20);  // found by the stretches' cells, past stretches without one
  EXPECT_GT(chunked, 20);  // in stretches of several chunks
}

// A run driven without taking keys, as a paused run's steps and these tests drive it,
// goes by blocks all the way, however often the host wants its keys looked for: the
// clock of those looks, which only a look sets again, must not cut the blocks short.
TEST(DebugGo, ARunWithoutKeysGoesByBlocksAllTheWay) {
  struct LooksEvery : TestHost {
    LooksEvery(Machine& m, int n) : TestHost(m), every(n) {}
    int every;
    int PollEvery() { return every; }
  };
  const std::vector<std::string> rows = {R"(>1+v)", R"(^  <)"};  // the stack stays as deep
  const uint64_t n = 3'000'000;                                  // past 2^16 steps, where the clock ran out
  for (int every : {1, 16, 1 << 16}) {
    SCOPED_TRACE("looks every " + std::to_string(every));
    auto m = std::make_unique<Machine>();
    PlaceProgram(*m, rows);
    LooksEvery host(*m, every);
    auto d = std::make_unique<Timeline>(*m, RunHistory(RunHistory::kMaxPoints, 1 << 14));
    RecordingHost<LooksEvery> rec{host, *d};
    d->Begin(rec);
    EXPECT_FALSE(d->Go(rec, n, -1, false).end);
    EXPECT_EQ(d->Step(), n);
    // Single steps only up to each checkpoint, where a stretch ends within a block.
    EXPECT_LT(d->Blocks().singleSteps, n / 50);
    EXPECT_GT(d->Blocks().blocks, n / BlockCache::kMaxBlockSteps * 9 / 10);
    EXPECT_GT(d->History().Points(), 100u);
  }
}

TEST(DebugGo, BreakpointPausesBeforeTheCellAtEverySpeedAndTargetToo) {
  const std::vector<std::string> rows = {R"(1.2.3.4.@)"};
  for (uint16_t delay : {0, 10, 300, 1000, 30000}) {
    SCOPED_TRACE(delay);
    Session run(rows, {});
    run.m->StepDelay = delay;
    run.d->SetBreakpoint(4, true);  // the "3"
    DebugGoResult r = run.d->Go(run.rec, kNoStepLimit);
    EXPECT_FALSE(r.end);
    EXPECT_EQ(r.pause, RunPause::Breakpoint);
    EXPECT_EQ(run.m->IpX, 5);
    EXPECT_EQ(run.d->Step(), 4u);
    EXPECT_EQ(run.host.printed, " 1 2");
    r = run.d->Go(run.rec, kNoStepLimit, 7);  // on from the breakpoint, to the "."
    EXPECT_EQ(r.pause, RunPause::Breakpoint);
    EXPECT_EQ(run.m->IpX, 8);
    EXPECT_EQ(run.host.printed, " 1 2 3");
    EXPECT_EQ(run.d->Go(run.rec, kNoStepLimit).end, RunEnd::Halted);
  }
}

// A key taken between two looks for keys (one typed while "." printed) that sets a delay
// hands the run over to single steps with the highlight on the pointer's cell alone, in
// a plain run and in a debugged one: no cell is left highlighted where the blocks began.
TEST(DebugGo, HandingOverToSingleStepsLeavesOneCellHighlighted) {
  struct LitHost : TestHost {
    using TestHost::TestHost;
    std::set<int> lit;  // cells drawn highlighted and not drawn plain since
    size_t mostLit = 0;
    int delays = 0;
    int PollEvery() { return 1 << 16; }
    bool KeyWaiting() { return !printed.empty() && !keys.empty(); }  // typed once "." printed
    void DrawField() {
      lit = {(m.IpY - 1) * kFieldWidth + m.IpX - 1};
      TestHost::DrawField();
    }
    void DrawCell(int x, int y) { lit.erase((y - 1) * kFieldWidth + x - 1); }
    void DrawCursorCell(int x, int y) { lit.insert((y - 1) * kFieldWidth + x - 1); }
    void Delay(uint16_t) {
      mostLit = std::max(mostLit, lit.size());
      ++delays;
    }
  };
  const std::vector<std::string> rows = {R"(>1.v)", R"(^  <)"};
  for (bool debugged : {false, true}) {
    SCOPED_TRACE(debugged ? "debugged" : "plain");
    auto m = std::make_unique<Machine>();
    PlaceProgram(*m, rows);
    LitHost host(*m);
    host.keys = {'w'};
    if (debugged) {
      auto d = std::make_unique<Timeline>(*m);
      RecordingHost<LitHost> rec{host, *d};
      d->Begin(rec);
      EXPECT_FALSE(d->Go(rec, 40).end);
    } else {
      EXPECT_EQ(RunProgram(*m, host, 40).end, RunEnd::StepLimit);
    }
    EXPECT_GT(host.delays, 30);  // most steps went one at a time
    EXPECT_EQ(host.mostLit, 1u);
  }
}

}  // namespace
}  // namespace setkohod::testing
