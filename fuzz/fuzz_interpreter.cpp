// The interpreter on arbitrary grids and key streams for a bounded number of steps: the
// block loop against the step loop on the same grid and keys, headless. Then one of two,
// as a hash of the input picks: the two loops on the screen frame by frame over three
// runs one after the other, after each of which the grid is as it was, the stack holds
// at most 3000 values, the pointer is inside the grid and the output line trimmed; or
// the debugger's step back against a fresh run, and the cells it notes per stretch and
// its search back for a breakpoint against the cells a plain run executes.
//
// Runs are short, a few thousand steps at most, for many inputs a second: what long
// runs reach comes early here, a deep stack from the input and the debugger's
// checkpoints and chunks at tens of steps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/scripted_backend.h"
#include "debugger/timeline.h"
#include "interpreter/run.h"
#include "interpreter/observed_run.h"
#include "test_host.h"
#include "ui/app.h"
#include "ui/driver.h"
#include "ui/screen_host.h"

namespace {
using namespace setkohod;

// Draws nothing; what it is asked, and answers with the bytes after the grid.
struct QuietHost {
  Machine& m;
  std::deque<uint8_t> input;
  std::string log;
  void DrawField() {}
  void DrawCell(int x, int y) { log += static_cast<char>(x * 25 + y); }
  void ShowOutput() { TrimOutputLine(m.OutputLine); }
  void Printed(std::string_view bytes) { log.append(bytes); }
  std::optional<uint8_t> ReadNumber() { return Take(); }
  std::optional<uint8_t> ReadChar() { return Take(); }
  std::optional<uint8_t> Take() {
    log += '?';
    if (input.empty()) return std::nullopt;
    uint8_t v = input.front();
    input.pop_front();
    return v;
  }
};

static_assert(RunHost<QuietHost> && !InteractiveHost<QuietHost>);

// The stack that earlier runs of the full-screen program may have left, which every run
// pushes its 100 zeros onto: up to 3000 values, as many as the fifth byte says twelve
// times, the bytes of the input over and over. Short runs too so come to 3000 values,
// where pushes drop the deepest and the blocks hand over to single steps.
void StackOfEarlierRuns(Machine& m, const uint8_t* data, size_t size) {
  if (size < 5) return;
  uint32_t n = std::min<uint32_t>(data[4] * 12u, ValueStack::kSlots);
  for (uint32_t i = 0; i < n; i += static_cast<uint32_t>(size))
    std::memcpy(m.Stack.buf + i, data, std::min<size_t>(size, n - i));
  m.Stack.bottom = 0;
  m.Stack.top = n;
}

// The same values on both stacks, top first. Not instrumented for the fuzzer: a test
// per value, up to 3000, guides it nowhere, and their comparison hooks took a quarter
// of the headless comparison's time.
[[clang::no_sanitize("coverage")]] bool SameStacks(const ValueStack& a, const ValueStack& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 1; i <= a.Count(); ++i)
    if (a.Slot(i) != b.Slot(i)) return false;
  return true;
}

// Steps of each headless run.
constexpr uint64_t kHeadlessSteps = 2000;

void CompareLoops(const uint8_t* data, size_t size, size_t gridBytes) {
  auto a = std::make_unique<Machine>();
  std::memcpy(a->Playfield.data(), data, gridBytes);
  StackOfEarlierRuns(*a, data, size);
  auto b = std::make_unique<Machine>(*a);
  QuietHost ha{*a, {data + gridBytes, data + size}, {}};
  QuietHost hb{*b, {data + gridBytes, data + size}, {}};
  for (int run = 0; run < 2; ++run) {
    RunOutcome ra = RunProgramStepByStep(*a, ha, kHeadlessSteps);
    RunOutcome rb = RunProgram(*b, hb, kHeadlessSteps);
    bool same = ra.end == rb.end && ra.steps == rb.steps && a->IpX == b->IpX && a->IpY == b->IpY &&
                a->IpDir == b->IpDir && a->StringMode == b->StringMode && a->RandomState == b->RandomState &&
                a->Playfield == b->Playfield && a->OutputLine.view() == b->OutputLine.view() &&
                SameStacks(a->Stack, b->Stack) && ha.log == hb.log;
    if (!same) std::abort();
  }
}
// The keys after the grid: 0 and a code is an extended key, 1 and a count idle looks.
void ScriptKeys(ScriptedBackend& keys, const uint8_t* data, size_t size, size_t gridBytes) {
  for (size_t i = gridBytes; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size)
      keys.Extended(data[++i]);
    else if (data[i] == 1 && i + 1 < size)
      keys.Idle(data[++i]);
    else if (data[i] != 3)  // Ctrl-C would end the program
      keys.Key(data[i]);
  }
}

// A frame as a hash: the two loops must show the same ones. The cells are hashed as
// bytes by the standard library, whose code is not instrumented: a loop over them here
// cost more than the runs that drew them.
struct HashingBackend : ScriptedBackend {
  static_assert(sizeof(ScreenCell) == 2);
  std::vector<uint64_t> hashes;
  void Present(const Screen& screen) override {
    std::string_view cells(reinterpret_cast<const char*>(screen.cells.data()), sizeof screen.cells);
    uint64_t h = std::hash<std::string_view>{}(cells);
    uint64_t rest =
        static_cast<uint64_t>(screen.textAttr) << 32 | static_cast<uint64_t>(screen.cursorX * 100 + screen.cursorY);
    h = (h ^ rest) * 1099511628211u;
    hashes.push_back(h);
  }
};

// Steps of each run on the screen, and the steps between looks for keys in each.
constexpr uint64_t kScreenSteps = 400;
constexpr int kLooks[3] = {64, 16, 128};

struct OnScreen {
  std::vector<uint64_t> frames;
  Screen screen;
  std::unique_ptr<App> app;
  RunOutcome outcomes[3]{};
  int runs = 0;  // those that ended before a key was waited for in vain
  bool cut = false;
};

// Three runs on the screen one after the other, as the full-screen program makes them
// (each on the stack the last one left), by blocks or by the step loop alone, with
// looks for keys every kLooks steps and a frame at every look. After each: the grid
// restored exactly, at most 3000 values on the stack, the pointer inside the grid, the
// output line trimmed.
OnScreen RunOnScreen(const uint8_t* data, size_t size, size_t gridBytes, bool blocks) {
  HashingBackend keys;
  ScriptKeys(keys, data, size, gridBytes);
  Console con(keys, ConsoleTiming{64, 0, 0});
  OnScreen out;
  out.app = std::make_unique<App>(con);
  StartUp(*out.app);
  Machine& m = out.app->m;
  std::memcpy(m.Playfield.data(), data, gridBytes);
  StackOfEarlierRuns(m, data, size);
  const auto before = m.Playfield;
  try {
    for (; out.runs < 3; ++out.runs) {
      con.timing.checksPerPoll = kLooks[out.runs];
      ScreenHost host(*out.app);
      out.outcomes[out.runs] = blocks ? RunProgram(m, host, kScreenSteps) : RunProgramStepByStep(m, host, kScreenSteps);
      if (m.Playfield != before) std::abort();
      if (m.Stack.Count() > ValueStack::kSlots) std::abort();
      if (m.IpX < 1 || m.IpX > 80 || m.IpY < 1 || m.IpY > 25) std::abort();
      if (m.OutputLine.size > 90) std::abort();  // trimmed on every output
    }
  } catch (const ScriptEnded&) {
    out.cut = true;  // "&" or "~" waited for a key that never came
  }
  out.frames = std::move(keys.hashes);
  out.screen = con.screen;
  return out;
}

void CompareOnScreen(const uint8_t* data, size_t size, size_t gridBytes) {
  OnScreen a = RunOnScreen(data, size, gridBytes, false), b = RunOnScreen(data, size, gridBytes, true);
  const Machine &ma = a.app->m, &mb = b.app->m;
  bool same = a.cut == b.cut && a.runs == b.runs && a.frames == b.frames && a.screen.cells == b.screen.cells &&
              a.screen.textAttr == b.screen.textAttr && a.screen.cursorX == b.screen.cursorX &&
              a.screen.cursorY == b.screen.cursorY && ma.IpX == mb.IpX && ma.IpY == mb.IpY && ma.IpDir == mb.IpDir &&
              ma.StepDelay == mb.StepDelay && ma.RandomState == mb.RandomState && ma.Playfield == mb.Playfield &&
              ma.OutputLine.view() == mb.OutputLine.view() && SameStacks(ma.Stack, mb.Stack);
  for (int i = 0; same && i < a.runs; ++i)
    same = a.outcomes[i].end == b.outcomes[i].end && a.outcomes[i].steps == b.outcomes[i].steps;
  if (!same) std::abort();
}

// Looks for keys rarely, so that the debugged runs go by whole blocks; keeps no list of
// the cells drawn, which nothing here reads.
struct RareLooks : testing::TestHost {
  using TestHost::TestHost;
  int PollEvery() { return 1 << 16; }
  void DrawCell(int, int) {}
};

// The recording of the debugged runs: checkpoints every 64 steps at first, thinned at 8,
// so that runs of up to 2000 steps go over up to 15 stretches and two thinnings, as a
// long run does with the debugger's own 2048 and 2^14; and a search back by chunks
// shorter than the stretches.
constexpr size_t kPoints = 8;
constexpr uint64_t kFirstSpacing = 64;
constexpr uint64_t kSearchChunk = 48;

// A debugged run of the grid, answered with the bytes after it.
struct Debugged {
  Debugged(const uint8_t* data, size_t size, size_t gridBytes) {
    std::memcpy(m->Playfield.data(), data, gridBytes);
    StackOfEarlierRuns(*m, data, size);
    host.numbers.assign(data + gridBytes, data + size);
    host.chars.assign(data + gridBytes, data + size);
    d->Begin(rec);
  }
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  RareLooks host{*m};
  std::unique_ptr<Timeline> d = std::make_unique<Timeline>(*m, RunHistory(kPoints, kFirstSpacing));
  RecordingHost<RareLooks> rec{host, *d};
  bool Forward(uint64_t steps) { return !d->Go(rec, steps, -1, false).end; }
  // The run as it stands, as another run's Now() has it.
  bool Same(const RunPoint& o) const {
    bool same = d->Step() == o.step && m->Playfield == o.m.Playfield && m->IpX == o.m.IpX && m->IpY == o.m.IpY &&
                m->IpDir == o.m.IpDir && m->StringMode == o.m.StringMode && m->RandomState == o.m.RandomState &&
                m->OutputLine.view() == o.m.OutputLine.view() && SameStacks(m->Stack, o.m.Stack) &&
                d->NextInput() == o.inputs && d->View() == o.view;
    return same;
  }
};

// Forward n, back to n - k: a fresh run of n - k; forward k again: the run at n.
void CompareStepBack(const uint8_t* data, size_t size, size_t gridBytes) {
  uint64_t n = 1 + (size > 1 ? data[0] * 97u + data[1] * 7u : 0) % 2000;
  uint64_t k = 1 + (size > 2 ? data[2] * 113u + data[size - 1] : 0) % n;
  Debugged run(data, size, gridBytes), fresh(data, size, gridBytes);
  if (!run.Forward(n)) return;  // ended before n: nothing to go back over
  auto atN = std::make_unique<RunPoint>(run.d->Now());
  run.d->Seek(run.rec, n - k);
  fresh.Forward(n - k);
  if (!run.Same(fresh.d->Now())) std::abort();
  run.Forward(k);
  if (!run.Same(*atN)) std::abort();

  auto plain = std::make_unique<Machine>();
  std::memcpy(plain->Playfield.data(), data, gridBytes);
  StackOfEarlierRuns(*plain, data, size);
  testing::TestHost answers{*plain};
  answers.numbers.assign(data + gridBytes, data + size);
  answers.chars.assign(data + gridBytes, data + size);
  // Stored by index: a push_back here would be the one the block compiler links to, and
  // bring it this file's comparison hooks.
  std::vector<uint16_t> cells(n);
  RunOutcome plainRun = RunObserved(*plain, answers, n, [&](uint64_t s, const Machine& at, uint8_t) {
    cells[s - 1] = static_cast<uint16_t>(IpCell(at));
  });
  if (plainRun.steps != n) std::abort();  // it ended where the debugged run went on
  const RunHistory& h = run.d->History();
  for (size_t i = 0; i + 1 < h.Points(); ++i) {
    CellSet executed;
    for (uint64_t s = h.Point(i).step; s < h.Point(i + 1).step; ++s) executed.Add(cells[s]);
    if (!(h.Visits(i) == executed)) std::abort();
  }
  uint32_t cell = cells[(size > 3 ? data[3] * 251u + data[size - 2] : 0) % n];
  run.d->SetBreakpoint(cell, true);
  uint64_t last = 0;
  for (uint64_t s = 0; s < n; ++s)
    if (cells[s] == cell) last = s;
  if (run.d->PreviousBreak(kSearchChunk) != last) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first bytes are the grid, the rest the keys that come while it runs.
  size_t gridBytes = std::min<size_t>(size, kFieldCells);
  CompareLoops(data, size, gridBytes);
  // Each of these costs more than the headless runs: both on every input would halve the
  // inputs a second. Picked by a hash rather than in turn, so that a fault reproduces
  // from its input alone; a mutation of any byte picks either half the time.
  if (std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size}) & 1)
    CompareOnScreen(data, size, gridBytes);
  else
    CompareStepBack(data, size, gridBytes);
  return 0;
}
