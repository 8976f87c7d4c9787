#pragma once
// How a run ended, and the steps it took.
#include <cstdint>
#include <limits>

namespace setkohod {

enum class RunEnd : uint8_t {
  Halted,          // "@"
  Stopped,         // Esc
  DivisionByZero,  // "/" or "%" found a divisor of 0; the pointer is on that cell
  InputEnded,      // "&" or "~" found no more input; the pointer is on that cell
  StepLimit,       // the run was given a number of steps and used them up
};

struct RunOutcome {
  RunEnd end;
  uint64_t steps;  // cells executed, when the run counted them
};

inline constexpr uint64_t kNoStepLimit = std::numeric_limits<uint64_t>::max();

}  // namespace setkohod
