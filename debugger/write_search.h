#pragma once
// The search back through a debugging session's recording for the last "p" that wrote
// one of some cells: the watches' hits for F5, and who wrote a cell.
#include <cstdint>
#include <memory>
#include <optional>

#include "debugger/history.h"
#include "debugger/session.h"
#include "interpreter/block_run.h"
#include "interpreter/machine.h"
#include "interpreter/step.h"
#include "interpreter/blocks.h"

namespace setkohod {

// Within one stretch, by replays from its checkpoint: by blocks a chunk of steps at a
// time, telling only whether a chunk wrote one of the cells, then the last such chunk
// once more step by step, which finds the step. A stretch whose set of written cells
// holds none of them is never replayed.
class WriteSearch {
 public:
  static constexpr uint64_t kChunk = uint64_t{1} << 16;

  WriteSearch(const DebugSession& d, const CellSet& cells, uint64_t chunk = kChunk)
      : d_(d), cells_(cells), chunk_(chunk) {}

  // The step right after the last write of one of the cells by a step in [p.step, end);
  // p a checkpoint.
  std::optional<uint64_t> LastIn(const Snapshot& p, uint64_t end) {
    p.Restore(*run_);
    size_t next = p.inputs;
    blocks_.cache->Flush();
    Host host{{*run_, d_.history.inputs, next, unused_}, cells_};
    bool found = false;
    for (uint64_t s = p.step; s < end;) {
      *mark_.m = *run_;
      mark_.step = s;
      mark_.next = next;
      host.wrote = false;
      uint64_t budget = std::min(chunk_, end - s), length = budget;
      bool ended = RunBlocks(*run_, host, blocks_, budget).has_value();
      s += length - budget;
      if (host.wrote) {
        std::swap(mark_, hit_);
        hitEnd_ = s;
        found = true;
      }
      if (ended || budget > 0) break;
    }
    if (!found) return std::nullopt;
    // The chunk again, one step at a time.
    Host steps{{*hit_.m, d_.history.inputs, hit_.next, unused_}, cells_};
    std::optional<uint64_t> last;
    for (uint64_t s = hit_.step; s < hitEnd_; ++s) {
      steps.wrote = false;
      StepEnd e = Step(*hit_.m, steps);
      if (steps.wrote) last = s + 1;
      if (e != StepEnd::Go) break;
    }
    return last;
  }

 private:
  struct Host : ReplayHost {
    const CellSet& cells;
    bool wrote = false;
    void CellPut(uint32_t cell, uint8_t before, uint8_t v) {
      ReplayHost::CellPut(cell, before, v);
      if (cells.Has(cell)) wrote = true;
    }
  };
  struct Mark {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    uint64_t step = 0;
    size_t next = 0;
  };

  const DebugSession& d_;
  const CellSet& cells_;
  uint64_t chunk_;
  BlockRun blocks_{false};
  std::unique_ptr<Machine> run_ = std::make_unique<Machine>();
  Mark mark_, hit_;  // where the chunk being replayed began, and the last one that wrote
  uint64_t hitEnd_ = 0;
  RunView unused_;
};

// The step right after the last "p" that wrote one of cells and that is before step
// before (so at most before - 1); none when no step before wrote one. Searched from the
// newest checkpoint back, replaying only stretches that wrote one of the cells.
inline std::optional<uint64_t> LastWriteBefore(const DebugSession& d, const CellSet& cells, uint64_t before,
                                               uint64_t chunk = WriteSearch::kChunk) {
  if (before < 2 || d.history.Points() == 0) return std::nullopt;
  const uint64_t end = before - 1;  // writing steps are below it
  WriteSearch search(d, cells, chunk);
  const size_t newest = d.history.IndexBefore(end - 1);
  for (size_t i = newest;; --i) {
    bool closed = i + 1 < d.history.Points();
    const CellSet& wrote = closed ? d.history.Writes(i) : d.history.OpenWrites();
    if (i == newest || wrote.Meets(cells)) {
      uint64_t stop = closed ? std::min(end, d.history.Point(i + 1).step) : end;
      if (std::optional<uint64_t> last = search.LastIn(d.history.Point(i), stop)) return last;
    }
    if (i == 0) return std::nullopt;
  }
}

}  // namespace setkohod
