#pragma once
// The search back through a recording for the last "p" that wrote one of some cells: the
// watches' hits for F5, and who wrote a cell.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "debugger/history.h"
#include "debugger/stretch_replay.h"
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

  WriteSearch(const RunHistory& history, const CellSet& cells, uint64_t chunk = kChunk)
      : history_(history), cells_(cells), chunk_(chunk) {}

  // The step right after the last write of one of the cells by a step in [p.step, end);
  // p a checkpoint.
  std::optional<uint64_t> LastIn(const Snapshot& p, uint64_t end) {
    Host host{{replay_.Run(), history_.inputs, replay_.Next(), replay_.View()}, cells_};
    ChunkReplay::At* hit = replay_.LastChunk(
        p, end, chunk_, blocks_, host, [&] { host.wrote = false; }, [&] { return host.wrote; });
    if (!hit) return std::nullopt;
    // The chunk again, one step at a time.
    Host steps{{*hit->m, history_.inputs, hit->next, replay_.View()}, cells_};
    std::optional<uint64_t> last;
    for (uint64_t s = hit->step; s < replay_.ChunkEnd(); ++s) {
      steps.wrote = false;
      StepEnd e = Step(*hit->m, steps);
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

  const RunHistory& history_;
  const CellSet& cells_;
  uint64_t chunk_;
  BlockRun blocks_{false};
  ChunkReplay replay_;
};

// The step right after the last "p" that wrote one of cells and that is before step
// before (so at most before - 1); none when no step before wrote one. Searched from the
// newest checkpoint back, replaying only stretches that wrote one of the cells.
inline std::optional<uint64_t> LastWriteBefore(const RunHistory& history, const CellSet& cells, uint64_t before,
                                               uint64_t chunk = WriteSearch::kChunk) {
  if (before < 2 || history.Points() == 0) return std::nullopt;
  WriteSearch search(history, cells, chunk);
  return SearchBack(
      history, before - 1,  // writing steps are below it
      [&](size_t i) { return history.Writes(i).Meets(cells); },
      [&](const Snapshot& p, uint64_t end) { return search.LastIn(p, end); });
}

}  // namespace setkohod
