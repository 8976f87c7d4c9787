// The interpreter on arbitrary grids and key streams for a bounded number of steps,
// drawing on the screen as the full-screen program does: afterwards the grid is as it
// was, the stack holds at most 3000 values and the pointer is inside the grid. Then
// the block loop against the step loop on the same grid and keys: headless, and on
// the screen, frame by frame. Last, the debugger's step back against a fresh run, and
// the cells it notes per stretch and its search back for a breakpoint against the
// cells a plain run executes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted_backend.h"
#include "debugger/debug_run.h"
#include "interpreter/run.h"
#include "interpreter/watched_run.h"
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

void CompareLoops(const uint8_t* data, size_t size, size_t gridBytes) {
  auto a = std::make_unique<Machine>();
  std::memcpy(a->Playfield.data(), data, gridBytes);
  auto b = std::make_unique<Machine>(*a);
  QuietHost ha{*a, {data + gridBytes, data + size}, {}};
  QuietHost hb{*b, {data + gridBytes, data + size}, {}};
  for (int run = 0; run < 2; ++run) {
    RunOutcome ra = RunProgramStepByStep(*a, ha, 20000);
    RunOutcome rb = RunProgram(*b, hb, 20000);
    bool same = ra.end == rb.end && ra.steps == rb.steps && a->IpX == b->IpX && a->IpY == b->IpY &&
                a->IpDir == b->IpDir && a->StringMode == b->StringMode && a->Stack.Count() == b->Stack.Count() &&
                a->RandomState == b->RandomState && a->Playfield == b->Playfield &&
                a->OutputLine.view() == b->OutputLine.view() && ha.log == hb.log;
    for (int i = 1; same && i <= a->Stack.Count(); ++i) same = a->Stack.Slot(i) == b->Stack.Slot(i);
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

// A frame as a hash: the two loops must show the same ones.
struct HashingBackend : ScriptedBackend {
  std::vector<uint64_t> hashes;
  void Present(const Screen& screen) override {
    uint64_t h = 1469598103934665603u;
    for (const ScreenCell& c : screen.cells) h = (h ^ static_cast<uint64_t>(c.ch | c.attr << 8)) * 1099511628211u;
    uint64_t rest = static_cast<uint64_t>(screen.textAttr) << 32 | static_cast<uint64_t>(screen.cursorX * 100 + screen.cursorY);
    h = (h ^ rest) * 1099511628211u;
    hashes.push_back(h);
  }
};

struct OnScreen {
  std::vector<uint64_t> frames;
  Screen screen;
  std::unique_ptr<App> app;
  RunOutcome outcome{};
  bool cut = false;
};

// One run on the screen, by blocks or by the step loop alone, with looks for keys and
// a frame every 64 steps.
OnScreen RunOnScreen(const uint8_t* data, size_t size, size_t gridBytes, bool blocks) {
  HashingBackend keys;
  ScriptKeys(keys, data, size, gridBytes);
  Console con(keys, ConsoleTiming{64, 0, 0});
  OnScreen out;
  out.app = std::make_unique<App>(con);
  StartUp(*out.app);
  std::memcpy(out.app->m.Playfield.data(), data, gridBytes);
  try {
    ScreenHost host(*out.app);
    out.outcome = blocks ? RunProgram(out.app->m, host, 3000) : RunProgramStepByStep(out.app->m, host, 3000);
  } catch (const ScriptEnded&) {
    out.cut = true;
  }
  out.frames = std::move(keys.hashes);
  out.screen = con.screen;
  return out;
}

void CompareOnScreen(const uint8_t* data, size_t size, size_t gridBytes) {
  OnScreen a = RunOnScreen(data, size, gridBytes, false), b = RunOnScreen(data, size, gridBytes, true);
  const Machine &ma = a.app->m, &mb = b.app->m;
  bool same = a.cut == b.cut && (a.cut || (a.outcome.end == b.outcome.end && a.outcome.steps == b.outcome.steps)) &&
              a.frames == b.frames && a.screen.cells == b.screen.cells && a.screen.textAttr == b.screen.textAttr &&
              a.screen.cursorX == b.screen.cursorX && a.screen.cursorY == b.screen.cursorY && ma.IpX == mb.IpX &&
              ma.IpY == mb.IpY && ma.IpDir == mb.IpDir && ma.StepDelay == mb.StepDelay &&
              ma.RandomState == mb.RandomState && ma.Playfield == mb.Playfield &&
              ma.OutputLine.view() == mb.OutputLine.view() && ma.Stack.Count() == mb.Stack.Count();
  for (int i = 1; same && i <= ma.Stack.Count(); ++i) same = ma.Stack.Slot(i) == mb.Stack.Slot(i);
  if (!same) std::abort();
}

// Looks for keys rarely, so that the debugged runs go by whole blocks.
struct RareLooks : testing::TestHost {
  using TestHost::TestHost;
  int PollEvery() { return 1 << 16; }
};

// A debugged run of the grid, answered with the bytes after it.
struct Debugged {
  Debugged(const uint8_t* data, size_t size, size_t gridBytes) {
    std::memcpy(m->Playfield.data(), data, gridBytes);
    host.numbers.assign(data + gridBytes, data + size);
    host.chars.assign(data + gridBytes, data + size);
    DebugBegin(*d, rec);
  }
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  RareLooks host{*m};
  std::unique_ptr<DebugRun> d = std::make_unique<DebugRun>(*m);
  RecordingHost<RareLooks> rec{host, *d};
  bool Forward(uint64_t steps) { return !DebugGo(*d, rec, steps, -1, false).end; }
  bool Same(const Debugged& o) const {
    bool same = d->step == o.d->step && m->Playfield == o.m->Playfield && m->IpX == o.m->IpX &&
                m->IpY == o.m->IpY && m->IpDir == o.m->IpDir && m->StringMode == o.m->StringMode &&
                m->RandomState == o.m->RandomState && m->OutputLine.view() == o.m->OutputLine.view() &&
                m->Stack.Count() == o.m->Stack.Count() && d->nextInput == o.d->nextInput && d->watch == o.d->watch;
    for (int i = 1; same && i <= m->Stack.Count(); ++i) same = m->Stack.Slot(i) == o.m->Stack.Slot(i);
    return same;
  }
};

// Forward n, back to n - k: a fresh run of n - k; forward k again: the run at n.
void CompareStepBack(const uint8_t* data, size_t size, size_t gridBytes) {
  // Up to a little past the first checkpoint after the start.
  uint64_t n = 1 + (size > 1 ? data[0] * 97u + data[1] * 7u : 0) % (RunHistory::kFirstSpacing + 4000);
  uint64_t k = 1 + (size > 2 ? data[2] * 113u + data[size - 1] : 0) % n;
  Debugged run(data, size, gridBytes), atN(data, size, gridBytes), fresh(data, size, gridBytes);
  if (!run.Forward(n)) return;  // ended before n: nothing to go back over
  atN.Forward(n);
  DebugSeek(*run.d, run.rec, n - k);
  fresh.Forward(n - k);
  if (!run.Same(fresh)) std::abort();
  run.Forward(k);
  if (!run.Same(atN)) std::abort();

  auto plain = std::make_unique<Machine>();
  std::memcpy(plain->Playfield.data(), data, gridBytes);
  testing::TestHost answers{*plain};
  answers.numbers.assign(data + gridBytes, data + size);
  answers.chars.assign(data + gridBytes, data + size);
  std::vector<uint16_t> cells;
  RunWatched(*plain, answers, n, [&](uint64_t, const Machine& at, uint8_t) { cells.push_back(IpCell(at)); });
  const RunHistory& h = run.d->history;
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
  if (PreviousBreak(*run.d) != last) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first bytes are the grid, the rest the keys that come while it runs.
  ScriptedBackend keys;
  size_t gridBytes = std::min<size_t>(size, kFieldCells);
  ScriptKeys(keys, data, size, gridBytes);
  // Keys are looked for every 16 steps; frames only before waits, to keep it quick.
  Console con(keys, ConsoleTiming{16, 0, 1 << 30});
  auto app = std::make_unique<App>(con);
  StartUp(*app);
  std::memcpy(app->m.Playfield.data(), data, gridBytes);
  auto before = app->m.Playfield;
  app->m.StepDelay = 0;
  try {
    for (int run = 0; run < 3; ++run) {
      ScreenHost host(*app);
      RunProgram(app->m, host, 5000);
      if (app->m.Playfield != before) std::abort();
      if (app->m.Stack.Count() > ValueStack::kSlots) std::abort();
      if (app->m.IpX < 1 || app->m.IpX > 80 || app->m.IpY < 1 || app->m.IpY > 25) std::abort();
      if (app->m.OutputLine.size > 90) std::abort();  // trimmed on every output
    }
  } catch (const ScriptEnded&) {
    // "&" or "~" waited for a key that never came; the run was cut short there.
  }
  CompareLoops(data, size, gridBytes);
  CompareOnScreen(data, size, gridBytes);
  CompareStepBack(data, size, gridBytes);
  return 0;
}
