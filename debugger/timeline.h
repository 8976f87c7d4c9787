#pragma once
// The timeline of a debugging session: one run under the debugger and all that is kept
// of it. It goes as a run always goes (blocks at delay 0, single steps otherwise),
// pauses before a breakpoint's cell or when asked, and can be put back to any step it
// has taken. It owns the marks (marks.h: the blocks' stop cells are made from its
// breakpoints, and a write of a watched cell by "p" pauses the run right after it), the
// recording (history.h: checkpoints and the answers "&" and "~" got), the notes of
// which cells each stretch executed (stretch_notes.h) and wrote, the counts of
// executions kept along the way, and the blocks of its replays. Its state is its own:
// the screens ask it and tell it what to do through its verbs. Once the run has ended
// its recording stays, with how it ended, until another run begins: it can be opened
// again at any step.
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
// - The furthest step the run has reached bounds where it can be put back to; the
//   answers logged go at least that far. A run that ends by itself (halted, a division
//   by zero) cannot be put at its last step, which would end it again.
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

#include "debugger/break_search.h"
#include "debugger/history.h"
#include "debugger/marks.h"
#include "debugger/stretch_notes.h"
#include "debugger/write_search.h"
#include "interpreter/block_run.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "interpreter/run_end.h"
#include "interpreter/step.h"
#include "keys/key_codes.h"

namespace setkohod {

// Why an input wait was left unanswered: F6 takes the run a step back from it, Space
// leaves it paused where it waited.
enum class LeftInput : uint8_t { None, Back, Pause };

struct DebugGoResult {
  std::optional<RunEnd> end;  // the run ended ("@", Esc, a failing command)
  RunPause pause = RunPause::Steps;
};

// What a search for who wrote a cell found.
enum class WriteFound : uint8_t {
  Before,  // a step before this one: the run is put right after it
  Later,   // only later in the run
  Never,   // no step of the run wrote it
};

// A write the run paused after: a watched cell, its value before and after.
struct WatchHit {
  uint32_t cell = 0;
  uint8_t before = 0, after = 0;
};

template <InteractiveHost Inner>
class RecordingHost;

class Timeline {
 public:
  // history is a RunHistory of its own but for tests that thin it early.
  explicit Timeline(Machine& machine, RunHistory h = RunHistory()) : m_(machine), history_(std::move(h)) {}
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  // What the screens show.
  const Machine& Current() const { return m_; }
  uint64_t Step() const { return step_; }  // steps of this run up to the machine's state
  const RunView& View() const { return view_; }
  size_t NextInput() const { return nextInput_; }  // the answers of the log used so far
  const std::optional<WatchHit>& Hit() const { return hit_; }
  const CellMarks& Marks() const { return marks_; }
  // How the last run ended, and the step it ended at, while its recording stays.
  const std::optional<RunEnd>& End() const { return end_; }
  uint64_t EndStep() const { return endStep_; }
  // The furthest step this run has reached.
  uint64_t Furthest() const { return furthest_; }
  // The last step a replay can go to: the furthest, but never the step a run that ends
  // by itself ends with.
  uint64_t LastStep() const {
    bool endsThere = end_ == RunEnd::Halted || end_ == RunEnd::DivisionByZero;
    return endsThere && endStep_ > 0 ? std::min(furthest_, endStep_ - 1) : furthest_;
  }
  // Whether the grid is the one the recording began with (a run can be opened again).
  bool Recorded(const Machine& machine) const {
    return end_.has_value() && history_.Points() > 0 && history_.Point(0).Field() == machine.Playfield;
  }
  RunPoint Now() const { return RunPoint{m_, step_, nextInput_, view_}; }
  const RunHistory& History() const { return history_; }
  const BlockRun& Blocks() const { return screen_; }  // the run's own
  // Which recording this is, of all timelines': every start begins another, so what
  // was worked out from one (the heat map's counts) is known to be of it.
  uint64_t Recording() const { return recording_; }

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

  // The searches back through the recording, from the step the run is at: the last
  // visit of a breakpoint (0 when none), and the step right after the last write of one
  // of cells before step before. chunk is the searches' own but for tests.
  uint64_t PreviousBreak(uint64_t chunk = BreakSearch::kChunk) const {
    if (!marks_.Any(CellMarks::kBreakpoint)) return 0;
    return setkohod::PreviousBreak(history_, marks_.Cells(CellMarks::kBreakpoint), step_, chunk);
  }
  std::optional<uint64_t> LastWriteBefore(const CellSet& cells, uint64_t before,
                                          uint64_t chunk = WriteSearch::kChunk) const {
    return setkohod::LastWriteBefore(history_, cells, before, chunk);
  }
  // The last breakpoint or watch hit before this step (0, the start, when none).
  uint64_t PreviousStop() const {
    uint64_t at = PreviousBreak();
    if (marks_.Any(CellMarks::kWatch))
      if (std::optional<uint64_t> hit = LastWriteBefore(marks_.Cells(CellMarks::kWatch), step_))
        at = std::max(at, *hit);
    return at;
  }

  // The marks. Breakpoints and watches belong to their program: a new grid takes them
  // all away.
  void SetBreakpoint(uint32_t cell, bool on) {
    marks_.Set(cell, CellMarks::kBreakpoint, on);
    screen_.cache->SetStop(cell, on);
  }
  void SetWatch(uint32_t cell, bool on) {
    marks_.Set(cell, CellMarks::kWatch, on);
    putSeen_[cell] = 0;  // its next write is looked at
  }
  void ClearMarks() {
    for (uint32_t i = 0; i < kFieldCells; ++i)
      if (marks_.IsBreakpoint(i)) SetBreakpoint(i, false);
    marks_.Clear();
  }

  // The verbs of a run, each with the run's host (a RecordingHost).

  // The start of a debugged run: the run's start, the first checkpoint.
  template <InteractiveHost Host>
  void Begin(Host& host) {
    BeginRun(m_, host);
    Restart();
    clock_.untilPoll = static_cast<uint64_t>(std::max(host.PollEvery() - 1, 0));
    reopened_ = false;
  }
  // The last run's recording opened again after its end, paused a step before it.
  template <InteractiveHost Host>
  void Reopen(Host& host) {
    clock_.untilPoll = static_cast<uint64_t>(std::max(host.PollEvery() - 1, 0));
    reopened_ = true;
    reopenedEnd_ = end_;
    reopenedEndStep_ = endStep_;
    uint64_t last = endStep_ > 0 ? endStep_ - 1 : 0;
    step_ = endStep_;  // where the recording left it, so that the replay goes back
    Seek(host, last);
  }

  // Goes on from the run's state for at most maxSteps steps, until the run ends, Space,
  // or the pointer comes to a breakpoint or to target (a cell, or -1) after it has moved.
  // The pointer's cell is left highlighted, unless the run ended. takeKeys: whether the
  // run looks for keys (a paused run's single step does not).
  template <InteractiveHost Host>
  DebugGoResult Go(Host& host, uint64_t maxSteps, int32_t target = -1, bool takeKeys = true) {
    BlockCache& cache = *screen_.cache;
    bool targetAdded = target >= 0 && !cache.stops[target];
    if (targetAdded) cache.SetStop(static_cast<uint32_t>(target), true);
    Policy policy(*this, takeKeys);
    uint64_t left = maxSteps;
    hit_.reset();
    ScreenRunStop stop = RunOnScreen(m_, host, screen_, clock_, left, policy);
    if (targetAdded) cache.SetStop(static_cast<uint32_t>(target), false);
    ShowPointer(host, screen_, IpCell(m_), !stop.end);
    return DebugGoResult{stop.end, stop.pause};
  }
  // After a stretch that Go ran: an input wait left unanswered (left, or an answer not
  // logged yet that a run with noNewInput asked for) puts the run back where it waited
  // or one step before, paused; otherwise what the run reached is noted. How the run
  // ended, if it did.
  template <InteractiveHost Host>
  std::optional<RunEnd> Went(Host& host, const DebugGoResult& r, LeftInput left) {
    if (r.end == RunEnd::InputEnded && (left != LeftInput::None || host.inputDue)) {
      // The step that asked is counted but was not taken.
      uint64_t asked = step_ - 1;
      furthest_ = std::max(furthest_, asked);
      uint64_t to = left == LeftInput::Back && asked > 0 ? asked - 1 : asked;
      host.inputDue = false;
      hit_.reset();
      Seek(host, to);
      return std::nullopt;
    }
    Reached();
    return r.end;
  }

  // Back to an earlier step (or on to one taken before), what was reached kept.
  template <InteractiveHost Host>
  void JumpTo(Host& host, uint64_t to) {
    Reached();
    hit_.reset();
    if (to != step_) Seek(host, to);
  }
  template <InteractiveHost Host>
  void StepBack(Host& host) {
    if (step_ > 0) JumpTo(host, step_ - 1);
  }
  template <InteractiveHost Host>
  void BackToPreviousStop(Host& host) {
    JumpTo(host, PreviousStop());
  }
  // To step to exactly: by a replay as far as the run has been, then on by blocks at
  // full speed, through breakpoints and watches, stopping early where an answer not
  // given yet is asked for, on Space, or at the run's end. A program that ends by
  // itself before it is left paused a step before its end. How the run ended, if it
  // did on the way.
  template <InteractiveHost Host>
  std::optional<RunEnd> GoTo(Host& host, uint64_t to) {
    Reached();
    if (end_ == RunEnd::Halted || end_ == RunEnd::DivisionByZero) to = std::min(to, LastStep());
    if (to <= LastStep() || step_ >= to) {
      JumpTo(host, std::min(to, LastStep()));
      return std::nullopt;
    }
    if (step_ != furthest_) JumpTo(host, furthest_);
    uint16_t delay = m_.StepDelay;
    m_.StepDelay = 0;
    host.noNewInput = true;
    std::optional<RunEnd> ended;
    while (!ended && step_ < to) {
      uint64_t before = step_;
      DebugGoResult r = Go(host, to - step_);
      bool asked = r.end == RunEnd::InputEnded && host.inputDue;
      if (r.end == RunEnd::Halted || r.end == RunEnd::DivisionByZero) {
        Reached();
        end_ = r.end;
        endStep_ = step_;
        Seek(host, step_ - 1);
        break;
      }
      ended = Went(host, r, LeftInput::None);
      if (asked || r.pause == RunPause::Asked || r.end || step_ <= before) break;
    }
    host.noNewInput = false;
    if (m_.StepDelay == 0) m_.StepDelay = delay;
    hit_.reset();
    return ended;
  }
  // Forward again, as far as the run has been.
  template <InteractiveHost Host>
  void Forward(Host& host) {
    GoTo(host, LastStep());
  }
  // Who wrote cell last before this step: the run put right after that write, or what
  // else was found.
  template <InteractiveHost Host>
  WriteFound WhoWrote(Host& host, uint32_t cell) {
    CellSet one;
    one.Add(cell);
    if (std::optional<uint64_t> after = LastWriteBefore(one, step_)) {
      JumpTo(host, *after);
      return WriteFound::Before;
    }
    // Written later in the run is not never written.
    return LastWriteBefore(one, std::max(furthest_, step_) + 1) ? WriteFound::Later : WriteFound::Never;
  }
  // The run's end, how it ended, kept with the recording. Leaving a run opened again
  // ends nothing: it keeps its own end, or, stopped there before, the furthest step it
  // went on to.
  void Finish(RunEnd how) {
    if (how == RunEnd::InputEnded)
      furthest_ = std::max(furthest_, step_ - 1);  // the answer it asked for was never given
    else
      Reached();
    if (reopened_ && how == RunEnd::Stopped) {
      end_ = reopenedEnd_;
      endStep_ = reopenedEnd_ == RunEnd::Stopped ? std::max(reopenedEndStep_, furthest_) : reopenedEndStep_;
    } else {
      end_ = how;
      endStep_ = step_;
    }
  }

  // Puts the machine, the view and the answers used back to step target (at most the
  // step it is at, or any step it has been at before), by a replay from a checkpoint,
  // and draws the grid and the output again. StepDelay is the user's and stays.
  template <InteractiveHost Host>
  void Seek(Host& host, uint64_t target) {
    notes_.Fold();
    ReplayTo(target);
    FreshBlocks();
    host.DrawField();
    host.ShowOutput();
  }

 private:
  template <InteractiveHost Inner>
  friend class RecordingHost;

  // The stop policy for the run driver: Space pauses; the breakpoints are the blocks'
  // stop cells; a stretch ends where the recording's rules end it. A paused run's single
  // step neither looks for keys, which are the paused debugger's, nor waits.
  class Policy {
   public:
    Policy(Timeline& t, bool takeKeys) : t_(t), takeKeys_(takeKeys) {}
    bool TakesKeys() const { return takeKeys_; }
    bool Pauses(uint8_t key) const { return key == kKeySpace; }
    bool KeyCutsDelay() const { return true; }
    void BeforeStretch() { t_.BeforeStretch(); }
    uint64_t StretchLeft() const { return t_.StretchEnd() - t_.step_; }
    void Ran(uint64_t n) { t_.Ran(n); }

   private:
    Timeline& t_;
    bool takeKeys_;
  };

  void Reached() { furthest_ = std::max(furthest_, step_); }
  // The recording begins anew at the machine's state, as step 0.
  void Restart() {
    static std::atomic<uint64_t> recordings{0};
    recording_ = ++recordings;
    step_ = 0;
    noted_ = 0;
    counts_.fill(0);
    counted_ = CellSet{};
    keptSpacing_ = 0;
    for (CountsAt& k : countsKept_) spareCounts_.push_back(std::move(k.counts));
    countsKept_.clear();
    nextInput_ = 0;
    furthest_ = 0;
    end_.reset();
    hit_.reset();
    view_ = RunView{};
    history_.Start(Now());
    KeepCounts();
    FreshBlocks();
  }
  // Before a stretch of the run: the checkpoint due now is taken, and the blocks note
  // what they run under the pass the rules above give.
  void BeforeStretch() {
    if (step_ == history_.NextCheckpoint()) {
      notes_.Fold();
      notes_.NoteAs(0, &history_.OpenVisits());  // the notes so far belong to the stretch now closed
      WriteInto(&unnoted_);
      counted_ |= history_.OpenVisits();
      history_.Checkpoint(m_, step_, nextInput_, view_);
      KeepCounts();
    }
    uint32_t pass = step_ >= noted_ ? history_.Pass() : 0;
    if (notes_.Pass() == pass) return;
    notes_.Fold();
    notes_.NoteAs(pass, &history_.OpenVisits(), counts_.data());
    WriteInto(pass != 0 ? &history_.OpenWrites() : &unnoted_);
  }
  // The step the stretch the run is in ends at.
  uint64_t StretchEnd() const { return step_ >= noted_ ? history_.NextCheckpoint() : noted_; }
  // n steps were taken.
  void Ran(uint64_t n) {
    step_ += n;
    if (notes_.Pass() != 0) noted_ = step_;
  }
  // Blocks made anew, after the grid was put back to another step.
  void FreshBlocks() {
    notes_.Forget();
    screen_.cache->Reset(true);
    screen_.blocks = screen_.singleSteps = 0;
    for (uint32_t i = 0; i < kFieldCells; ++i)
      if (marks_.IsBreakpoint(i)) screen_.cache->SetStop(i, true);
    notes_.NoteAs(0, &history_.OpenVisits());
    WriteInto(&unnoted_);
    screen_.shown = IpCell(m_);
  }
  // The machine, the watch and the answers used put back to step target by a replay.
  void ReplayTo(uint64_t target) {
    const Snapshot& p = history_.Before(target);
    p.Restore(m_);
    step_ = p.step;
    nextInput_ = p.inputs;
    view_ = p.View();
    replay_.cache->Flush();  // its blocks were made from another grid
    ReplayHost host{m_, history_.inputs, nextInput_, view_};
    uint64_t budget = target - p.step;
    RunBlocks(m_, host, replay_, budget);
    step_ = target - budget;
  }
  // A "p" of cell: whether the run pauses after it. A loop writes the same few cells
  // again and again, so a cell already in the set of cells written, and not watched,
  // costs one byte's look.
  [[gnu::always_inline]] bool Put(uint32_t cell, uint8_t before, uint8_t v) {
    if (putSeen_[cell] == putStamp_) [[likely]]
      return false;
    return FirstPut(cell, before, v);
  }
  [[gnu::noinline]] bool FirstPut(uint32_t cell, uint8_t before, uint8_t v) {
    writesInto_->Add(cell);
    if (!marks_.IsWatched(cell)) {
      putSeen_[cell] = putStamp_;
      return false;
    }
    hit_ = WatchHit{cell, before, v};
    return true;
  }
  // Counts at every kCountsEvery-th checkpoint: those that thinning left between go.
  void KeepCounts() {
    const uint64_t every = kCountsEvery * history_.Spacing();
    if (history_.Spacing() != keptSpacing_) {
      keptSpacing_ = history_.Spacing();
      std::erase_if(countsKept_, [&](CountsAt& k) {
        if (k.step % every == 0) return false;
        spareCounts_.push_back(std::move(k.counts));
        return true;
      });
    }
    if (history_.LastCheckpoint() != step_ || step_ % every != 0) return;
    CountsAt kept{step_, counted_, {}};
    if (!spareCounts_.empty()) {
      kept.counts = std::move(spareCounts_.back());
      spareCounts_.pop_back();
    }
    kept.counts.clear();
    counted_.ForEach([&](uint32_t cell) { kept.counts.push_back(counts_[cell]); });
    countsKept_.push_back(std::move(kept));
  }
  void WriteInto(CellSet* set) {
    writesInto_ = set;
    if (++putStamp_ == 0) {
      putSeen_.fill(0);
      putStamp_ = 1;
    }
  }

  Machine& m_;
  uint64_t step_ = 0;
  size_t nextInput_ = 0;
  RunView view_;
  RunHistory history_;
  BlockRun screen_{true};   // the run's own blocks; its stop cells are the breakpoints
  BlockRun replay_{false};  // blocks for replays, without stop cells
  KeyClock clock_;
  CellMarks marks_;
  std::optional<WatchHit> hit_;
  std::optional<RunEnd> end_;
  uint64_t endStep_ = 0;
  uint64_t furthest_ = 0;
  bool reopened_ = false;  // this run is the last one's recording opened again
  std::optional<RunEnd> reopenedEnd_;
  uint64_t reopenedEndStep_ = 0;
  uint64_t recording_ = 0;
  StretchNotes notes_{*screen_.cache};
  uint64_t noted_ = 0;               // every step before it has been noted
  CellSet unnoted_;                  // the writes of steps noted before, dropped
  CellSet* writesInto_ = &unnoted_;  // where the cells "p" writes go now
  // The cells in *writesInto_ and not watched are those whose byte is putStamp_.
  std::array<uint8_t, kFieldCells> putSeen_{};
  uint8_t putStamp_ = 1;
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
  RecordingHost(Inner& inner, Timeline& d) : inner_(inner), d_(d) {}

  void DrawField() { inner_.DrawField(); }
  void DrawCell(int x, int y) { inner_.DrawCell(x, y); }
  void DrawCursorCell(int x, int y) { inner_.DrawCursorCell(x, y); }
  void StoredCell(uint32_t cell) requires StoreDeferrer<Inner> { inner_.StoredCell(cell); }
  void DrawStoredCells() requires StoreDeferrer<Inner> { inner_.DrawStoredCells(); }
  void ShowOutput() { inner_.ShowOutput(); }
  void Printed(std::string_view bytes) {
    d_.view_.Printed(bytes);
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
    d_.view_.CellPut(cell, v);
    return d_.Put(cell, before, v);
  }
  bool StorePaused() const { return d_.hit_.has_value(); }
  void CellGot(uint32_t cell, uint8_t v) { d_.view_.CellGot(cell, v); }
  bool noNewInput = false;
  bool inputDue = false;
  void BlockRan(const CompiledBlock& block) { d_.notes_.BlockRan(block); }
  void BlockCut(const CompiledBlock& block, uint32_t n) { d_.notes_.BlockCut(block, n); }
  void CellRan(uint32_t cell) { d_.notes_.CellRan(cell); }

 private:
  std::optional<uint8_t> Answer(bool number) {
    std::vector<uint8_t>& log = d_.history_.inputs;
    if (d_.nextInput_ < log.size()) return log[d_.nextInput_++];
    if (noNewInput) {
      inputDue = true;
      return std::nullopt;
    }
    std::optional<uint8_t> v = number ? inner_.ReadNumber() : inner_.ReadChar();
    if (v) {
      log.push_back(*v);
      ++d_.nextInput_;
    }
    return v;
  }
  Inner& inner_;
  Timeline& d_;
};

}  // namespace setkohod
