#pragma once
// The searches back through a recording, in the parts they share: the stretches taken
// from the newest back, only those whose sets say they may hold what is looked for; and
// a stretch replayed from its checkpoint by blocks a chunk of steps at a time, to find
// which chunk was the last to do it. Only that chunk is then looked at closely, from
// where it began, so that what is done every few steps costs a close look over one
// chunk, not over the whole stretch.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "debugger/history.h"
#include "debugger/stretch_notes.h"
#include "interpreter/block_run.h"
#include "interpreter/machine.h"

namespace setkohod {

// The last step lastIn(checkpoint, end of its stretch) finds in the recording before
// step end, asked of the stretch end is in and then, from the newest back, of those
// that mayHold(i) lets through (stretch i, closed); none when none finds one.
template <class MayHold, class LastIn>
std::optional<uint64_t> SearchBack(const RunHistory& history, uint64_t end, MayHold mayHold, LastIn lastIn) {
  const size_t newest = history.IndexBefore(end - 1);
  for (size_t i = newest;; --i) {
    if (i == newest || mayHold(i)) {
      uint64_t stop = i + 1 < history.Points() ? std::min(end, history.Point(i + 1).step) : end;
      if (std::optional<uint64_t> last = lastIn(history.Point(i), stop)) return last;
    }
    if (i == 0) return std::nullopt;
  }
}

// A replay's host that notes the cells its blocks execute, as the live run's notes do.
struct NotingHost : ReplayHost {
  StretchNotes& notes;
  void BlockRan(const CompiledBlock& block) { notes.BlockRan(block); }
  void BlockCut(const CompiledBlock& block, uint32_t n) { notes.BlockCut(block, n); }
  void CellRan(uint32_t cell) { notes.CellRan(cell); }
};

class ChunkReplay {
 public:
  // Where a chunk began: the machine there, its step and the answers used before it.
  struct At {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    uint64_t step = 0;
    size_t next = 0;
  };

  // What the replay's host works on: the machine that runs, the answers it has used.
  Machine& Run() { return *run_; }
  size_t& Next() { return next_; }
  RunView& View() { return view_; }

  // Replays [p.step, end) from checkpoint p through blocks and host (which works on Run()
  // and Next()), chunk steps at a time: before() ahead of each chunk, and done() after
  // it, whether it did what is looked for. The last chunk that did, where it began
  // (ChunkEnd() where it ended), or none.
  template <class Host, class Before, class Done>
  At* LastChunk(const Snapshot& p, uint64_t end, uint64_t chunk, BlockRun& blocks, Host& host, Before before,
                Done done) {
    p.Restore(*run_);
    next_ = p.inputs;
    blocks.cache->Flush();  // its blocks were made from another grid
    bool found = false;
    for (uint64_t s = p.step; s < end;) {
      *at_.m = *run_;
      at_.step = s;
      at_.next = next_;
      before();
      uint64_t budget = std::min(chunk, end - s), length = budget;
      bool ended = RunBlocks(*run_, host, blocks, budget).has_value();  // at most on the last step
      s += length - budget;
      if (done()) {
        std::swap(at_, found_);
        foundEnd_ = s;
        found = true;
      }
      if (ended || budget > 0) break;
    }
    return found ? &found_ : nullptr;
  }
  uint64_t ChunkEnd() const { return foundEnd_; }

 private:
  std::unique_ptr<Machine> run_ = std::make_unique<Machine>();
  size_t next_ = 0;
  RunView view_;  // a search's, unread
  At at_, found_;   // where the chunk being replayed began, and the last one found
  uint64_t foundEnd_ = 0;
};

}  // namespace setkohod
