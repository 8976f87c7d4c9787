#pragma once
// A run under the debugger: it goes as a run always goes (blocks at delay 0, single
// steps otherwise), pauses before a breakpoint's cell or when asked, and can be put back
// to any step it has taken (history.h). The breakpoints are the stop cells of the
// blocks, so where none lies on the way the blocks run as fast as ever. Its blocks note
// the cells they execute into the history's stretches, for the search back to the last
// breakpoint visited.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "debugger/history.h"
#include "interpreter/block_run.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "interpreter/run_end.h"
#include "interpreter/step.h"
#include "keys/key_codes.h"

namespace setkohod {

struct DebugRun {
  explicit DebugRun(Machine& machine) : m(machine) {}

  Machine& m;
  uint64_t step = 0;     // steps of this run up to the machine's state
  size_t nextInput = 0;  // the answers of history.inputs used so far
  RunWatch watch;
  RunHistory history;
  std::array<uint8_t, kFieldCells> breakpoints{};
  BlockRun screen{true};   // the run's own blocks; its stop cells are the breakpoints
  BlockRun replay{false};  // blocks for replays, without stop cells
  KeyClock clock;

  RunPoint Now() const { return RunPoint{m, step, nextInput, watch}; }
  void SetBreakpoint(uint32_t cell, bool on) {
    breakpoints[cell] = on;
    screen.cache->SetStop(cell, on);
  }
  // Blocks made anew, after the grid was put back to another step. What the old ones
  // noted is dropped: fold it first if it belongs to this run.
  void FreshBlocks() {
    screen.cache->Reset(true);
    screen.blocks = screen.singleSteps = 0;
    for (uint32_t i = 0; i < kFieldCells; ++i)
      if (breakpoints[i]) screen.cache->SetStop(i, true);
    screen.cache->visits = &history.OpenVisits();
    screen.shown = IpCell(m);
  }
  // Takes the checkpoint due now, with the cells executed since the last one. The
  // blocks' notes of that stretch must not fold again into the next: pass 0 until
  // NoteVisits gives them the next stretch's.
  void TakeCheckpoint() {
    screen.cache->FoldVisits();
    screen.cache->pass = 0;
    history.Checkpoint(m, step, nextInput, watch);
  }
  // Notes the cells executed from here on, unless they were noted when the run first went
  // there: steps before the last checkpoint.
  void NoteVisits() {
    uint32_t pass = step >= history.LastCheckpoint() ? history.Pass() : 0;
    if (screen.cache->pass == pass) return;
    screen.cache->FoldVisits();
    screen.cache->pass = pass;
  }
};

// The debugger's view of a host: every answer "&" and "~" get is logged, and given
// again from the log while the run goes over steps it has taken before; what is printed
// and the cells of "p" and "g" go to the watch.
template <InteractiveHost Inner>
class RecordingHost {
 public:
  RecordingHost(Inner& inner, DebugRun& d) : inner_(inner), d_(d) {}
  static constexpr bool kRecordsVisits = true;

  void DrawField() { inner_.DrawField(); }
  void DrawCell(int x, int y) { inner_.DrawCell(x, y); }
  void DrawCursorCell(int x, int y) { inner_.DrawCursorCell(x, y); }
  void ShowOutput() { inner_.ShowOutput(); }
  void Printed(std::string_view bytes) {
    d_.watch.Printed(bytes);
    inner_.Printed(bytes);
  }
  bool KeyWaiting() { return inner_.KeyWaiting(); }
  bool PollKeys() { return inner_.PollKeys(); }
  int PollEvery() { return inner_.PollEvery(); }
  uint8_t ReadKey() { return inner_.ReadKey(); }
  void Delay(uint16_t ms) { inner_.Delay(ms); }
  std::optional<uint8_t> ReadNumber() { return Answer(true); }
  std::optional<uint8_t> ReadChar() { return Answer(false); }
  void CellPut(uint32_t cell, uint8_t v) { d_.watch.CellPut(cell, v); }
  void CellGot(uint32_t cell, uint8_t v) { d_.watch.CellGot(cell, v); }

 private:
  std::optional<uint8_t> Answer(bool number) {
    std::vector<uint8_t>& log = d_.history.inputs;
    if (d_.nextInput < log.size()) return log[d_.nextInput++];
    std::optional<uint8_t> v = number ? inner_.ReadNumber() : inner_.ReadChar();
    if (v) {
      log.push_back(*v);
      ++d_.nextInput;
    }
    return v;
  }
  Inner& inner_;
  DebugRun& d_;
};

// The start of a debugged run: the run's start, the first checkpoint.
template <InteractiveHost Host>
void DebugBegin(DebugRun& d, Host& host) {
  BeginRun(d.m, host);
  d.step = 0;
  d.nextInput = 0;
  d.watch = RunWatch{};
  d.history.Start(d.Now());
  d.FreshBlocks();
  d.clock.untilPoll = static_cast<uint64_t>(std::max(host.PollEvery() - 1, 0));
}

// What ended a stretch of a debugged run that did not end the run.
enum class DebugPause : uint8_t {
  Asked,       // Space
  Breakpoint,  // before a breakpoint's cell, or the cell the run was to reach
  Steps,       // the steps it was given are done
};

struct DebugGoResult {
  std::optional<RunEnd> end;  // the run ended ("@", Esc, a failing command)
  DebugPause pause = DebugPause::Steps;
};

// The key pass of a debugged run: Space pauses, the rest as in any run.
enum class DebugKey : uint8_t { None, Go, Stop, Pause };
template <InteractiveHost Host>
DebugKey DebugKeyPass(Machine& m, Host& host, KeyClock& clock) {
  if (!KeyWaits(host, clock)) return DebugKey::None;
  uint8_t key = host.ReadKey();
  if (key == kKeySpace) return DebugKey::Pause;
  return TakeRunKey(m, key) ? DebugKey::Go : DebugKey::Stop;
}

// Goes on from the run's state for at most maxSteps steps, until the run ends, Space,
// or the pointer comes to a breakpoint or to target (a cell, or -1) after it has moved.
// A paused run's single step (takeKeys false) neither looks for keys, which are the
// paused debugger's, nor waits. The pointer's cell is left highlighted, unless the run
// ended.
template <InteractiveHost Host>
DebugGoResult DebugGo(DebugRun& d, Host& host, uint64_t maxSteps, int32_t target = -1, bool takeKeys = true) {
  Machine& m = d.m;
  TraceCache& cache = *d.screen.cache;
  bool targetAdded = target >= 0 && !cache.stops[target];
  if (targetAdded) cache.SetStop(static_cast<uint32_t>(target), true);
  KeyClock& clock = d.clock;
  DebugGoResult result;
  uint64_t left = maxSteps;
  bool moved = false;
  for (;;) {
    if (d.step == d.history.NextCheckpoint()) d.TakeCheckpoint();
    d.NoteVisits();
    DebugKey key = takeKeys ? DebugKeyPass(m, host, clock) : DebugKey::None;
    if (key == DebugKey::Stop) {
      result.end = RunEnd::Stopped;
      break;
    }
    if (key == DebugKey::Pause) {
      result.pause = DebugPause::Asked;
      break;
    }
    if (key == DebugKey::Go) continue;  // a key pass executes no cell
    if (moved && cache.stops[IpCell(m)]) {
      result.pause = DebugPause::Breakpoint;
      break;
    }
    if (left == 0) break;
    // Stretches end at the checkpoints, and where steps noted before end.
    uint64_t until = d.step >= d.history.LastCheckpoint() ? d.history.NextCheckpoint() : d.history.LastCheckpoint();
    uint64_t stretch = std::min(left, until - d.step), done;
    if (m.StepDelay == 0) {
      // Up to the next look for keys. Without looks the clock runs down to 0 and stays
      // there, and is no bound: it would cut the blocks to single steps.
      if (takeKeys) stretch = std::min(stretch, std::max<uint64_t>(clock.untilPoll, 1));
      uint64_t budget = stretch;
      result.end = RunBlocks(m, host, d.screen, budget);
      done = stretch - budget;
      clock.untilPoll -= std::min(clock.untilPoll, done);
      if (!result.end && clock.untilPoll == 0) ShowPointer(host, d.screen, IpCell(m), true);
    } else {
      // One step as the step loop shows it.
      if (clock.untilPoll > 0) --clock.untilPoll;
      if (takeKeys) host.Delay(m.StepDelay);
      host.DrawCell(m.IpX, m.IpY);
      cache.Visited(IpCell(m));
      done = 1;
      if (StepEnd e = Step(m, host, StoresInto(cache)); e != StepEnd::Go)
        result.end = RunEndOf(e);
      else
        host.DrawCursorCell(m.IpX, m.IpY);
      d.screen.shown = IpCell(m);
    }
    d.step += done;
    left -= done;
    if (done > 0) moved = true;
    if (result.end) break;
  }
  if (targetAdded) cache.SetStop(static_cast<uint32_t>(target), false);
  ShowPointer(host, d.screen, IpCell(m), !result.end);
  return result;
}

// Puts the machine, the watch and the answers used back to step target (at most the
// step it is at, or any step it has been at before), by a replay from a checkpoint.
// The screen is left alone; StepDelay is the user's and stays.
inline void ReplayTo(DebugRun& d, uint64_t target) {
  uint16_t delay = d.m.StepDelay;
  const RunPoint& p = d.history.Before(target);
  d.m = p.m;
  d.m.StepDelay = delay;
  d.step = p.step;
  d.nextInput = p.inputs;
  d.watch = p.watch;
  d.replay.cache->Flush();  // its blocks were made from another grid
  ReplayHost host{d.m, d.history.inputs, d.nextInput, d.watch};
  uint64_t budget = target - p.step;
  RunBlocks(d.m, host, d.replay, budget);
  d.step = target - budget;
}

// The same, and the grid and the output drawn again.
template <InteractiveHost Host>
void DebugSeek(DebugRun& d, Host& host, uint64_t target) {
  d.screen.cache->FoldVisits();
  ReplayTo(d, target);
  d.FreshBlocks();
  host.DrawField();
  host.ShowOutput();
}

// The search back for the last visit of a breakpoint within a stretch of the run, by
// replays from its checkpoint: first by blocks that note the cells they execute, a
// chunk of steps at a time, then once more over the last chunk that went over a
// breakpoint, with the breakpoints as stop cells. A breakpoint passed every few steps
// so stops the replay over one chunk at most, not over the whole stretch.
class BreakSearch {
 public:
  static constexpr uint64_t kChunk = uint64_t{1} << 16;

  // chunk is kChunk but for tests with short stretches.
  explicit BreakSearch(const DebugRun& d, uint64_t chunk = kChunk) : d_(d), chunk_(chunk) {
    for (uint32_t i = 0; i < kFieldCells; ++i)
      if (d.breakpoints[i]) {
        wanted_.Add(i);
        stops_.cache->SetStop(i, true);
      }
    noting_.cache->visits = &seen_;
  }
  const CellSet& Wanted() const { return wanted_; }

  // The last step in [p.step, end) with the pointer on a breakpoint; p a checkpoint.
  std::optional<uint64_t> LastIn(const RunPoint& p, uint64_t end) {
    *run_ = p.m;
    size_t next = p.inputs;
    noting_.cache->Flush();
    NotingHost host{{*run_, d_.history.inputs, next, unused_}};
    bool hit = false;
    for (uint64_t s = p.step; s < end;) {
      *at_.m = *run_;
      at_.step = s;
      at_.next = next;
      seen_ = CellSet{};
      ++noting_.cache->pass;
      uint64_t budget = std::min(chunk_, end - s), length = budget;
      bool ended = RunBlocks(*run_, host, noting_, budget).has_value();  // at most on the last step
      noting_.cache->FoldVisits();
      s += length - budget;
      if (seen_.Meets(wanted_)) {
        std::swap(at_, hit_);
        hitEnd_ = s;
        hit = true;
      }
      if (ended || budget > 0) break;
    }
    if (!hit) return std::nullopt;
    if (std::optional<uint64_t> last = ByStops(*hit_.m, hit_.step, hit_.next, hitEnd_)) return last;
    // Never so while blocks note exactly the cells they execute; the whole stretch, then.
    *run_ = p.m;
    return ByStops(*run_, p.step, p.inputs, end);
  }

 private:
  struct NotingHost : ReplayHost {
    static constexpr bool kRecordsVisits = true;
  };
  struct Mark {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    uint64_t step = 0;
    size_t next = 0;
  };

  // The last step in [from, end) with the pointer on a breakpoint, from m at step from
  // with next answers used, stopping before every breakpoint's cell.
  std::optional<uint64_t> ByStops(Machine& m, uint64_t from, size_t next, uint64_t end) {
    stops_.cache->Flush();
    ReplayHost host{m, d_.history.inputs, next, unused_};
    uint64_t s = from;
    std::optional<uint64_t> last;
    for (;;) {
      if (wanted_.Has(IpCell(m))) last = s;
      if (s + 1 >= end) break;
      uint64_t budget = end - 1 - s;
      if (RunBlocks(m, host, stops_, budget)) break;  // steps taken before never end the run
      s = end - 1 - budget;
    }
    return last;
  }

  const DebugRun& d_;
  uint64_t chunk_;
  CellSet wanted_, seen_;
  BlockRun stops_{false}, noting_{false};
  std::unique_ptr<Machine> run_ = std::make_unique<Machine>();
  Mark at_, hit_;  // where the chunk being replayed began, and the last one that hit
  uint64_t hitEnd_ = 0;
  RunWatch unused_;
};

// The last step before the current one at which the pointer stood on a breakpoint; 0,
// the start of the run, when there is none. Searched from the newest checkpoint back,
// replaying only the stretch the run is in and those that executed a breakpoint's cell,
// by chunks of chunk steps (BreakSearch).
inline uint64_t PreviousBreak(DebugRun& d, uint64_t chunk = BreakSearch::kChunk) {
  if (d.step == 0 || std::none_of(d.breakpoints.begin(), d.breakpoints.end(), [](uint8_t on) { return on; })) return 0;
  BreakSearch search(d, chunk);
  const size_t newest = d.history.IndexBefore(d.step - 1);
  for (size_t i = newest;; --i) {
    if (i == newest || d.history.Visits(i).Meets(search.Wanted())) {
      uint64_t end = i + 1 < d.history.Points() ? std::min(d.step, d.history.Point(i + 1).step) : d.step;
      if (std::optional<uint64_t> last = search.LastIn(d.history.Point(i), end)) return *last;
    }
    if (i == 0) return 0;
  }
}

}  // namespace setkohod
