#pragma once
// The search back through a debugging session's recording for the last step at which the
// pointer stood on a breakpoint.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "debugger/history.h"
#include "debugger/session.h"
#include "debugger/stretch_notes.h"
#include "interpreter/block_run.h"
#include "interpreter/machine.h"
#include "interpreter/blocks.h"

namespace setkohod {

// The search back for the last visit of a breakpoint within a stretch of the run, by
// replays from its checkpoint: first by blocks that note the cells they execute, a
// chunk of steps at a time, then once more over the last chunk that went over a
// breakpoint, with the breakpoints as stop cells. A breakpoint passed every few steps
// so stops the replay over one chunk at most, not over the whole stretch.
class BreakSearch {
 public:
  static constexpr uint64_t kChunk = uint64_t{1} << 16;

  // chunk is kChunk but for tests with short stretches.
  explicit BreakSearch(const DebugSession& d, uint64_t chunk = kChunk) : d_(d), chunk_(chunk) {
    for (uint32_t i = 0; i < kFieldCells; ++i)
      if (d.IsBreakpoint(i)) {
        wanted_.Add(i);
        stops_.cache->SetStop(i, true);
      }
  }
  const CellSet& Wanted() const { return wanted_; }

  // The last step in [p.step, end) with the pointer on a breakpoint; p a checkpoint.
  std::optional<uint64_t> LastIn(const Snapshot& p, uint64_t end) {
    p.Restore(*run_);
    size_t next = p.inputs;
    noting_.cache->Flush();
    NotingHost host{{*run_, d_.history.inputs, next, unused_}, notes_};
    bool hit = false;
    for (uint64_t s = p.step; s < end;) {
      *at_.m = *run_;
      at_.step = s;
      at_.next = next;
      seen_ = CellSet{};
      notes_.NoteAs(++pass_, &seen_);
      uint64_t budget = std::min(chunk_, end - s), length = budget;
      bool ended = RunBlocks(*run_, host, noting_, budget).has_value();  // at most on the last step
      notes_.Fold();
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
    p.Restore(*run_);
    return ByStops(*run_, p.step, p.inputs, end);
  }

 private:
  struct NotingHost : ReplayHost {
    StretchNotes& notes;
    void BlockRan(const CompiledBlock& block) { notes.BlockRan(block); }
    void BlockCut(const CompiledBlock& block, uint32_t n) { notes.BlockCut(block, n); }
    void CellRan(uint32_t cell) { notes.CellRan(cell); }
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

  const DebugSession& d_;
  uint64_t chunk_;
  CellSet wanted_, seen_;
  BlockRun stops_{false}, noting_{false};
  StretchNotes notes_{*noting_.cache};
  uint32_t pass_ = 0;
  std::unique_ptr<Machine> run_ = std::make_unique<Machine>();
  Mark at_, hit_;  // where the chunk being replayed began, and the last one that hit
  uint64_t hitEnd_ = 0;
  RunView unused_;
};

// The last step before the current one at which the pointer stood on a breakpoint; 0,
// the start of the run, when there is none. Searched from the newest checkpoint back,
// replaying only the stretch the run is in and those that executed a breakpoint's cell,
// by chunks of chunk steps (BreakSearch).
inline uint64_t PreviousBreak(DebugSession& d, uint64_t chunk = BreakSearch::kChunk) {
  if (d.step == 0 || !d.AnyBreakpoint()) return 0;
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
