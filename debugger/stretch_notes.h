#pragma once
// Which cells a stretch of a run executed, known at no cost per cell: the block loop
// tells of every block it starts (BlockRecorder), and a block is noted with the pass of
// the stretch; the cells of the blocks noted so are added to the stretch's set only when
// it is asked for (Fold), or before the blocks go. A block cut short is noted back as it
// was, and the cells it got to are added at once.
#include <cstddef>
#include <cstdint>

#include "interpreter/trace.h"

namespace setkohod {

class StretchNotes final : public BlockObserver {
 public:
  // Notes the blocks of cache, which tells it before they go.
  explicit StretchNotes(TraceCache& cache) : cache_(cache) { cache_.observer = this; }
  StretchNotes(const StretchNotes&) = delete;
  StretchNotes& operator=(const StretchNotes&) = delete;
  ~StretchNotes() { cache_.observer = nullptr; }

  // From here on blocks run are noted under pass (0: they are not noted), and their cells
  // go to into. What was noted under the pass before must be folded first, if it counts.
  void NoteAs(uint32_t pass, CellSet* into) {
    pass_ = pass;
    into_ = into;
  }
  uint32_t Pass() const { return pass_; }
  // Adds to the set the cells of the blocks noted under the pass.
  void Fold() {
    if (pass_ == 0) return;
    for (size_t i = 0; i < cache_.blocks.size(); ++i)
      if (cache_.blocks[i].note == pass_) cache_.AddCells(i, *into_);
  }
  // Drops every note unread: the blocks are about to be made anew from another grid.
  void Forget() {
    pass_ = 0;
    for (const TraceBlock& b : cache_.blocks) b.note = 0;
  }

  // The block loop's recorder hook. A block's note is the pass it last ran under.
  void BlockRan(const TraceBlock& block) {
    last_ = &block;
    lastPass_ = block.note;
    block.note = pass_;
  }
  void BlockCut(uint32_t n) {
    last_->note = lastPass_;
    if (pass_ == 0) return;
    const uint16_t* cells = cache_.CellsBegin(static_cast<size_t>(last_ - cache_.blocks.data()));
    for (uint32_t j = 0; j < n; ++j) into_->Add(cells[j]);
  }
  void CellRan(uint32_t cell) {
    if (pass_ != 0) into_->Add(cell);
  }

  void BlocksGoing(const TraceCache&) override { Fold(); }

 private:
  TraceCache& cache_;
  uint32_t pass_ = 0;
  CellSet* into_ = nullptr;
  const TraceBlock* last_ = nullptr;  // the block last told of, and its note before
  uint32_t lastPass_ = 0;
};

}  // namespace setkohod
