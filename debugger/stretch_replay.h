#pragma once
// A stretch of a recorded run replayed from its checkpoint, by blocks a chunk of steps at
// a time, for the searches back through the recording: which chunk was the last to do
// what a search looks for. Only that chunk is then looked at closely, from where it
// began, so that what is done every few steps costs a close look over one chunk, not
// over the whole stretch.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "debugger/history.h"
#include "interpreter/block_run.h"
#include "interpreter/machine.h"

namespace setkohod {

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
  RunWatch& Watch() { return watch_; }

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
  RunWatch watch_;  // a search's, unread
  At at_, found_;   // where the chunk being replayed began, and the last one found
  uint64_t foundEnd_ = 0;
};

}  // namespace setkohod
