#pragma once
// The state of the Befunge machine and its primitive operations.
#include <array>
#include <cstdint>
#include <cstring>

#include "interpreter/grid.h"
#include "interpreter/text.h"

namespace setkohod {

// 3000 byte slots that read as an endless column of zeros below the values pushed:
// a pop beyond them yields 0, a push onto 3000 held values drops the deepest one.
// A ring of 4096 bytes: top and bottom count pushes and drops (unsigned, so they may
// wrap), the values held are [bottom, top). Both operations cost O(1).
// The block loop keeps top and bottom in locals while it runs, hence plain fields.
struct ValueStack {
  static constexpr int kSlots = 3000;
  static constexpr uint32_t kRing = 4096;
  static constexpr uint32_t kMask = kRing - 1;

  void Push(uint8_t v) {
    buf[top & kMask] = v;
    ++top;
    if (top - bottom > static_cast<uint32_t>(kSlots)) ++bottom;  // the deepest value is lost
  }
  uint8_t Pop() { return top == bottom ? 0 : buf[--top & kMask]; }
  int Count() const { return static_cast<int>(top - bottom); }
  // Slot i (1 the top) as the shifting description has it: 0 beyond the values held.
  uint8_t Slot(int i) const { return i <= Count() ? buf[(top - static_cast<uint32_t>(i)) & kMask] : 0; }

  uint32_t top = 0;
  uint32_t bottom = 0;
  uint8_t buf[kRing] = {};
};

struct Machine {
  Grid Playfield{};
  Grid PlayfieldBackup{};
  ValueStack Stack;
  uint8_t IpX = 0;
  uint8_t IpY = 0;
  uint8_t IpDir = 0;
  bool StringMode = false;
  uint16_t StepDelay = 0;
  Text OutputLine;
  uint32_t RandomState = 0;

  uint8_t& Cell(int x, int y) { return Playfield[CellIndex(x, y)]; }
  uint8_t Cell(int x, int y) const { return Playfield[CellIndex(x, y)]; }
};

inline void SaveBackup(Machine& m) { m.PlayfieldBackup = m.Playfield; }
inline void RestoreBackup(Machine& m) { m.Playfield = m.PlayfieldBackup; }
inline void PushValue(Machine& m, uint8_t v) { m.Stack.Push(v); }
inline uint8_t PopValue(Machine& m) { return m.Stack.Pop(); }

// The pointer's cell as an index, and back: the values of CellIndex and CellPoint,
// written out in unsigned arithmetic, the form in which the run loops (which call these
// at every step) compile as they always have; through those functions they do not.
inline uint32_t IpCell(const Machine& m) { return (m.IpY - 1u) * kFieldWidth + (m.IpX - 1u); }
inline void SetIpCell(Machine& m, uint32_t cell) {
  m.IpX = static_cast<uint8_t>(cell % kFieldWidth + 1);
  m.IpY = static_cast<uint8_t>(cell / kFieldWidth + 1);
}

// One cell in direction IpDir; the grid is a torus.
inline void StepIp(Machine& m) { SetIpCell(m, CellAfter(IpCell(m), m.IpDir)); }

// A linear congruential draw from 0 to n - 1; the state is never seeded.
[[gnu::always_inline]] inline uint16_t RandomBelow(Machine& m, uint16_t n) {
  m.RandomState = m.RandomState * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(m.RandomState) * n) >> 32);
}

// OutputLine is kept short: past 90 bytes only its last 79 stay.
inline void TrimOutputLine(Text& line) {
  if (line.size > 90) line.KeepLast(79);
}

}  // namespace setkohod
