#pragma once
// Debugging mode's parts (setkohod --debug), one value of their own beside what spans
// the program: the timeline of the run (its marks and recording), the editing (the
// undo history, the selection, the block copied), the heat map, the backgrounds the
// grid shows, and the modes of debugging mode's editor.
#include <cstdint>
#include <memory>

#include "debugger/counts.h"
#include "debugger/marks.h"
#include "debugger/timeline.h"
#include "edit/edit_session.h"
#include "interpreter/machine.h"
#include "ui/key_result.h"

namespace setkohod {

struct DebugMode {
  explicit DebugMode(Machine& m) : Session(m) {}

  Timeline Session;
  EditSession Edits;
  // The heat map (Tab): the grid coloured by how many times each cell has executed up
  // to the step shown; see ShowHeat.
  bool HeatView = false;
  // The backgrounds of the grid's cells: the marks' colours, or the heat map's; see
  // ShowMarks.
  CellColours Colours;
  // The counts the heat map shows (all 0 before it was first shown).
  const Timeline::Counts& HeatCounts() const { return heat_ ? heat_->Last() : kNoCounts; }

  // The editor's modes and places in debugging mode.
  int16_t KeysTop = 0;       // where its page of keys was scrolled to
  bool StatusShown = false;  // F12: the editor's status window in rows 29-50
  bool MovingBlock = false;  // Ctrl-D: the arrows move the selection
  // A debugged run has just ended: Space, the key that went on, types nothing until
  // another key has been pressed.
  bool RunJustEnded = false;

 private:
  friend void ShowHeat(DebugMode& d, uint64_t step);
  static constexpr Timeline::Counts kNoCounts{};
  std::unique_ptr<ExecutionCounts> heat_;  // made when the map is first shown
};

// The colours made again from the marks, or in the heat map from its counts.
void ShowMarks(DebugMode& d);
// The heat map at a step of the timeline's run: its counts, and the colours made.
void ShowHeat(DebugMode& d, uint64_t step);
// The heat map's background for a cell that executed count times (its byte b).
uint8_t HeatColor(uint64_t count, uint8_t b);
// F2 (a breakpoint), F3 (a watch) on cell set or cleared, Shift-F2 (every mark
// cleared), in the editor and while paused alike; the colours made again. Redraw after
// Shift-F2, when the whole grid wants drawing.
KeyResult MarkKey(DebugMode& d, uint8_t scan, uint32_t cell);

}  // namespace setkohod
