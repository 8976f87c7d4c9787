// The cells "p" writes in a recorded run: who wrote a cell last (the search back through
// the recording) and watches that pause the run right after each write, both against
// a fresh run by the step loop.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "debugger/timeline.h"
#include "debugger/write_search.h"
#include "interpreter/step.h"
#include "recorded_run.h"
#include "test_host.h"

namespace setkohod::testing {
namespace {

struct Write {
  uint64_t after;  // the step right after the "p"
  uint32_t cell;
  uint8_t before, value;
};

// Every write of a fresh run of up to n steps by the step loop, with these answers.
std::vector<Write> WritesOf(const std::vector<std::string>& rows, const std::vector<uint8_t>& answers, uint64_t n) {
  struct Log : QuietHost {
    using QuietHost::QuietHost;
    uint64_t at = 0;
    std::vector<Write> writes;
    void CellPut(uint32_t cell, uint8_t before, uint8_t v) { writes.push_back({at + 1, cell, before, v}); }
    void CellGot(uint32_t, uint8_t) {}
  };
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, rows);
  Log log(*m);
  log.numbers.assign(answers.begin(), answers.end());
  log.chars.assign(answers.begin(), answers.end());
  BeginRun(*m, log);
  for (log.at = 0; log.at < n; ++log.at)
    if (Step(*m, log) != StepEnd::Go) break;
  return log.writes;
}

std::vector<uint8_t> Answers(uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(4096);
  for (uint8_t& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

// p writes a counter's cell and a cell of its own code; ? steers, & and ~ read.
const std::vector<std::string> kFixed = {
    R"(v    >  &  :  .  ~  ,  11g1+11p  v)", R"(>  ? ^                           )",
    R"(   >  45*  "x"  \  2  p  ^       )",  R"(   v                       <     )",
    R"(   >  11g  .  1  ^               )",
};

std::vector<std::vector<std::string>> Programs() {
  // A counter n written at (n % 10, n % 4 + 10), forty cells written again and again.
  const std::vector<std::string> kSpray = {R"(>545*g1+:545*p:::25*%\4%25*+p v)", R"(^                             <)"};
  std::vector<std::vector<std::string>> all = {kFixed, kSpray};
  const std::string kBytes = "0123456789+-*/%!`><^v?_|:\\$.,#pg&~\"  @pppgg";
  std::mt19937 gen(77);
  for (int program = 0; program < 60; ++program) {
    std::vector<std::string> rows(5, std::string(10, ' '));
    for (std::string& row : rows)
      for (char& ch : row) ch = kBytes[gen() % kBytes.size()];
    rows[0][0] = '>';
    all.push_back(rows);
  }
  return all;
}

// The last write of each cell before a step, found through checkpoints that were thinned
// and chunks much shorter than their stretches, at several steps of each run.
TEST(WhoWrote, TheLastWriteIsTheOneAFreshRunMakes) {
  int found = 0, never = 0, thinned = 0;
  uint32_t seed = 0;
  for (const auto& rows : Programs()) {
    SCOPED_TRACE("program " + std::to_string(seed));
    std::vector<uint8_t> answers = Answers(++seed);
    const uint64_t n = 5000;
    Recorded run(rows, answers, 8, 64);
    run.d->Go(run.rec, n, -1, false);
    const uint64_t reached = run.d->Step();
    std::vector<Write> writes = WritesOf(rows, answers, reached);
    thinned += run.d->History().Spacing() > 64 && writes.size() > 10;
    for (uint64_t before : {reached, reached / 2 + 1, uint64_t{2}, reached > 3 ? reached - 3 : 1}) {
      std::set<uint32_t> cells;
      for (const Write& w : writes) cells.insert(w.cell);
      for (uint32_t cell = 0; cell < 60; ++cell) cells.insert(cell);
      for (uint32_t cell : cells) {
        std::optional<uint64_t> expected;
        for (const Write& w : writes)
          if (w.cell == cell && w.after < before) expected = w.after;
        CellSet one;
        one.Add(cell);
        std::optional<uint64_t> got = run.d->LastWriteBefore(one, before, 48);
        ASSERT_EQ(got, expected) << "cell " << cell << " before " << before;
        (expected ? found : never)++;
      }
    }
  }
  EXPECT_GT(found, 100);  // both answers were asked for often
  EXPECT_GT(never, 300);
  EXPECT_GT(thinned, 2);  // runs with writes that went past the thinning of checkpoints
}

// A run with watches stops right after every write of a watched cell and nowhere else,
// and tells the value before and after; going on from there finds the next one.
TEST(Watches, PauseRightAfterEveryWriteOfAWatchedCell) {
  int hits = 0;
  uint32_t seed = 100;
  for (const auto& rows : Programs()) {
    SCOPED_TRACE("program " + std::to_string(seed));
    std::vector<uint8_t> answers = Answers(++seed);
    const uint64_t n = 20000;
    std::vector<Write> writes = WritesOf(rows, answers, n);
    if (writes.empty()) continue;
    Recorded run(rows, answers, RunHistory::kMaxPoints, 256);
    // Two watched cells: those of the first and of the last write.
    run.d->SetWatch(writes.front().cell, true);
    run.d->SetWatch(writes.back().cell, true);
    std::vector<Write> expected;
    for (const Write& w : writes)
      if (run.d->Marks().IsWatched(w.cell)) expected.push_back(w);
    size_t next = 0;
    while (run.d->Step() < n) {
      DebugGoResult r = run.d->Go(run.rec, n - run.d->Step(), -1, false);
      if (r.end) break;
      if (r.pause != RunPause::Stored) break;
      ASSERT_LT(next, expected.size());
      EXPECT_EQ(run.d->Step(), expected[next].after);
      ASSERT_TRUE(run.d->Hit());
      EXPECT_EQ(run.d->Hit()->cell, expected[next].cell);
      EXPECT_EQ(run.d->Hit()->before, expected[next].before);
      EXPECT_EQ(run.d->Hit()->after, expected[next].value);
      ++next;
      ++hits;
    }
    // Every write within the steps taken was a stop.
    size_t within = 0;
    for (const Write& w : expected) within += w.after <= run.d->Step();
    EXPECT_EQ(next, within);
  }
  EXPECT_GT(hits, 1000);
}

// At a delay the run goes step by step: a watch stops it there too, after the same step.
TEST(Watches, PauseAtEverySpeed) {
  const std::vector<std::string> rows = {R"(>11g1+11p v)", R"(^         <)"};
  for (uint16_t delay : {0, 10}) {
    Recorded run(rows, {}, RunHistory::kMaxPoints, 64);
    run.m->StepDelay = delay;
    run.d->SetWatch(kFieldWidth + 1, true);  // (2,2), x=1 y=1
    std::vector<Write> writes = WritesOf(rows, {}, 200);
    ASSERT_EQ(writes.size(), 3u);  // at steps 9, 31 and 133
    for (const Write& w : writes) {
      DebugGoResult r = run.d->Go(run.rec, 1000, -1, delay != 0);
      EXPECT_EQ(r.pause, RunPause::Stored);
      EXPECT_EQ(run.d->Step(), w.after) << "delay " << delay;
    }
  }
}

// A watch set while paused catches the next write of a cell the run has written already
// in the same stretch, and one taken away stops nothing.
TEST(Watches, SetWhilePausedOnACellWrittenBefore) {
  const std::vector<std::string> rows = {R"(>55g1+55p v)", R"(^         <)"};
  const uint32_t cell = 5 * kFieldWidth + 5;  // x=5 y=5, written on every pass
  Recorded run(rows, {}, RunHistory::kMaxPoints, 1 << 20);
  std::vector<Write> writes = WritesOf(rows, {}, 200);
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(run.d->Go(run.rec, writes[1].after, -1, false).pause, RunPause::Steps);
  run.d->SetWatch(cell, true);
  EXPECT_EQ(run.d->Go(run.rec, 1000, -1, false).pause, RunPause::Stored);
  EXPECT_EQ(run.d->Step(), writes[2].after);
  run.d->SetWatch(cell, false);
  EXPECT_EQ(run.d->Go(run.rec, 1000, -1, false).pause, RunPause::Steps);
  EXPECT_EQ(run.d->Step(), writes[2].after + 1000);
}

}  // namespace
}  // namespace setkohod::testing
