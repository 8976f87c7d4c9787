#pragma once
// The recording of a run for stepping back: the whole run at checkpoints, thinned as the
// run grows so that their number stays bounded, and every answer "&" and "~" got. Any
// step of the run is then the nearest checkpoint before it plus a replay by blocks, at
// full speed and without a screen, that gives those answers again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/machine.h"

namespace setkohod {

// What a debugger shows of a run beside the machine: the output of this run (its last
// bytes), and the last cells "p" wrote and "g" read.
struct RunWatch {
  static constexpr size_t kKept = 78 * 24;
  std::string output;        // the last bytes printed, at most 2 * kKept of them
  uint64_t printed = 0;      // bytes printed in this run in all
  int32_t putCell = -1;      // 0-1999, -1 none yet
  uint8_t putValue = 0;
  int32_t gotCell = -1;
  uint8_t gotValue = 0;

  void Printed(std::string_view bytes) {
    output.append(bytes);
    printed += bytes.size();
    if (output.size() > 2 * kKept) output.erase(0, output.size() - kKept);
  }
  void CellPut(uint32_t cell, uint8_t v) {
    putCell = static_cast<int32_t>(cell);
    putValue = v;
  }
  void CellGot(uint32_t cell, uint8_t v) {
    gotCell = static_cast<int32_t>(cell);
    gotValue = v;
  }
  bool operator==(const RunWatch&) const = default;
};

// A run at one step: all there is to go on from there.
struct RunPoint {
  Machine m;
  uint64_t step = 0;   // steps executed
  size_t inputs = 0;   // answers used
  RunWatch watch;
};

class RunHistory {
 public:
  // At most this many checkpoints (some 20 MiB); each thinning doubles their spacing.
  static constexpr size_t kMaxPoints = 2048;
  static constexpr uint64_t kFirstSpacing = uint64_t{1} << 14;

  // Forgets everything; p, at step 0, is the first checkpoint.
  void Start(const RunPoint& p) {
    points_.clear();
    points_.reserve(kMaxPoints);  // growing would copy every checkpoint taken so far
    points_.push_back(p);
    spacing_ = kFirstSpacing;
    inputs.clear();
  }
  // The step at which the next checkpoint is due.
  uint64_t NextCheckpoint() const { return points_.back().step + spacing_; }
  // Takes p, whose step is NextCheckpoint(), as a checkpoint.
  void Checkpoint(const RunPoint& p) {
    if (points_.size() == kMaxPoints) {
      // Every other one goes; those left are still spaced evenly, twice as far apart.
      size_t kept = 0;
      for (size_t i = 0; i < points_.size(); i += 2, ++kept)
        if (i != kept) points_[kept] = std::move(points_[i]);
      points_.resize(kept);
      spacing_ *= 2;
      if (p.step != NextCheckpoint()) return;
    }
    points_.push_back(p);
  }
  // The last checkpoint at or before step.
  const RunPoint& Before(uint64_t step) const { return points_[IndexBefore(step)]; }
  size_t IndexBefore(uint64_t step) const {
    size_t i = static_cast<size_t>(step / spacing_);
    return i < points_.size() ? i : points_.size() - 1;
  }
  const RunPoint& Point(size_t i) const { return points_[i]; }
  size_t Points() const { return points_.size(); }
  uint64_t Spacing() const { return spacing_; }

  std::vector<uint8_t> inputs;  // every answer "&" and "~" got, in order

 private:
  std::vector<RunPoint> points_;
  uint64_t spacing_ = kFirstSpacing;
};

// The host of a replay: draws nothing, keeps OutputLine as the screen does, gives the
// recorded answers and watches as the debugger's host does.
struct ReplayHost {
  Machine& m;
  const std::vector<uint8_t>& inputs;
  size_t& next;
  RunWatch& watch;

  void DrawField() {}
  void DrawCell(int, int) {}
  void ShowOutput() { TrimOutputLine(m.OutputLine); }
  void Printed(std::string_view bytes) { watch.Printed(bytes); }
  std::optional<uint8_t> ReadNumber() { return Answer(); }
  std::optional<uint8_t> ReadChar() { return Answer(); }
  void CellPut(uint32_t cell, uint8_t v) { watch.CellPut(cell, v); }
  void CellGot(uint32_t cell, uint8_t v) { watch.CellGot(cell, v); }

 private:
  std::optional<uint8_t> Answer() {
    if (next >= inputs.size()) return std::nullopt;
    return inputs[next++];
  }
};

}  // namespace setkohod
