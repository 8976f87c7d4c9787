#pragma once
// Which cells a stretch of a run executed, and how many times, known at no cost per
// cell: the block loop tells of every block it runs whole (BlockRecorder), and a block
// counts those runs in its note; the cells of the blocks that ran are added to the
// stretch's set, and their runs to the cells' counts, only when it is asked for (Fold),
// or before the blocks go, and the counts start again from 0. For a block cut short the
// cells it got to are added at once.
#include <cstddef>
#include <cstdint>

#include "interpreter/blocks.h"

namespace setkohod {

class StretchNotes final : public BlockObserver {
 public:
  // Notes the blocks of cache, which tells it before they go.
  explicit StretchNotes(BlockCache& cache) : cache_(cache) { cache_.observer = this; }
  StretchNotes(const StretchNotes&) = delete;
  StretchNotes& operator=(const StretchNotes&) = delete;
  ~StretchNotes() { cache_.observer = nullptr; }

  // From here on blocks run are noted under pass (0: they are not noted), and their cells
  // go to into, their executions to counts (per cell as Playfield, or none). What was
  // noted under the pass before must be folded first, if it counts.
  void NoteAs(uint32_t pass, CellSet* into, uint64_t* counts = nullptr) {
    pass_ = pass;
    into_ = into;
    counts_ = counts;
  }
  uint32_t Pass() const { return pass_; }
  // Adds to the set the cells of the blocks that ran, to the counts their runs; under
  // pass 0 they are dropped.
  void Fold() {
    for (size_t i = 0; i < cache_.blocks.size(); ++i) {
      const CompiledBlock& b = cache_.blocks[i];
      if (b.note == 0) continue;
      if (pass_ != 0) {
        cache_.AddCells(i, *into_);
        if (counts_) cache_.AddCounts(i, b.note, counts_);
      }
      b.note = 0;
    }
  }
  // Drops every note unread: the blocks are about to be made anew from another grid.
  void Forget() {
    pass_ = 0;
    for (const CompiledBlock& b : cache_.blocks) b.note = 0;
  }

  // The block loop's recorder hook. A block's note is how many times it ran since the
  // notes were last folded.
  void BlockRan(const CompiledBlock& block) { ++block.note; }
  void BlockCut(const CompiledBlock& block, uint32_t n) {
    if (pass_ == 0) return;
    const uint16_t* cells = cache_.CellsBegin(static_cast<size_t>(&block - cache_.blocks.data()));
    for (uint32_t j = 0; j < n; ++j) into_->Add(cells[j]);
    if (counts_)
      for (uint32_t j = 0; j < n; ++j) ++counts_[cells[j]];
  }
  void CellRan(uint32_t cell) {
    if (pass_ == 0) return;
    into_->Add(cell);
    if (counts_) ++counts_[cell];
  }

  void BlocksGoing(const BlockCache&) override { Fold(); }

 private:
  BlockCache& cache_;
  uint32_t pass_ = 0;
  CellSet* into_ = nullptr;
  uint64_t* counts_ = nullptr;
};

}  // namespace setkohod
