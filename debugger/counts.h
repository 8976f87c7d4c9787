#pragma once
// How many times each cell executed up to a step of a timeline's run, for the heat map:
// the counts the timeline kept at the checkpoint before it, and a replay from there by
// blocks that counts as the live run's notes do.
#include <cstdint>
#include <memory>

#include "debugger/history.h"
#include "debugger/stretch_notes.h"
#include "debugger/stretch_replay.h"
#include "debugger/timeline.h"
#include "interpreter/block_run.h"
#include "interpreter/machine.h"
#include "interpreter/blocks.h"

namespace setkohod {

class ExecutionCounts {
 public:
  using Counts = Timeline::Counts;

  // The executions of each cell in the steps before step at (at most the furthest step
  // the run has taken). The counts of a step of a recording never change, so asking
  // again for the last step asked for is a lookup: a paused key that only moves the
  // cursor costs no replay.
  const Counts& At(const Timeline& t, uint64_t at) {
    if (counted_ && countedRecording_ == t.Recording() && countedAt_ == at) return *counts_;
    counted_ = true;
    countedRecording_ = t.Recording();
    countedAt_ = at;
    const Timeline::CountsAt& kept = t.CountsBefore(at);
    kept.Into(*counts_);
    const Snapshot& p = t.History().Before(kept.step);
    p.Restore(*m_);
    size_t next = p.inputs;
    blocks_.cache->Flush();
    seen_ = CellSet{};
    notes_.NoteAs(1, &seen_, counts_->data());
    NotingHost host{{*m_, t.History().inputs, next, unused_}, notes_};
    uint64_t budget = at - p.step;
    RunBlocks(*m_, host, blocks_, budget);
    notes_.Fold();
    return *counts_;
  }
  // The counts last asked for (all 0 before any).
  const Counts& Last() const { return *counts_; }

 private:
  BlockRun blocks_{false};
  StretchNotes notes_{*blocks_.cache};
  std::unique_ptr<Machine> m_ = std::make_unique<Machine>();
  std::unique_ptr<Counts> counts_ = std::make_unique<Counts>();
  CellSet seen_;
  RunView unused_;
  bool counted_ = false;  // *counts_ are those of countedAt_ in countedRecording_
  uint64_t countedRecording_ = 0;
  uint64_t countedAt_ = 0;
};

}  // namespace setkohod
