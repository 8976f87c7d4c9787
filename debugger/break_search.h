#pragma once
// The search back through a recording for the last step at which the pointer stood on a
// breakpoint.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "debugger/history.h"
#include "debugger/stretch_notes.h"
#include "debugger/stretch_replay.h"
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

  // wanted: the breakpoints' cells. chunk is kChunk but for tests with short stretches.
  BreakSearch(const RunHistory& history, const CellSet& wanted, uint64_t chunk = kChunk)
      : history_(history), wanted_(wanted), chunk_(chunk) {
    wanted_.ForEach([&](uint32_t cell) { stops_.cache->SetStop(cell, true); });
  }
  const CellSet& Wanted() const { return wanted_; }

  // The last step in [p.step, end) with the pointer on a breakpoint; p a checkpoint.
  std::optional<uint64_t> LastIn(const Snapshot& p, uint64_t end) {
    NotingHost host{{replay_.Run(), history_.inputs, replay_.Next(), replay_.View()}, notes_};
    ChunkReplay::At* hit = replay_.LastChunk(
        p, end, chunk_, noting_, host,
        [&] {
          seen_ = CellSet{};
          notes_.NoteAs(++pass_, &seen_);
        },
        [&] {
          notes_.Fold();
          return seen_.Meets(wanted_);
        });
    if (!hit) return std::nullopt;
    if (std::optional<uint64_t> last = ByStops(*hit->m, hit->step, hit->next, replay_.ChunkEnd())) return last;
    // Never so while blocks note exactly the cells they execute; the whole stretch, then.
    p.Restore(replay_.Run());
    return ByStops(replay_.Run(), p.step, p.inputs, end);
  }

 private:
  // The last step in [from, end) with the pointer on a breakpoint, from m at step from
  // with next answers used, stopping before every breakpoint's cell.
  std::optional<uint64_t> ByStops(Machine& m, uint64_t from, size_t next, uint64_t end) {
    stops_.cache->Flush();
    ReplayHost host{m, history_.inputs, next, replay_.View()};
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

  const RunHistory& history_;
  CellSet wanted_, seen_;
  uint64_t chunk_;
  BlockRun stops_{false}, noting_{false};
  StretchNotes notes_{*noting_.cache};
  uint32_t pass_ = 0;
  ChunkReplay replay_;
};

// The last step before step at which the pointer stood on one of the cells wanted; 0,
// the start of the run, when there is none. Searched from the newest checkpoint back,
// replaying only the stretch the run is in and those that executed a wanted cell, by
// chunks of chunk steps (BreakSearch).
inline uint64_t PreviousBreak(const RunHistory& history, const CellSet& wanted, uint64_t step,
                              uint64_t chunk = BreakSearch::kChunk) {
  if (step == 0 || wanted == CellSet{}) return 0;
  BreakSearch search(history, wanted, chunk);
  return SearchBack(
             history, step, [&](size_t i) { return history.Visits(i).Meets(wanted); },
             [&](const Snapshot& p, uint64_t end) { return search.LastIn(p, end); })
      .value_or(0);
}

}  // namespace setkohod
