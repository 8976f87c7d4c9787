#pragma once
// A debugging session: one run under the debugger and all that is kept of it. It goes as
// a run always goes (blocks at delay 0, single steps otherwise), pauses before a
// breakpoint's cell or when asked, and can be put back to any step it has taken. The
// session owns the breakpoints (held here only: the blocks' stop cells and the red cells
// on the screen are made from them), the recording (history.h: checkpoints and the
// answers "&" and "~" got), the notes of which cells each stretch executed
// (stretch_notes.h) and wrote, the blocks of its replays, and its watches: cells whose
// every write by "p" pauses the run right after it. Once the run has ended its recording
// stays, with how it ended, until another run begins: it can be opened again at any step.
//
// The rules of the recording, in one place:
// - The run is cut into stretches at the checkpoints. A run stops where a checkpoint is
//   due (RunHistory::NextCheckpoint) and takes it there; the cells executed since the
//   last one are folded into that stretch's set first, so each set closes with its
//   checkpoint and holds exactly the cells of its stretch.
// - A block run past the last checkpoint is noted under the history's pass, which
//   changes at every checkpoint: a note of an earlier stretch never counts in this one.
// - Steps the run has taken before (it goes on after a step back) were noted when it
//   first took them: they are not noted again (pass 0), and such a run stops at the
//   furthest step noted, where noting begins again. So every step is noted once, as the
//   counts of executions need.
// - The cells "p" writes are noted one by one into the open stretch's set, and only
//   while blocks are noted.
// - The counts of executions of every cell are kept at every kCountsEvery-th
//   checkpoint; the counts at any step are those before it plus a replay that counts.
// - A step back folds what was noted, puts the machine back by a replay from the
//   checkpoint before the step, and makes the blocks anew from that step's grid, their
//   notes dropped unread (they belong to a grid that is gone).
// Where no breakpoint lies on the way the blocks run as fast as in any run.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "debugger/history.h"
#include "debugger/stretch_notes.h"
#include "interpreter/block_run.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "interpreter/run_end.h"
#include "interpreter/step.h"
#include "keys/key_codes.h"

namespace setkohod {

class DebugSession {
 public:
  // history is a RunHistory of its own but for tests that thin it early.
  explicit DebugSession(Machine& machine, RunHistory h = RunHistory()) : m(machine), history(std::move(h)) {}
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  Machine& m;
  uint64_t step = 0;     // steps of this run up to the machine's state
  size_t nextInput = 0;  // the answers of history.inputs used so far
  RunView view;
  RunHistory history;
  BlockRun screen{true};   // the run's own blocks; its stop cells are the breakpoints
  BlockRun replay{false};  // blocks for replays, without stop cells
  KeyClock clock;

  // The marks of a cell: a breakpoint, a watch, or both.
  enum : uint8_t { kBreakpoint = 1, kWatch = 2 };
  bool IsBreakpoint(uint32_t cell) const { return (marks_[cell] & kBreakpoint) != 0; }
  bool IsWatched(uint32_t cell) const { return (marks_[cell] & kWatch) != 0; }
  // The marks cell by cell as Playfield.
  const uint8_t* Marks() const { return marks_.data(); }
  bool AnyBreakpoint() const { return Count(kBreakpoint) > 0; }
  bool AnyWatch() const { return Count(kWatch) > 0; }
  int Count(uint8_t mark) const {
    return static_cast<int>(std::count_if(marks_.begin(), marks_.end(), [mark](uint8_t m) { return (m & mark) != 0; }));
  }
  void SetBreakpoint(uint32_t cell, bool on) {
    marks_[cell] = static_cast<uint8_t>(on ? marks_[cell] | kBreakpoint : marks_[cell] & ~kBreakpoint);
    screen.cache->SetStop(cell, on);
  }
  void SetWatch(uint32_t cell, bool on) {
    marks_[cell] = static_cast<uint8_t>(on ? marks_[cell] | kWatch : marks_[cell] & ~kWatch);
    putSeen_[cell] = 0;  // its next write is looked at
  }
  // Breakpoints and watches belong to their program: a new grid takes them all away.
  void ClearBreakpoints() {
    for (uint32_t i = 0; i < kFieldCells; ++i) {
      if (IsBreakpoint(i)) SetBreakpoint(i, false);
      marks_[i] = 0;
    }
  }

  // A write the run paused after: a watched cell, its value before and after.
  struct WatchHit {
    uint32_t cell = 0;
    uint8_t before = 0, after = 0;
  };
  std::optional<WatchHit> hit;
  // How the last run ended, and the step it ended at, while its recording stays.
  std::optional<RunEnd> end;
  uint64_t endStep = 0;
  // The furthest step this run has reached (its driver says so): the answers logged go
  // at least that far, and a replay can go there.
  uint64_t furthest = 0;
  void Reached() { furthest = std::max(furthest, step); }
  // The last step a replay can go to: the furthest, but never the step a run that ends
  // by itself ends with.
  uint64_t LastStep() const {
    bool endsThere = end == RunEnd::Halted || end == RunEnd::DivisionByZero;
    return endsThere && endStep > 0 ? std::min(furthest, endStep - 1) : furthest;
  }
  // Whether the grid is the one the recording began with (a run can be opened again).
  bool Recorded(const Machine& machine) const {
    return end.has_value() && history.Points() > 0 && history.Point(0).Field() == machine.Playfield;
  }

  RunPoint Now() const { return RunPoint{m, step, nextInput, view}; }
  // Which recording this is, of all sessions': every Restart begins another, so what
  // was worked out from one (the heat map's counts) is known to be of it.
  uint64_t Recording() const { return recording_; }
  // The recording begins anew at the machine's state, as step 0.
  void Restart() {
    static std::atomic<uint64_t> recordings{0};
    recording_ = ++recordings;
    step = 0;
    noted_ = 0;
    counts_.fill(0);
    counted_ = CellSet{};
    keptSpacing_ = 0;
    for (CountsAt& k : countsKept_) spareCounts_.push_back(std::move(k.counts));
    countsKept_.clear();
    nextInput = 0;
    furthest = 0;
    end.reset();
    hit.reset();
    view = RunView{};
    history.Start(Now());
    KeepCounts();
    FreshBlocks();
  }
  // Before a stretch of the run: the checkpoint due now is taken, and the blocks note
  // what they run under the pass the rules above give.
  void BeforeStretch() {
    if (step == history.NextCheckpoint()) {
      notes_.Fold();
      notes_.NoteAs(0, &history.OpenVisits());  // the notes so far belong to the stretch now closed
      WriteInto(&unnoted_);
      counted_ |= history.OpenVisits();
      history.Checkpoint(m, step, nextInput, view);
      KeepCounts();
    }
    uint32_t pass = step >= noted_ ? history.Pass() : 0;
    if (notes_.Pass() == pass) return;
    notes_.Fold();
    notes_.NoteAs(pass, &history.OpenVisits(), counts_.data());
    WriteInto(pass != 0 ? &history.OpenWrites() : &unnoted_);
  }
  // The step the stretch the run is in ends at.
  uint64_t StretchEnd() const { return step >= noted_ ? history.NextCheckpoint() : noted_; }
  // n steps were taken.
  void Ran(uint64_t n) {
    step += n;
    if (notes_.Pass() != 0) noted_ = step;
  }

  // The counts of executions kept at a checkpoint: of each cell in the steps before it.
  using Counts = std::array<uint64_t, kFieldCells>;
  // Only the cells executed so far, most programs' few hundred: a short run keeps
  // little.
  struct CountsAt {
    uint64_t step;
    CellSet cells;                 // those executed in the steps before
    std::vector<uint64_t> counts;  // theirs, in the order of the cells
    void Into(Counts& all) const {
      all.fill(0);
      size_t k = 0;
      cells.ForEach([&](uint32_t cell) { all[cell] = counts[k++]; });
    }
  };
  static constexpr uint64_t kCountsEvery = 4;  // checkpoints
  // The last counts kept at or before step.
  const CountsAt& CountsBefore(uint64_t at) const {
    auto after = std::upper_bound(countsKept_.begin(), countsKept_.end(), at,
                                  [](uint64_t s, const CountsAt& k) { return s < k.step; });
    return *(after - 1);
  }
  size_t CountsBytes() const {
    size_t bytes = countsKept_.capacity() * sizeof(CountsAt);
    for (const CountsAt& k : countsKept_) bytes += k.counts.capacity() * sizeof(uint64_t);
    for (const std::vector<uint64_t>& v : spareCounts_) bytes += v.capacity() * sizeof(uint64_t);
    return bytes;
  }
  // What was noted so far, in the sets, before anything reads them.
  void FoldNotes() { notes_.Fold(); }
  // Blocks made anew, after the grid was put back to another step.
  void FreshBlocks() {
    notes_.Forget();
    screen.cache->Reset(true);
    screen.blocks = screen.singleSteps = 0;
    for (uint32_t i = 0; i < kFieldCells; ++i)
      if (IsBreakpoint(i)) screen.cache->SetStop(i, true);
    notes_.NoteAs(0, &history.OpenVisits());
    WriteInto(&unnoted_);
    screen.shown = IpCell(m);
  }
  StretchNotes& Notes() { return notes_; }
  // A "p" of cell: whether the run pauses after it. A loop writes the same few cells
  // again and again, so a cell already in the set of cells written, and not watched,
  // costs one byte's look.
  bool Put(uint32_t cell, uint8_t before, uint8_t v) {
    if (putSeen_[cell] == putStamp_) [[likely]]
      return false;
    writesInto_->Add(cell);
    if (!IsWatched(cell)) {
      putSeen_[cell] = putStamp_;
      return false;
    }
    hit = WatchHit{cell, before, v};
    return true;
  }

 private:
  // Counts at every kCountsEvery-th checkpoint: those that thinning left between go.
  void KeepCounts() {
    const uint64_t every = kCountsEvery * history.Spacing();
    if (history.Spacing() != keptSpacing_) {
      keptSpacing_ = history.Spacing();
      std::erase_if(countsKept_, [&](CountsAt& k) {
        if (k.step % every == 0) return false;
        spareCounts_.push_back(std::move(k.counts));
        return true;
      });
    }
    if (history.LastCheckpoint() != step || step % every != 0) return;
    CountsAt kept{step, counted_, {}};
    if (!spareCounts_.empty()) {
      kept.counts = std::move(spareCounts_.back());
      spareCounts_.pop_back();
    }
    kept.counts.clear();
    counted_.ForEach([&](uint32_t cell) { kept.counts.push_back(counts_[cell]); });
    countsKept_.push_back(std::move(kept));
  }

  std::array<uint8_t, kFieldCells> marks_{};
  uint64_t recording_ = 0;
  StretchNotes notes_{*screen.cache};
  uint64_t noted_ = 0;               // every step before it has been noted
  CellSet unnoted_;                  // the writes of steps noted before, dropped
  CellSet* writesInto_ = &unnoted_;  // where the cells "p" writes go now
  // The cells in *writesInto_ and not watched are those whose byte is putStamp_.
  std::array<uint8_t, kFieldCells> putSeen_{};
  uint8_t putStamp_ = 1;
  void WriteInto(CellSet* set) {
    writesInto_ = set;
    if (++putStamp_ == 0) {
      putSeen_.fill(0);
      putStamp_ = 1;
    }
  }
  Counts counts_{};  // the executions of each cell in those steps
  CellSet counted_;  // the cells executed in the stretches closed
  uint64_t keptSpacing_ = 0;
  std::vector<CountsAt> countsKept_;
  std::vector<std::vector<uint64_t>> spareCounts_;
};

// The debugger's view of a host: every answer "&" and "~" get is logged, and given
// again from the log while the run goes over steps it has taken before; what is printed
// and the cells of "p" and "g" go to the view, the cells written to the recording, and
// a write of a watched cell pauses the run. With noNewInput, a run that needs an answer
// not logged yet ends there instead of waiting (InputEnded, with inputDue set).
template <InteractiveHost Inner>
class RecordingHost {
 public:
  RecordingHost(Inner& inner, DebugSession& d) : inner_(inner), d_(d) {}

  void DrawField() { inner_.DrawField(); }
  void DrawCell(int x, int y) { inner_.DrawCell(x, y); }
  void DrawCursorCell(int x, int y) { inner_.DrawCursorCell(x, y); }
  void StoredCell(uint32_t cell) requires StoreDeferrer<Inner> { inner_.StoredCell(cell); }
  void DrawStoredCells() requires StoreDeferrer<Inner> { inner_.DrawStoredCells(); }
  void ShowOutput() { inner_.ShowOutput(); }
  void Printed(std::string_view bytes) {
    d_.view.Printed(bytes);
    inner_.Printed(bytes);
  }
  bool KeyWaiting() { return inner_.KeyWaiting(); }
  bool PollKeys() { return inner_.PollKeys(); }
  int PollEvery() { return inner_.PollEvery(); }
  bool LookIdle() requires IdleLooker<Inner> { return inner_.LookIdle(); }
  uint8_t ReadKey() { return inner_.ReadKey(); }
  void Delay(uint16_t ms) { inner_.Delay(ms); }
  std::optional<uint8_t> ReadNumber() { return Answer(true); }
  std::optional<uint8_t> ReadChar() { return Answer(false); }
  // True when the run pauses after this write.
  bool CellPut(uint32_t cell, uint8_t before, uint8_t v) {
    d_.view.CellPut(cell, v);
    return d_.Put(cell, before, v);
  }
  bool StorePaused() const { return d_.hit.has_value(); }
  void CellGot(uint32_t cell, uint8_t v) { d_.view.CellGot(cell, v); }
  bool noNewInput = false;
  bool inputDue = false;
  void BlockRan(const CompiledBlock& block) { d_.Notes().BlockRan(block); }
  void BlockCut(const CompiledBlock& block, uint32_t n) { d_.Notes().BlockCut(block, n); }
  void CellRan(uint32_t cell) { d_.Notes().CellRan(cell); }

 private:
  std::optional<uint8_t> Answer(bool number) {
    std::vector<uint8_t>& log = d_.history.inputs;
    if (d_.nextInput < log.size()) return log[d_.nextInput++];
    if (noNewInput) {
      inputDue = true;
      return std::nullopt;
    }
    std::optional<uint8_t> v = number ? inner_.ReadNumber() : inner_.ReadChar();
    if (v) {
      log.push_back(*v);
      ++d_.nextInput;
    }
    return v;
  }
  Inner& inner_;
  DebugSession& d_;
};

// The start of a debugged run: the run's start, the first checkpoint.
template <InteractiveHost Host>
void DebugBegin(DebugSession& d, Host& host) {
  BeginRun(d.m, host);
  d.Restart();
  d.clock.untilPoll = static_cast<uint64_t>(std::max(host.PollEvery() - 1, 0));
}

struct DebugGoResult {
  std::optional<RunEnd> end;  // the run ended ("@", Esc, a failing command)
  RunPause pause = RunPause::Steps;
};

// The session's stop policy for the run driver: Space pauses; the breakpoints are the
// blocks' stop cells; a stretch ends where the recording's rules end it. A paused run's
// single step neither looks for keys, which are the paused debugger's, nor waits.
class SessionPolicy {
 public:
  SessionPolicy(DebugSession& d, bool takeKeys) : d_(d), takeKeys_(takeKeys) {}
  bool TakesKeys() const { return takeKeys_; }
  bool Pauses(uint8_t key) const { return key == kKeySpace; }
  bool KeyCutsDelay() const { return true; }
  void BeforeStretch() { d_.BeforeStretch(); }
  uint64_t StretchLeft() const { return d_.StretchEnd() - d_.step; }
  void Ran(uint64_t n) { d_.Ran(n); }

 private:
  DebugSession& d_;
  bool takeKeys_;
};

// Goes on from the run's state for at most maxSteps steps, until the run ends, Space,
// or the pointer comes to a breakpoint or to target (a cell, or -1) after it has moved.
// The pointer's cell is left highlighted, unless the run ended.
template <InteractiveHost Host>
DebugGoResult DebugGo(DebugSession& d, Host& host, uint64_t maxSteps, int32_t target = -1, bool takeKeys = true) {
  BlockCache& cache = *d.screen.cache;
  bool targetAdded = target >= 0 && !cache.stops[target];
  if (targetAdded) cache.SetStop(static_cast<uint32_t>(target), true);
  SessionPolicy policy(d, takeKeys);
  uint64_t left = maxSteps;
  d.hit.reset();
  ScreenRunStop stop = RunOnScreen(d.m, host, d.screen, d.clock, left, policy);
  if (targetAdded) cache.SetStop(static_cast<uint32_t>(target), false);
  ShowPointer(host, d.screen, IpCell(d.m), !stop.end);
  return DebugGoResult{stop.end, stop.pause};
}

// Puts the machine, the view and the answers used back to step target (at most the
// step it is at, or any step it has been at before), by a replay from a checkpoint.
// The screen is left alone; StepDelay is the user's and stays.
inline void ReplayTo(DebugSession& d, uint64_t target) {
  const Snapshot& p = d.history.Before(target);
  p.Restore(d.m);
  d.step = p.step;
  d.nextInput = p.inputs;
  d.view = p.view;
  d.replay.cache->Flush();  // its blocks were made from another grid
  ReplayHost host{d.m, d.history.inputs, d.nextInput, d.view};
  uint64_t budget = target - p.step;
  RunBlocks(d.m, host, d.replay, budget);
  d.step = target - budget;
}

// The same, and the grid and the output drawn again.
template <InteractiveHost Host>
void DebugSeek(DebugSession& d, Host& host, uint64_t target) {
  d.FoldNotes();
  ReplayTo(d, target);
  d.FreshBlocks();
  host.DrawField();
  host.ShowOutput();
}

}  // namespace setkohod
