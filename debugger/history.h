#pragma once
// The recording of a run for stepping back: the whole run at checkpoints, thinned as the
// run grows so that their number stays bounded, and every answer "&" and "~" got. Any
// step of the run is then the nearest checkpoint before it plus a replay by blocks, at
// full speed and without a screen, that gives those answers again.
//
// Beside each stretch between two checkpoints, the cells it executed and the cells its
// "p" wrote: a search back for the last visit of a breakpoint, or the last write of a
// cell, replays only a stretch that holds one.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/machine.h"
#include "interpreter/blocks.h"

namespace setkohod {

// What a debugger shows of a run beside the machine: the output of this run (its last
// bytes), and the last cells "p" wrote and "g" read.
struct RunView {
  static constexpr uint64_t kKept = 78 * 24;
  // The last kKept bytes printed, the run's byte k at ring[k % kKept]: a print is a byte
  // or a few, taken at engine speed with no call and nothing moved.
  std::array<char, kKept> ring{};
  uint32_t head = 0;     // printed % kKept, where the next byte goes
  uint64_t printed = 0;  // bytes printed in this run in all
  int32_t putCell = -1;  // 0-1999, -1 none yet
  uint8_t putValue = 0;
  int32_t gotCell = -1;
  uint8_t gotValue = 0;

  [[gnu::always_inline]] void Printed(std::string_view bytes) {
    for (char c : bytes) {
      ring[head] = c;
      head = head + 1 == kKept ? 0 : head + 1;
    }
    printed += bytes.size();
  }
  // The first of the bytes kept, and the run's byte k, one of them.
  uint64_t FirstKept() const { return printed > kKept ? printed - kKept : 0; }
  uint8_t Byte(uint64_t k) const { return static_cast<uint8_t>(ring[k % kKept]); }
  void CellPut(uint32_t cell, uint8_t v) {
    putCell = static_cast<int32_t>(cell);
    putValue = v;
  }
  void CellGot(uint32_t cell, uint8_t v) {
    gotCell = static_cast<int32_t>(cell);
    gotValue = v;
  }
  bool operator==(const RunView&) const = default;
};

// A run at one step: all there is to go on from there.
struct RunPoint {
  RunPoint() = default;
  RunPoint(const Machine& machine, uint64_t at, size_t used, const RunView& w)
      : m(machine), step(at), inputs(used), view(w) {}
  Machine m;
  uint64_t step = 0;  // steps executed
  size_t inputs = 0;  // answers used
  RunView view;
};

// A run at one step as the history keeps it: the machine but for what is the run's and
// the same at every step (the grid's backup, the delay the user chose) and the stack's
// empty room, a quarter of a whole machine for a run's usual stack.
class Snapshot {
 public:
  Snapshot(const Machine& m, uint64_t at, size_t used, const RunView& w) { Take(m, at, used, w); }

  void Take(const Machine& m, uint64_t at, size_t used, const RunView& w) {
    field_ = m.Playfield;
    // The values held, from the deepest, lie in the ring in one piece or two.
    size_t count = static_cast<size_t>(m.Stack.Count()), from = m.Stack.bottom & ValueStack::kMask;
    size_t first = std::min(count, ValueStack::kRing - from);
    stack_.resize(count);
    std::copy_n(m.Stack.buf + from, first, stack_.begin());
    std::copy_n(m.Stack.buf, count - first, stack_.begin() + static_cast<std::ptrdiff_t>(first));
    output_ = m.OutputLine;
    random_ = m.RandomState;
    ipX_ = m.IpX;
    ipY_ = m.IpY;
    ipDir_ = m.IpDir;
    stringMode_ = m.StringMode;
    step = at;
    inputs = used;
    kept_.clear();
    for (uint64_t k = w.FirstKept(); k < w.printed; ++k) kept_ += static_cast<char>(w.Byte(k));
    printed_ = w.printed;
    putCell_ = w.putCell;
    putValue_ = w.putValue;
    gotCell_ = w.gotCell;
    gotValue_ = w.gotValue;
  }
  // The run's view at this step.
  RunView View() const {
    RunView v;
    v.printed = printed_;
    v.head = static_cast<uint32_t>(printed_ % RunView::kKept);
    uint64_t k = v.FirstKept();
    for (char c : kept_) v.ring[k++ % RunView::kKept] = c;
    v.putCell = putCell_;
    v.putValue = putValue_;
    v.gotCell = gotCell_;
    v.gotValue = gotValue_;
    return v;
  }
  // Puts the machine back to this step; its backup and its delay stay.
  void Restore(Machine& m) const {
    m.Playfield = field_;
    m.Stack.bottom = 0;
    m.Stack.top = static_cast<uint32_t>(stack_.size());
    std::copy(stack_.begin(), stack_.end(), m.Stack.buf);
    m.OutputLine = output_;
    m.RandomState = random_;
    m.IpX = ipX_;
    m.IpY = ipY_;
    m.IpDir = ipDir_;
    m.StringMode = stringMode_;
  }
  // The grid at this step.
  const std::array<uint8_t, kFieldCells>& Field() const { return field_; }
  // The memory it holds beside its own size.
  size_t HeapBytes() const { return stack_.capacity() + kept_.capacity(); }

  uint64_t step = 0;  // steps executed
  size_t inputs = 0;  // answers used

 private:
  // The run's view without its ring: the bytes it keeps, oldest first (a run that
  // printed little keeps little), and the rest.
  std::string kept_;
  uint64_t printed_;
  int32_t putCell_, gotCell_;
  uint8_t putValue_, gotValue_;
  std::array<uint8_t, kFieldCells> field_;
  std::vector<uint8_t> stack_;  // deepest first
  Text output_;
  uint32_t random_;
  uint8_t ipX_, ipY_, ipDir_;
  bool stringMode_;
};

class RunHistory {
 public:
  // At most this many checkpoints (some 5 MiB and the stacks they hold); each thinning
  // doubles their spacing. The first spacing, a few milliseconds of blocks, keeps a
  // short run's checkpoints few (each costs a copy, a fold of the notes and the first
  // touch of its pages, which in a virtual machine costs more than all the rest) and a
  // step back at its start a replay of a few milliseconds, half what one at the end of
  // a run of 10^10 steps replays.
  static constexpr size_t kMaxPoints = 2048;
  static constexpr uint64_t kFirstSpacing = uint64_t{1} << 22;

  // maxPoints, even and 4 or more, is kMaxPoints, and firstSpacing kFirstSpacing, but
  // for tests that take checkpoints and thin them early.
  explicit RunHistory(size_t maxPoints = kMaxPoints, uint64_t firstSpacing = kFirstSpacing)
      : maxPoints_(maxPoints), firstSpacing_(firstSpacing), store_(maxPoints) {}

  // Forgets everything; p, at step 0, is the first checkpoint.
  void Start(const RunPoint& p) {
    store_.clear();
    free_.clear();
    order_.clear();
    visits_.clear();
    writes_.clear();
    // Room for every stretch's sets, taken once and touched only as they come: grown
    // by doubling, they would be copied and touch twice the pages.
    visits_.reserve(maxPoints_);
    writes_.reserve(maxPoints_);
    open_ = CellSet{};
    openWrites_ = CellSet{};
    ++pass_;
    spacing_ = firstSpacing_;
    inputs.clear();
    Place(p.m, p.step, p.inputs, p.view);
  }
  // The step at which the next checkpoint is due.
  uint64_t NextCheckpoint() const { return LastCheckpoint() + spacing_; }
  // Takes the run at step NextCheckpoint() as a checkpoint, copied once; OpenVisits()
  // must hold every cell executed since the last one, OpenWrites() every cell written.
  void Checkpoint(const Machine& m, uint64_t step, size_t usedInputs, const RunView& view) {
    ++pass_;
    if (order_.size() == maxPoints_) {
      // Every other one goes, its room kept for those to come; those left are still
      // spaced evenly, twice as far apart, and each stretch between them executed what
      // the two it joins did.
      size_t kept = 0;
      for (size_t i = 0; i < order_.size(); i += 2, ++kept) {
        order_[kept] = order_[i];
        if (i + 1 < order_.size()) free_.push_back(order_[i + 1]);
        CellSet joined = visits_[i], joinedWrites = writes_[i];
        joined |= i + 1 < visits_.size() ? visits_[i + 1] : open_;
        joinedWrites |= i + 1 < writes_.size() ? writes_[i + 1] : openWrites_;
        if (i + 1 < visits_.size()) {
          visits_[kept] = joined;
          writes_[kept] = joinedWrites;
        } else {
          open_ = joined;
          openWrites_ = joinedWrites;
        }
      }
      order_.resize(kept);
      visits_.resize(kept - 1);
      writes_.resize(kept - 1);
      spacing_ *= 2;
      if (step != NextCheckpoint()) return;
    }
    Place(m, step, usedInputs, view);
    visits_.push_back(open_);
    writes_.push_back(openWrites_);
    setsTouched_ = std::max(setsTouched_, visits_.size());
    open_ = CellSet{};
    openWrites_ = CellSet{};
  }
  void Checkpoint(const RunPoint& p) { Checkpoint(p.m, p.step, p.inputs, p.view); }
  // The last checkpoint at or before step.
  const Snapshot& Before(uint64_t step) const { return Point(IndexBefore(step)); }
  size_t IndexBefore(uint64_t step) const {
    size_t i = static_cast<size_t>(step / spacing_);
    return i < order_.size() ? i : order_.size() - 1;
  }
  const Snapshot& Point(size_t i) const { return store_[order_[i]]; }
  size_t Points() const { return order_.size(); }
  uint64_t Spacing() const { return spacing_; }
  // The step of the last checkpoint: a run before it goes again over steps recorded.
  uint64_t LastCheckpoint() const { return Point(order_.size() - 1).step; }
  // The cells executed from checkpoint i to checkpoint i + 1 (i + 1 < Points()).
  const CellSet& Visits(size_t i) const { return visits_[i]; }
  // Those executed since the last checkpoint, as far as they are told.
  CellSet& OpenVisits() { return open_; }
  // The cells "p" wrote from checkpoint i to checkpoint i + 1, and since the last one.
  const CellSet& Writes(size_t i) const { return writes_[i]; }
  CellSet& OpenWrites() { return openWrites_; }
  const CellSet& OpenWrites() const { return openWrites_; }
  // Changes with every checkpoint and every start, never 0: what blocks note as they run
  // since the last checkpoint.
  uint32_t Pass() const { return pass_; }
  // The memory the recording holds in its checkpoints, their visits and the answers.
  size_t Bytes() const {
    size_t bytes = store_.size() * sizeof(Snapshot) + 2 * setsTouched_ * sizeof(CellSet) + inputs.capacity();
    for (const Snapshot& p : store_) bytes += p.HeapBytes();
    return bytes;
  }

  std::vector<uint8_t> inputs;  // every answer "&" and "~" got, in order

 private:
  // A checkpoint after the others, in the room of one thinned out if there is one.
  void Place(const Machine& m, uint64_t step, size_t usedInputs, const RunView& view) {
    if (free_.empty()) {
      order_.push_back(static_cast<uint32_t>(store_.size()));
      store_.emplace_back(m, step, usedInputs, view);
      return;
    }
    order_.push_back(free_.back());
    store_[free_.back()].Take(m, step, usedInputs, view);
    free_.pop_back();
  }

  // Room for the checkpoints that never moves, so that a long run copies each once (a
  // vector growing copies them all): the memory for all of them taken at the first
  // checkpoint and each made in it when it comes, so that only pages of those made are
  // ever touched, a few for a short run. A recording of kMaxPoints that goes leaves its
  // room, pages touched and all, to the next one, as the allocator would if it kept so
  // large a block.
  class Room {
   public:
    explicit Room(size_t capacity) : capacity_(capacity) {}
    Room(Room&& o) noexcept
        : capacity_(o.capacity_), size_(std::exchange(o.size_, 0)), points_(std::exchange(o.points_, nullptr)) {}
    Room& operator=(Room&& o) noexcept {
      if (this != &o) {
        Release();
        capacity_ = o.capacity_;
        size_ = std::exchange(o.size_, 0);
        points_ = std::exchange(o.points_, nullptr);
      }
      return *this;
    }
    ~Room() { Release(); }

    size_t size() const { return size_; }
    Snapshot& operator[](size_t i) { return points_[i]; }
    const Snapshot& operator[](size_t i) const { return points_[i]; }
    const Snapshot* begin() const { return points_; }
    const Snapshot* end() const { return points_ + size_; }
    void clear() {
      while (size_ > 0) points_[--size_].~Snapshot();
    }
    // One more, of at most capacity.
    void emplace_back(const Machine& m, uint64_t step, size_t usedInputs, const RunView& view) {
      if (!points_) points_ = Take(capacity_);
      ::new (static_cast<void*>(points_ + size_)) Snapshot(m, step, usedInputs, view);
      ++size_;
    }

   private:
    static std::atomic<Snapshot*>& Spare() {
      static constinit std::atomic<Snapshot*> spare{nullptr};  // of kMaxPoints
      return spare;
    }
    static Snapshot* Take(size_t capacity) {
      if (capacity == kMaxPoints)
        if (Snapshot* kept = Spare().exchange(nullptr)) return kept;
      return static_cast<Snapshot*>(::operator new (capacity * sizeof(Snapshot), std::align_val_t{alignof(Snapshot)}));
    }
    void Release() {
      clear();
      if (points_ && capacity_ == kMaxPoints) points_ = Spare().exchange(points_);
      if (points_) ::operator delete (points_, std::align_val_t{alignof(Snapshot)});
      points_ = nullptr;
    }

    size_t capacity_;
    size_t size_ = 0;
    Snapshot* points_ = nullptr;
  };

  size_t maxPoints_;
  uint64_t firstSpacing_;
  Room store_;                   // the checkpoints, in no order
  std::vector<uint32_t> free_;   // rooms in store_ of those thinned out
  std::vector<uint32_t> order_;  // store_'s index of each checkpoint, in the run's order
  std::vector<CellSet> visits_;  // one per stretch between two checkpoints
  std::vector<CellSet> writes_;  // the same for the cells written
  CellSet open_, openWrites_;
  size_t setsTouched_ = 0;  // the most sets ever held: their room's pages touched
  uint32_t pass_ = 0;
  uint64_t spacing_ = kFirstSpacing;
};

// The host of a replay: draws nothing, keeps OutputLine as the screen does, gives the
// recorded answers and watches as the debugger's host does.
struct ReplayHost {
  Machine& m;
  const std::vector<uint8_t>& inputs;
  size_t& next;
  RunView& view;

  void DrawField() {}
  void DrawCell(int, int) {}
  void ShowOutput() { TrimOutputLine(m.OutputLine); }
  void Printed(std::string_view bytes) { view.Printed(bytes); }
  std::optional<uint8_t> ReadNumber() { return Answer(); }
  std::optional<uint8_t> ReadChar() { return Answer(); }
  void CellPut(uint32_t cell, uint8_t, uint8_t v) { view.CellPut(cell, v); }
  void CellGot(uint32_t cell, uint8_t v) { view.CellGot(cell, v); }

 private:
  std::optional<uint8_t> Answer() {
    if (next >= inputs.size()) return std::nullopt;
    return inputs[next++];
  }
};

}  // namespace setkohod
